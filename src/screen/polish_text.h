// Polish letters on screen: digraph text ("l`" = ł) converted to the selected OEM code page,
// and OEM bytes turned into Unicode for the terminal and the screen dumps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qaro {

// The Polish letter standards the suite knows (the public setting p_pol holds the number).
enum class PolishStandard : int { Mazowia = 1, Latin2 = 2, Plain = 4 };

// Standard number n as a standard: 1 Mazowia, 2 Latin 2, anything else no Polish letters.
PolishStandard DAJ_POL(int n);
// Selects the standard used by P, UPPER and the display from now on.
void PLCHANGE(PolishStandard standard);
PolishStandard polish_standard();

// Digraph text to display bytes of the selected standard. A backtick that does not follow one
// of the letters a c e l n o s z x (either case) stays as it is. Idempotent on converted text.
std::string P(std::string_view text);
// Upper case of ASCII letters and of the Polish letters of the selected standard.
std::string UPPER(std::string_view text);

// Unicode character shown for one OEM byte under a standard (code page 437 with the Mazowia
// letters for 1 and 4, code page 852 for 2; bytes below 32 are the DOS glyphs: 24 ↑, 25 ↓...).
char32_t oem_to_unicode(unsigned char byte, PolishStandard standard);
// OEM byte for a Unicode character, or -1 when the code page has none.
int unicode_to_oem(char32_t ch, PolishStandard standard);
std::string oem_to_utf8(std::string_view bytes, PolishStandard standard);
// UTF-8 text (as typed in a key script) to OEM bytes; unknown characters become '?'.
std::string utf8_to_oem(std::string_view utf8, PolishStandard standard);
void append_utf8(std::string& out, char32_t ch);
// The next character of UTF-8 text from `pos` on (pos moves past it); nullopt for a byte that
// does not begin a valid sequence (pos moves past that byte).
std::optional<char32_t> next_utf8(std::string_view utf8, std::size_t& pos);

// The code pages texts are stored in inside the suite's files (tables, variable files, package
// member names), for the tools that show or write those texts on the host. The same tables as
// the display: Mazowia is standard 1, 852 standard 2, 437 the plain code page 437 (what standard
// 4 shows), ASCII the bytes below 128 only.
enum class CodePage { Mazowia, Cp852, Cp437, Ascii };
// "mazowia", "852", "437", "ascii" (letter case ignored); nullopt for any other name.
std::optional<CodePage> code_page_named(std::string_view name);
// The character a byte of stored text stands for: bytes 32..126 are themselves, bytes 128..255
// are the code page's characters; nullopt for control bytes (0..31, 127) and, in ASCII, for
// every byte above 127.
std::optional<char32_t> code_page_char(unsigned char byte, CodePage cp);
// UTF-8 text as the code page's bytes. Characters below 128 (control characters included) are
// their own byte; any other character needs a byte of the code page. Nullopt when the text is
// not valid UTF-8 or holds a character the code page cannot hold; `why` then names it.
std::optional<std::string> utf8_to_code_page(std::string_view utf8, CodePage cp, std::string* why = nullptr);

}  // namespace qaro
