/*
 * Tests the progress bars, the text viewer EDYT_OPIS and READFILE. The bar test opens the outer
 * bar with INITDBASE and the inner one with INITPROGRES, finds each bar's row by scanning the
 * screen for the bar bytes, then feeds done/total pairs to GOPROGRES and GODBASE and counts filled
 * cells and the percent text. Viewer tests queue keys and read the rows recorded at each key wait.
 * READFILE is checked against files on a sandboxed drive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos/file_system.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"

namespace qaro::test {
namespace {

using ProgressTest = KitTest;
using ViewerTest = KitTest;

// Filled cells of a bar in its window and the percentage written after it.
int filled(WindowHandle, int row) {
    int n = 0;
    // Counts filled cells across the whole screen row, so the row alone decides which bar is
    // measured.
    for (int c = 0; c < kScreenCols; ++c) n += screen().cell(row, c).ch == 0xDB;
    return n;
}
int bar_row(int first, int last) {
    // Returns the first row in the range that holds either an empty or a filled bar cell, or -1 if
    // there is none.
    for (int r = first; r <= last; ++r)
        if (screen().row_bytes(r).find('\xB0') != std::string::npos ||
            screen().row_bytes(r).find('\xDB') != std::string::npos)
            return r;
    return -1;
}

TEST_F(ProgressTest, BarsClampToTheirLimits) {
    keys({});
    struct Case {
        double done, total;
        int cells;
        const char* percent;
    };
    // A full bar is 50 cells, so cells = done/total × 50, rounded down and clamped to 0..50: 1/3
    // gives 16.67, which is 16 cells and " 33%". A done value above total stops at 100%, and a
    // zero or negative total gives 0 cells and "  0%".
    const Case cases[] = {
        {0, 10, 0, "  0%"},    {5, 10, 25, " 50%"},  {10, 10, 50, "100%"}, {15, 10, 50, "100%"},
        {-3, 10, 0, "  0%"},   {5, 0, 0, "  0%"},    {1, 1, 50, "100%"},   {1, 3, 16, " 33%"},
        {7, -1, 0, "  0%"},
    };
    // Row 18 is saved so the test can check that closing both windows restores it.
    auto before = screen().row_bytes(18);
    WindowHandle outer = INITDBASE();
    WindowHandle inner = INITPROGRES();
    int outer_row = bar_row(13, 16), inner_row = bar_row(17, 20);
    // bar_row returns -1 when no bar is found, so a positive row means the outer bar was drawn;
    // the inner bar must lie below it.
    ASSERT_GT(outer_row, 0);
    ASSERT_GT(inner_row, outer_row);
    for (const auto& c : cases) {
        GOPROGRES(c.done, c.total);
        EXPECT_EQ(filled(inner, inner_row), c.cells) << c.done << "/" << c.total;
        EXPECT_NE(screen().row_bytes(inner_row).find(c.percent), std::string::npos) << c.done << "/" << c.total;
        GODBASE(c.done, c.total);
        EXPECT_EQ(filled(outer, outer_row), c.cells);
    }
    ZWIN(inner);
    ZWIN(outer);
    EXPECT_EQ(screen().row_bytes(18), before);
    // After ZWIN the inner bar is gone, and a further update leaves row 18 unchanged.
    GOPROGRES(1, 2);   // a closed bar is not drawn
    EXPECT_EQ(screen().row_bytes(18), before);
}

std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "wiersz " + std::to_string(i) + " tekstu\r\n";
    return s + "\x1A";
}

TEST_F(ViewerTest, ScrollsAndLeaves) {
    auto& con = keys({key::kPgDn, key::kDown, key::kUp, key::kEnd, key::kCtrlW});
    auto before = screen().row_bytes(5);
    EXPECT_TRUE(EDYT_OPIS(numbered_lines(60), "Warunki instalacji", Value(), false, false, false, 80));
    ASSERT_EQ(con.snapshots.size(), 5u);
    EXPECT_NE(screen_at_wait(0).find("Warunki instalacji"), std::string::npos);
    EXPECT_NE(row_at_wait(0, 1).find("wiersz 1 tekstu"), std::string::npos);
    EXPECT_NE(row_at_wait(1, 1).find("wiersz 22 tekstu"), std::string::npos) << "PgDn moves one page";
    EXPECT_NE(row_at_wait(2, 1).find("wiersz 23 tekstu"), std::string::npos);
    EXPECT_NE(row_at_wait(3, 1).find("wiersz 22 tekstu"), std::string::npos);
    EXPECT_NE(row_at_wait(4, 21).find("wiersz 60 tekstu"), std::string::npos) << "End shows the last page";
    EXPECT_EQ(screen().row_bytes(5), before);
}

TEST_F(ViewerTest, QuestionAfterTheText) {
    struct Case {
        std::vector<int> keys;
        bool accepted;
    };
    // The first key leaves the text and the second answers the question: t or T accepts, n
    // refuses, and Esc refuses. Enter refuses because it confirms the initially highlighted "Nie".
    const Case cases[] = {
        {{key::kEnter, 't'}, true},
        {{key::kEsc, 'T'}, true},
        {{key::kCtrlW, 'n'}, false},
        {{key::kEnter, key::kEnter}, false},   // "Nie" is highlighted at first
        {{key::kEnter, key::kEsc}, false},
    };
    for (const auto& c : cases) {
        reset();
        auto& con = keys(c.keys);
        EXPECT_EQ(EDYT_OPIS("Licencja\r\n", "Warunki licencji", Value(), false, false, false, 80,
                            "Czy akceptujesz warunki licencji ?",
                            Value(Array{"Kontynuacja instalacji jest traktowana jako zapoznanie sie`",
                                        "i zaakceptowanie warunko`w licencji oprogramowania!"})),
                  c.accepted);
        EXPECT_EQ(con.keys_left(), 0u);
    }
    // This is the question screen of the last case; its digraph text appears converted, as "się"
    // shows.
    std::string s = screen_at_wait(1);
    EXPECT_NE(s.find("Czy akceptujesz warunki licencji ?"), std::string::npos);
    EXPECT_NE(s.find("zapoznanie się"), std::string::npos);
}

// The 100 'a' characters wrap at 76 per row, leaving 24 on the next row, and the tab expands to 8
// spaces before b.
TEST_F(ViewerTest, LongLinesWrapAndTabsExpand) {
    keys({key::kEnter});
    EDYT_OPIS(std::string(100, 'a') + "\n\tb", "T", Value(), false, false, false, 80);
    EXPECT_NE(row_at_wait(0, 1).find(std::string(76, 'a')), std::string::npos);
    EXPECT_NE(row_at_wait(0, 2).find(std::string(24, 'a') + " "), std::string::npos);
    EXPECT_NE(row_at_wait(0, 3).find("        b"), std::string::npos);
}

TEST(ReadFile, ReadsThroughTheFileLayer) {
    Sandbox box;
    // The host file is written in lower case, yet READFILE finds it by an upper-case DOS name
    // through the file layer.
    box.write_host('C', "licencja.txt", "Tekst\r\nlicencji");
    std::string text = "old";
    ASSERT_TRUE(READFILE("C:\\LICENCJA.TXT", text));
    EXPECT_EQ(text, "Tekst\r\nlicencji");
    text = "kept";
    // A failed read, whether of a missing file or a directory, leaves the target string untouched.
    EXPECT_FALSE(READFILE("C:\\brak.txt", text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(READFILE("C:\\", text)) << "a directory is not a file";
    EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace qaro::test
