// How qarotool shows the texts stored in the suite's files on the host, and how it stores texts
// given on its command line: the suite's files hold DOS code-page bytes, the host speaks UTF-8.
//
//   --cp 852       (default) Latin 2, the standard the installed systems use
//   --cp mazowia   the Mazowia standard
//   --cp 437       plain code page 437
//   --cp ascii     bytes below 128 only; any other byte is shown as \xNN and refused on input
//   --cp raw       no conversion: bytes outside printable ASCII as \xNN, input stored as given
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/polish_text.h"
#include "values/value.h"

namespace qaro::tool {

struct TextForm {
    bool raw = false;
    CodePage cp = CodePage::Cp852;
};

inline constexpr const char* kCodePageOption = "--cp 852|mazowia|437|ascii|raw";

// Takes "--cp NAME" or "--cp=NAME" out of `args` (the last one given wins). False, with the
// reason in `error`, when the name is missing or unknown.
bool take_text_form(std::vector<std::string>& args, TextForm& form, std::string& error);

// A text in double quotes, as variable listings show it: characters of the code page as UTF-8;
// control bytes, bytes the code page does not convert, '"' and '\' as \xNN.
std::string quoted_text(std::string_view bytes, const TextForm& form);
// A value as variable listings show it: texts as quoted_text, numbers in their shortest decimal
// form, dates YYYYMMDD or EMPTY, logicals T or F, NIL, arrays as {v1, v2, ...}.
std::string value_shown(const Value& v, const TextForm& form);
// A value as a JSON value: texts as json_text, numbers as numbers (null when not finite), dates as
// "YYYYMMDD" ("" when empty), logicals true or false, NIL null, arrays as JSON arrays.
std::string value_json(const Value& v, const TextForm& form);
// A table's text as `qarotool dbf` shows it between brackets: characters of the code page as
// UTF-8, '\' doubled, control bytes and bytes the code page does not convert as \xNN.
std::string bracket_text(std::string_view bytes, const TextForm& form);
// A DOS path stored in a file (a package member's name): as bracket_text, but a backslash is
// the path separator and stays single.
std::string path_text(std::string_view bytes, const TextForm& form);
// A JSON string (always valid UTF-8). With a code page of Polish letters the string holds the
// text itself; under ascii a byte above 127 becomes U+FFFD; under raw the string holds the
// bracket_text form (so "\x9D" in it is the byte 0x9D and "\\" a backslash).
std::string json_text(std::string_view bytes, const TextForm& form);
// A host path (or any host text) as a JSON string: UTF-8 as it is, a byte that does not belong
// to valid UTF-8 as U+FFFD.
std::string json_host_text(std::string_view host_text);

// A text typed on the host (UTF-8) as the bytes to store: converted to the code page, or the
// argument's bytes unchanged under raw. Nullopt, with the reason in `why`, when a character
// cannot be stored in the code page.
std::optional<std::string> stored_text(std::string_view typed, const TextForm& form, std::string& why);

// The code page's name as --cp takes it.
std::string form_name(const TextForm& form);

}  // namespace qaro::tool
