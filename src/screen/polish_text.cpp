/*
 * Converts Polish text between three forms: digraph source text, where a letter followed by a
 * backtick names a Polish letter; the single display bytes of a standard; and Unicode or UTF-8 for
 * the host. P and UPPER read the standard held in g_standard, which PLCHANGE sets, while the other
 * converters take the standard as an argument. oem_to_unicode is the one byte-to-character
 * mapping. unicode_to_oem and utf8_to_code_page invert it by trying bytes until one matches.
 * next_utf8 and append_utf8 do the UTF-8 decoding and encoding that the string converters loop
 * over.
 */
#include "screen/polish_text.h"

#include <array>

namespace qaro {
namespace {

// The standard P and UPPER use. It stays Plain until PLCHANGE is called, so until then digraphs
// turn into plain ASCII letters.
PolishStandard g_standard = PolishStandard::Plain;

// DOS glyphs of the bytes 0..31 (0 shows as a blank).
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Unicode for bytes 0x80..0xFF, indexed by byte - 0x80. Used for the Plain standard, and for
// Mazowia bytes that are not listed in kMazowia.
constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Unicode for bytes 0x80..0xFF under the Latin2 standard, indexed by byte - 0x80; byte 0xA5, for
// example, reads entry 0x25.
constexpr std::array<char32_t, 128> kCp852High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// Polish letters: digraph letter, Mazowia byte, code page 852 byte, plain letter.
struct PolishLetter {
    char digraph;
    unsigned char mazowia;
    unsigned char latin2;
    char plain;
};
// Entries come in pairs, lower case at even indexes and its capital at the next odd one. UPPER
// depends on this order, so reordering breaks upper-casing. The x entries have the plain letter z,
// so under Plain both z` and x` become z.
constexpr std::array<PolishLetter, 18> kLetters = {{
    {'a', 0x86, 0xA5, 'a'}, {'A', 0x8F, 0xA4, 'A'},
    {'c', 0x8D, 0x86, 'c'}, {'C', 0x95, 0x8F, 'C'},
    {'e', 0x91, 0xA9, 'e'}, {'E', 0x90, 0xA8, 'E'},
    {'l', 0x92, 0x88, 'l'}, {'L', 0x9C, 0x9D, 'L'},
    {'n', 0xA4, 0xE4, 'n'}, {'N', 0xA5, 0xE3, 'N'},
    {'o', 0xA2, 0xA2, 'o'}, {'O', 0xA3, 0xE0, 'O'},
    {'s', 0x9E, 0x98, 's'}, {'S', 0x98, 0x97, 'S'},
    {'z', 0xA6, 0xAB, 'z'}, {'Z', 0xA0, 0x8D, 'Z'},
    {'x', 0xA7, 0xBE, 'z'}, {'X', 0xA1, 0xBD, 'Z'},
}};

// Unicode of the Mazowia letters that replace code page 437 characters.
struct MazowiaGlyph {
    unsigned char byte;
    char32_t ch;
};
// Under Mazowia only these bytes differ from code page 437. oem_to_unicode searches this list in
// order before falling back to kCp437High.
constexpr std::array<MazowiaGlyph, 18> kMazowia = {{
    {0x86, 0x0105}, {0x8D, 0x0107}, {0x8F, 0x0104}, {0x90, 0x0118}, {0x91, 0x0119},
    {0x92, 0x0142}, {0x95, 0x0106}, {0x98, 0x015A}, {0x9C, 0x0141}, {0x9E, 0x015B},
    {0xA0, 0x0179}, {0xA1, 0x017B}, {0xA2, 0x00F3}, {0xA3, 0x00D3}, {0xA4, 0x0144},
    {0xA5, 0x0143}, {0xA6, 0x017A}, {0xA7, 0x017C},
}};

// Byte for letter l under standard s. Plain, and any value outside the two named cases, gives the
// letter's ASCII form. For example, the l entry gives 0x92 under Mazowia, 0x88 under Latin2 and
// 'l' under Plain.
unsigned char polish_byte(const PolishLetter& l, PolishStandard s) {
    switch (s) {
        case PolishStandard::Mazowia: return l.mazowia;
        case PolishStandard::Latin2: return l.latin2;
        case PolishStandard::Plain: break;
    }
    return static_cast<unsigned char>(l.plain);
}

}  // namespace

// Any number other than 1 or 2, including 0, negatives and 4 (Plain's own value), gives Plain.
PolishStandard DAJ_POL(int n) {
    if (n == 1) return PolishStandard::Mazowia;
    if (n == 2) return PolishStandard::Latin2;
    return PolishStandard::Plain;
}

// Affects later calls only; text that P already converted keeps the bytes of the old standard.
void PLCHANGE(PolishStandard standard) { g_standard = standard; }
PolishStandard polish_standard() { return g_standard; }

// One pass, left to right. A character is a digraph only when the next character is a backtick and
// the character appears in kLetters; the backtick is then consumed with it. Example under Latin2:
// "sie`" gives 's', 'i' and byte 0xA9. A backtick after any other character is copied unchanged.
std::string P(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The bound check stops the last character from looking past the end, so a final letter is
        // copied as it is.
        if (i + 1 < text.size() && text[i + 1] == '`') {
            const PolishLetter* hit = nullptr;
            for (const auto& l : kLetters)
                if (l.digraph == c) hit = &l;
            if (hit) {
                // Each digraph becomes exactly one byte under every standard, so the output is
                // never longer than the input.
                out.push_back(static_cast<char>(polish_byte(*hit, g_standard)));
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// ASCII letters are upper-cased under every standard. Bytes from 0x80 up change only when they are
// the lower-case byte of a Polish letter in the selected standard.
std::string UPPER(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z') {
            c = static_cast<char>(b - 'a' + 'A');
            continue;
        }
        // Under Plain the Polish letters are already ASCII, so high bytes need no search.
        if (b < 0x80 || g_standard == PolishStandard::Plain) continue;
        // Lower-case letters stand at even positions of the table, their capitals after them.
        for (std::size_t k = 0; k < kLetters.size(); k += 2)
            if (polish_byte(kLetters[k], g_standard) == b) {
                // Example under Latin2: byte 0x88 matches kLetters[6], the l entry, and becomes
                // kLetters[7].latin2, which is 0x9D.
                c = static_cast<char>(polish_byte(kLetters[k + 1], g_standard));
                break;
            }
    }
    return out;
}

// Bytes below 32 take the DOS glyphs and 0x7F takes one fixed code point, so no byte maps to a
// control character. Printable ASCII maps to itself. Plain and Mazowia share kCp437High except for
// the bytes in kMazowia.
char32_t oem_to_unicode(unsigned char byte, PolishStandard standard) {
    if (byte < 32) return kLowGlyphs[byte];
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x80) return byte;
    if (standard == PolishStandard::Latin2) return kCp852High[byte - 0x80];
    if (standard == PolishStandard::Mazowia)
        for (const auto& g : kMazowia)
            if (g.byte == byte) return g.ch;
    return kCp437High[byte - 0x80];
}

// Inverts oem_to_unicode by trying bytes 1..255 in order and returning the first match, which
// costs up to 255 calls per character. Byte 0 is skipped because it also shows as a blank, which
// the first test already returns as 32. Characters below 32, and 0x7F, give -1 because no byte
// shows as them.
int unicode_to_oem(char32_t ch, PolishStandard standard) {
    if (ch >= 32 && ch < 0x7F) return static_cast<int>(ch);
    // Under Plain a Polish letter is recognised through its Mazowia character and returned as its
    // plain letter, so the x entries give z.
    if (standard == PolishStandard::Plain) {
        // No Polish letters: a Polish letter is typed as its plain letter.
        for (const auto& l : kLetters)
            if (oem_to_unicode(l.mazowia, PolishStandard::Mazowia) == ch) return static_cast<unsigned char>(l.plain);
    }
    for (int b = 1; b < 256; ++b)
        if (oem_to_unicode(static_cast<unsigned char>(b), standard) == ch) return b;
    return -1;
}

// Encodes one code point in 1 to 4 bytes according to its range, without checking for surrogates
// or values past 0x10FFFF. Example: 0x142 gives 0xC5 (0xC0 | 5) and then 0x82 (0x80 | 2).
void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

std::string oem_to_utf8(std::string_view bytes, PolishStandard standard) {
    std::string out;
    // The reserve is only an estimate: each high byte becomes 2 or 3 UTF-8 bytes.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) append_utf8(out, oem_to_unicode(static_cast<unsigned char>(c), standard));
    return out;
}

// Requires pos < s.size() on entry, because the first byte is read without a check. Lead bytes
// 0x80..0xBF and 0xF8..0xFF fail at once, leaving pos one past them.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& pos) {
    auto b = static_cast<unsigned char>(s[pos++]);
    char32_t ch;
    int extra;
    if (b < 0x80) return b;
    if ((b & 0xE0) == 0xC0) { ch = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { ch = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { ch = b & 0x07; extra = 3; }
    else return std::nullopt;
    const std::size_t start = pos;
    for (int k = 0; k < extra; ++k) {
        if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) {
            pos = start;   // the byte after a cut sequence starts again
            return std::nullopt;
        }
        ch = (ch << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Example: the bytes 0xC0 0x80 decode to 0, which is below kLeast[1] = 0x80, so they fail with
    // pos past both bytes.
    if (ch < kLeast[extra] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return std::nullopt;
    return ch;
}

// Each failed sequence and each unmappable character becomes one '?'. next_utf8 always moves i
// forward, so the loop ends.
std::string utf8_to_oem(std::string_view s, PolishStandard standard) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto ch = next_utf8(s, i);
        int oem = ch ? unicode_to_oem(*ch, standard) : -1;
        out.push_back(oem < 0 ? '?' : static_cast<char>(oem));
    }
    return out;
}

namespace {
// The display standard whose table gives a code page's upper half.
PolishStandard table_of(CodePage cp) {
    // Cp437 and Ascii both read the Plain tables; the callers refuse high bytes for Ascii.
    switch (cp) {
        case CodePage::Mazowia: return PolishStandard::Mazowia;
        case CodePage::Cp852: return PolishStandard::Latin2;
        case CodePage::Cp437:
        case CodePage::Ascii: break;
    }
    return PolishStandard::Plain;
}

// Formats a character for messages as its glyph plus a hex code: four digits inside the basic
// plane, six above it. So 0xE9 gives "00E9" and 0x10000 gives "010000".
std::string code_point_name(char32_t ch) {
    std::string hex = "0123456789ABCDEF", n;
    for (int shift = ch > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) n += hex[(ch >> shift) & 0xF];
    std::string glyph;
    append_utf8(glyph, ch);
    return "'" + glyph + "' (U+" + n + ")";
}
}  // namespace

// Only ASCII A-Z is lowered, and the whole name must match, so surrounding blanks make a name
// unknown.
std::optional<CodePage> code_page_named(std::string_view name) {
    std::string n;
    for (char c : name) n.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (n == "mazowia") return CodePage::Mazowia;
    if (n == "852") return CodePage::Cp852;
    if (n == "437") return CodePage::Cp437;
    if (n == "ascii") return CodePage::Ascii;
    return std::nullopt;
}

// For Mazowia the byte goes through the Mazowia standard, so its letters come from kMazowia and
// its other high bytes from code page 437.
std::optional<char32_t> code_page_char(unsigned char byte, CodePage cp) {
    if (byte < 32 || byte == 0x7F) return std::nullopt;
    if (byte < 0x80) return byte;
    if (cp == CodePage::Ascii) return std::nullopt;
    return oem_to_unicode(byte, table_of(cp));
}

// Stops at the first problem. why is written only then, and only when it is non-null; on success
// it is left untouched.
std::optional<std::string> utf8_to_code_page(std::string_view utf8, CodePage cp, std::string* why) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The offset taken before decoding is reported 1-based, so a sequence starting at the
        // third byte is reported as byte 3.
        const std::size_t at = i;
        auto ch = next_utf8(utf8, i);
        if (!ch) {
            if (why) *why = "not valid UTF-8 (byte " + std::to_string(at + 1) + ")";
            return std::nullopt;
        }
        // ASCII, control characters included, passes through under every code page, Ascii too.
        if (*ch < 0x80) {
            out.push_back(static_cast<char>(*ch));
            continue;
        }
        int byte = -1;
        // Searches 0x80..0xFF in order and keeps the lowest matching byte. Ascii skips the search,
        // so every non-ASCII character fails there.
        if (cp != CodePage::Ascii)
            for (int b = 0x80; b < 0x100 && byte < 0; ++b)
                if (oem_to_unicode(static_cast<unsigned char>(b), table_of(cp)) == *ch) byte = b;
        if (byte < 0) {
            if (why) *why = "the character " + code_point_name(*ch) + " has no byte in this code page";
            return std::nullopt;
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

}  // namespace qaro
