// qarotool xpf: look into and mend current variable files (settings files of any name too).
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "library/cipher.h"
#include "dos/file_system.h"
#include "variable_files/variable_store.h"
#include "values/variable_text.h"
#include "report.h"
#include "text_form.h"
#include "variable_names.h"

namespace qaro::tool {
namespace {

constexpr const char* kForms = "xpf FILE [--json | set NAME C|N|D|L VALUE | set-header TEXT] [--cp CP]";

// C text goes through stored_text into the code page's bytes and fails with that call's own
// reason; for N, D and L why is set beforehand, so every early false below reports the bad value.
bool parse_value(const std::string& type, const std::string& text, const TextForm& form, Value& out,
                 std::string& why) {
    if (type == "C") {
        auto bytes = stored_text(text, form, why);
        if (!bytes) return false;
        out = Value(*bytes);
        return true;
    }
    why = "bad value '" + text + "' for type " + type;
    if (type == "N") {
        char* end = nullptr;
        // The whole text must be consumed: "1.5e2" gives 150, "12abc" fails; an empty text is
        // refused because strtod would take it as 0.
        double d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end) return false;
        out = Value(d);
        return true;
    }
    if (type == "D") {
        // "EMPTY" and an empty text both give the empty date; any other text must give a non-empty
        // date from from_dtos.
        if (text == "EMPTY" || text.empty()) {
            out = Value(Date());
            return true;
        }
        Date d = Date::from_dtos(text);
        if (d.empty()) return false;
        out = Value(d);
        return true;
    }
    if (type == "L") {
        // Compared after upper, so "true", ".t." and "y" are accepted as true too; "yes" is not.
        std::string t = upper(text);
        if (t == "T" || t == ".T." || t == "TRUE" || t == "Y") {
            out = Value(true);
            return true;
        }
        if (t == "F" || t == ".F." || t == "FALSE" || t == "N") {
            out = Value(false);
            return true;
        }
        return false;
    }
    why = "unknown type " + type + " (C, N, D or L)";
    return false;
}

// Reads the file's variables; a missing file gives an empty set when `may_be_missing`.
bool read_set(const std::string& file, bool may_be_missing, VariableSet& set, std::string& why) {
    // Only a file that is absent and allowed to be gives the empty set; an existing file must be
    // readable and restore as a variable file.
    if (may_be_missing && !fs().exists(file)) return true;
    if (!readable_file(file, why)) return false;
    return restore_variables(file, &why, set);
}

// Read, change one variable, write the whole set back; with no file yet the set starts empty, so
// set creates the file.
int set_one(const std::string& file, const std::string& name, Value v, Scope scope) {
    VariableSet set;
    std::string why;
    // An existing file that cannot be read as a variable file is left as it is.
    if (!read_set(file, true, set, why)) return failure("xpf", file, why + "; nothing written");
    set.set(name, std::move(v), scope);
    // Only reached after a successful read, so a file that does not read as a variable file is
    // never overwritten.
    if (!save_variables(file, "*", "", set)) return failure("xpf", file, "cannot be written: " + host_reason());
    return kExitOk;
}

int list(const std::string& file, const TextForm& form, bool as_json) {
    VariableSet set;
    std::string why;
    if (!read_set(file, false, set, why)) return failure("xpf", file, why);
    // The JSON header line comes before the variable lines, its count taken from the same
    // set.all() that the loop prints.
    if (as_json)
        std::printf("{\"file\":%s,\"code_page\":\"%s\",\"variables\":%zu}\n", json_host_text(file).c_str(),
                    form_name(form).c_str(), set.all().size());
    for (auto* v : set.all()) {
        // Only a text-valued variable named pikheader, in any letter case, gets its deciphered
        // text through SZYFR added to its line.
        const bool header = v->value.is_text() && equal_nocase(v->name, "pikheader");
        std::string line;
        if (as_json) {
            line = "{\"name\":" + json_text(v->name, form) + ",\"type\":\"" + type_letter(v->value.type()) +
                   "\",\"scope\":\"" + (v->scope == Scope::Public ? "public" : "private") +
                   "\",\"value\":" + value_json(v->value, form);
            if (header) line += ",\"deciphered\":" + json_text(SZYFR(v->value.text()), form);
            line += "}";
        } else {
            line = v->name + " " + type_letter(v->value.type()) + " " + value_shown(v->value, form);
            if (header) line += " deciphered " + quoted_text(SZYFR(v->value.text()), form);
        }
        std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

int run(const std::vector<std::string>& given) {
    // A copy, so take_text_form can take the code-page option out of any position before the forms
    // are matched; the file is then always the first remaining word.
    std::vector<std::string> args = given;
    TextForm form;
    std::string why;
    if (!take_text_form(args, form, why)) return usage_error(kForms, why);
    if (args.empty()) return usage_error(kForms);
    const std::string& file = args[0];
    if (args.size() == 1) return list(file, form, false);
    // --json is taken only as the sole word after FILE.
    if (args.size() == 2 && args[1] == "--json") return list(file, form, true);
    if (args[1] == "set" && args.size() == 5) {
        // The type must be one letter of C, N, D or L in upper case ("c" is refused); this is a
        // usage error, while a bad name or value below is a failure, and in either case set_one is
        // not reached, so nothing is written.
        if (args[3].size() != 1 || std::string_view("CNDL").find(args[3][0]) == std::string_view::npos)
            return usage_error(kForms, "unknown type " + args[3] + "; the types are C, N, D and L");
        if (!valid_variable_name(args[2]))
            return failure("xpf", file, "'" + args[2] + "' is not a variable name (letters, digits and _, "
                                        "not beginning with a digit); nothing written");
        Value v;
        if (!parse_value(args[3], args[4], form, v, why)) return failure("xpf", file, why + "; nothing written");
        // set stores its variable as private; set-header below stores pikheader as public.
        return set_one(file, args[2], std::move(v), Scope::Private);
    }
    if (args[1] == "set-header" && args.size() == 3) {
        auto text = stored_text(args[2], form, why);
        if (!text) return failure("xpf", file, why + "; nothing written");
        // The header text is first converted to the code page's bytes, then enciphered with
        // ZASZYFR, the counterpart of the SZYFR the listing uses to show it.
        return set_one(file, "pikheader", Value(ZASZYFR(*text)), Scope::Public);
    }
    return usage_error(kForms);
}

}  // namespace

QAROTOOL_COMMAND("xpf",
                 "xpf FILE [--json] [--cp CP]  list the variables of a variable file (--json: JSON Lines,\n"
                 "  a header object, then one object per variable)\n"
                 "xpf FILE set NAME C|N|D|L VALUE [--cp CP]  set one variable (creates the file; a date\n"
                 "  is YYYYMMDD or EMPTY, a logical T or F)\n"
                 "xpf FILE set-header TEXT [--cp CP]  store the enciphered header text as pikheader",
                 run,
                 "Plain listing: one line \"NAME TYPE VALUE\" per variable; texts in double quotes with control "
                 "bytes, '\"' and '\\' as \\xNN, numbers in their shortest form, dates YYYYMMDD or EMPTY, logicals "
                 "T or F, arrays as {v1, v2}. The header variable pikheader is followed by its deciphered text.\n"
                 "--json: JSON Lines (one object per line). First a header object {\"file\", \"code_page\", "
                 "\"variables\": COUNT}, then one object per variable {\"name\", \"type\": \"C\"|\"N\"|\"D\"|\"L\"|"
                 "\"A\"|\"U\", \"scope\": \"public\"|\"private\", \"value\"}, with \"deciphered\" for pikheader: "
                 "texts as strings, numbers as numbers, dates as \"YYYYMMDD\" (\"\" when empty), logicals true or "
                 "false, arrays as arrays, NIL as null.\n"
                 "set writes the whole file anew through a temporary file; a type other than C, N, D or L is a "
                 "command-line error (exit code 2), a value that does not suit the type fails (exit code 1); "
                 "nothing is written in either case.");

}  // namespace qaro::tool
