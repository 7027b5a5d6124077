/*
 * Tests the Polish text layer. P() rewrites backtick digraphs into the bytes of the standard last
 * chosen with PLCHANGE, DAJ_POL maps standard numbers, UPPER upper-cases, and oem_to_unicode,
 * oem_to_utf8 and utf8_to_oem convert for display. Because P() and UPPER depend on the standard
 * chosen by PLCHANGE, each check sets it first. The last test covers stored-text code pages:
 * code_page_named parses names, code_page_char gives a byte's character, and utf8_to_code_page
 * converts back, optionally reporting why a text is refused.
 */
#include <gtest/gtest.h>

#include <optional>

#include "screen/polish_text.h"

namespace qaro {
namespace {

struct Conversion {
    PolishStandard standard;
    const char* digraph;
    const char* bytes;
};

TEST(PolishText, DigraphsBecomeTheBytesOfEachStandard) {
    // In Plain the letters simply lose their marks, and both z` and x` become z. Literals are
    // split where a hex escape is followed by a hex digit such as "d", which the escape would
    // otherwise absorb.
    const Conversion cases[] = {
        // every letter, small then capital
        {PolishStandard::Latin2, "a`c`e`l`n`o`s`z`x`", "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"},
        {PolishStandard::Latin2, "A`C`E`L`N`O`S`Z`X`", "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD"},
        {PolishStandard::Mazowia, "a`c`e`l`n`o`s`z`x`", "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7"},
        {PolishStandard::Mazowia, "A`C`E`L`N`O`S`Z`X`", "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1"},
        {PolishStandard::Plain, "a`c`e`l`n`o`s`z`x`", "acelnoszz"},
        {PolishStandard::Plain, "A`C`E`L`N`O`S`Z`X`", "ACELNOSZZ"},
        // a backtick after another character stays, a lone trailing one too
        {PolishStandard::Latin2, "b` `x`` end`", "b` `\xBE` end`"},
        {PolishStandard::Latin2, "Bl`a`d", "B\x88\xA5" "d"},
        {PolishStandard::Plain, "", ""},
    };
    for (const auto& c : cases) {
        PLCHANGE(c.standard);
        // The standard is cast to int only so the failure message can print it.
        EXPECT_EQ(P(c.digraph), c.bytes) << c.digraph << " in standard " << static_cast<int>(c.standard);
        // Converting again changes nothing, since the converted bytes no longer form
        // letter-backtick pairs; "x``" keeps its second backtick both times.
        EXPECT_EQ(P(P(c.digraph)), c.bytes) << "conversion must be idempotent";
    }
}

TEST(PolishText, StandardNumbers) {
    EXPECT_EQ(DAJ_POL(1), PolishStandard::Mazowia);
    EXPECT_EQ(DAJ_POL(2), PolishStandard::Latin2);
    EXPECT_EQ(DAJ_POL(4), PolishStandard::Plain);
    // 3 maps to Plain, just like 4.
    EXPECT_EQ(DAJ_POL(3), PolishStandard::Plain);
}

TEST(PolishText, UpperCasesPolishLettersInEachStandard) {
    for (auto s : {PolishStandard::Mazowia, PolishStandard::Latin2, PolishStandard::Plain}) {
        PLCHANGE(s);
        // Both sides go through P under the same standard, so the expected capitals are that
        // standard's own bytes, while digits and punctuation stay as they are.
        EXPECT_EQ(UPPER(P("zal`o`x`c` ge`s`la` jaz`n` 1!")), P("ZAL`O`X`C` GE`S`LA` JAZ`N` 1!"))
            << static_cast<int>(s);
    }
    PLCHANGE(PolishStandard::Latin2);
    EXPECT_EQ(UPPER("c:\\firma\\"), "C:\\FIRMA\\");
}

TEST(PolishText, DisplayCharactersOfNamedBytes) {
    for (auto s : {PolishStandard::Mazowia, PolishStandard::Latin2, PolishStandard::Plain}) {
        // These six bytes display the same in every standard; 0xE4 and 0xA4 below show different
        // characters depending on the standard.
        EXPECT_EQ(oem_to_unicode(175, s), U'»');
        EXPECT_EQ(oem_to_unicode(174, s), U'«');
        EXPECT_EQ(oem_to_unicode(0xB3, s), U'│');
        EXPECT_EQ(oem_to_unicode(24, s), U'↑');
        EXPECT_EQ(oem_to_unicode(25, s), U'↓');
        EXPECT_EQ(oem_to_unicode(0xFE, s), U'■');
    }
    EXPECT_EQ(oem_to_unicode(0xE4, PolishStandard::Plain), U'Σ');
    EXPECT_EQ(oem_to_unicode(0xE4, PolishStandard::Mazowia), U'Σ');
    EXPECT_EQ(oem_to_unicode(0xE4, PolishStandard::Latin2), U'ń');
    EXPECT_EQ(oem_to_unicode(0xA4, PolishStandard::Mazowia), U'ń');
    EXPECT_EQ(oem_to_unicode(0xA4, PolishStandard::Plain), U'ñ');
}

TEST(PolishText, Utf8BothWays) {
    for (auto s : {PolishStandard::Mazowia, PolishStandard::Latin2}) {
        PLCHANGE(s);
        // The same digraph text must reach the same UTF-8 under both Mazowia and Latin2, and come
        // back byte for byte.
        std::string bytes = P("Zakon`czenie instalacji: z`ro`dl`o \xAF" "qaro\xAE");
        EXPECT_EQ(oem_to_utf8(bytes, s), "Zakończenie instalacji: źródło »qaro«");
        EXPECT_EQ(utf8_to_oem("Zakończenie instalacji: źródło »qaro«", s), bytes);
    }
    // Plain has no Polish letters, so they lose their marks, and a character with no byte, such as
    // €, becomes '?'.
    EXPECT_EQ(utf8_to_oem("łódź €", PolishStandard::Plain), "lodz ?");
    EXPECT_EQ(utf8_to_oem("\xC5", PolishStandard::Latin2), "?");   // cut sequence
}

// The code pages of stored texts: every byte above 127 stands for a character that converts back
// to that byte (so a text shown on the host and typed back is stored as it was).
TEST(PolishText, CodePagesOfStoredTexts) {
    struct Name {
        const char* name;
        std::optional<CodePage> cp;
    };
    // "1250" and an empty name are not recognized and give no code page.
    for (const auto& n : {Name{"852", CodePage::Cp852}, Name{"Mazowia", CodePage::Mazowia}, Name{"437", CodePage::Cp437},
                          Name{"ascii", CodePage::Ascii}, Name{"1250", std::nullopt}, Name{"", std::nullopt}})
        EXPECT_EQ(code_page_named(n.name), n.cp) << n.name;

    for (auto cp : {CodePage::Cp852, CodePage::Mazowia, CodePage::Cp437}) {
        // Round trip over all 128 high bytes: each must have a character, and that character's
        // UTF-8 must convert back to the same single byte. ASSERT_TRUE stops at the first byte
        // that has no character.
        for (int b = 0x80; b < 0x100; ++b) {
            auto ch = code_page_char(static_cast<unsigned char>(b), cp);
            ASSERT_TRUE(ch) << b;
            std::string utf8;
            append_utf8(utf8, *ch);
            EXPECT_EQ(utf8_to_code_page(utf8, cp), std::string(1, static_cast<char>(b))) << b;
        }
    }
    EXPECT_EQ(utf8_to_code_page("Łódź Spółka", CodePage::Cp852), "\x9D\xA2" "d\xAB Sp\xA2\x88ka");
    EXPECT_EQ(utf8_to_code_page("Łódź Spółka", CodePage::Mazowia), "\x9C\xA2" "d\xA6 Sp\xA2\x92ka");
    EXPECT_EQ(utf8_to_code_page("a\tb\r\n", CodePage::Ascii), "a\tb\r\n");   // controls are their own bytes
    // Control bytes have no character of their own in Cp852, even though utf8_to_code_page passes
    // tab, CR and LF through in Ascii.
    for (unsigned char b : {0, 9, 31, 127}) EXPECT_FALSE(code_page_char(b, CodePage::Cp852)) << int(b);
    // Ascii gives no character for any byte above 127, but does for plain letters.
    EXPECT_FALSE(code_page_char(0xE4, CodePage::Ascii));
    EXPECT_EQ(code_page_char('A', CodePage::Ascii), U'A');

    struct Refused {
        const char* utf8;
        CodePage cp;
        const char* why;
    };
    // A refusal names the character with its U+ code point. For invalid UTF-8 it names the 1-based
    // byte where the bad sequence starts: in "ab\xC5" that is byte 3.
    const Refused refused[] = {
        {"100 €", CodePage::Cp852, "the character '€' (U+20AC) has no byte in this code page"},
        {"ż", CodePage::Cp437, "the character 'ż' (U+017C) has no byte in this code page"},
        {"ó", CodePage::Ascii, "the character 'ó' (U+00F3) has no byte in this code page"},
        {"↑", CodePage::Cp852, "the character '↑' (U+2191) has no byte in this code page"},   // a display glyph only
        {"ab\xC5", CodePage::Cp852, "not valid UTF-8 (byte 3)"},              // cut sequence
        {"\xC0\xAF", CodePage::Cp852, "not valid UTF-8 (byte 1)"},            // overlong '/'
        {"\xED\xA0\x80", CodePage::Cp852, "not valid UTF-8 (byte 1)"},       // a surrogate
    };
    for (const auto& r : refused) {
        std::string why;
        // Passing &why asks for the reason, and a refused text converts to nothing.
        EXPECT_FALSE(utf8_to_code_page(r.utf8, r.cp, &why)) << r.utf8;
        EXPECT_EQ(why, r.why);
    }
}

}  // namespace
}  // namespace qaro
