/*
 * Tests the screen kit's windows, dialogs, hint lines, colour sets and key handling against the
 * in-memory screen model of KitTest. Each test queues scripted keys with keys(), calls kit
 * functions, and then compares either the whole cell grid taken by cells() or single rows.
 * screen_at_wait(n) gives the screen as it was at the n-th key wait, which is how dialogs that
 * close before returning are checked. Window closing is always checked by exact equality of cell
 * snapshots, so every window must put back precisely the cells it covered.
 */
#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace qaro::test {
namespace {

using WindowsTest = KitTest;

// Snapshot of the whole model for exact comparisons.
std::vector<Cell> cells(const ScreenModel& s) {
    // Cells are stored row by row, so cell (r, c) sits at index r * kScreenCols + c; the
    // older-window test relies on this to read position (3, 3) from a snapshot.
    std::vector<Cell> v;
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) v.push_back(s.cell(r, c));
    return v;
}

TEST_F(WindowsTest, ClosingWindowsRestoresExactlyWhatWasUnder) {
    keys({});
    K_ZMIEN_PALETE();
    K_SET_ZESTAW(38);
    K_CLEAR(1);
    say(5, 5, "tekst pod oknami");
    auto before = cells(screen());
    WindowHandle a = ROZWIN(-2, 2, 2, 12, 40, "Modul`y", 38);
    auto with_a = cells(screen());
    WindowHandle b = ROZWIN(-2, 8, 20, 20, 70, "Drugie", 37);
    EXPECT_NE(cells(screen()), with_a);
    // The windows close in reverse order, so each ZWIN must bring back the snapshot taken just
    // before that window opened.
    ZWIN(b);
    EXPECT_EQ(cells(screen()), with_a);
    ZWIN(a);
    EXPECT_EQ(cells(screen()), before);
    // Closing again, or closing "no window", changes nothing.
    ZWIN(a);
    ZWIN(kNoWindow);
    EXPECT_EQ(cells(screen()), before);
}

TEST_F(WindowsTest, ClosingAnOlderWindowKeepsTheNewerOneIntact) {
    keys({});
    K_CLEAR(1);
    auto before = cells(screen());
    WindowHandle a = ROZWIN(-2, 2, 2, 12, 40, "A", 38);
    WindowHandle b = ROZWIN(-2, 8, 20, 20, 70, "B", 36);
    // The newer window covers part of the older one; its content must survive.
    Cell b_corner = screen().cell(8, 20);
    Cell b_inside = screen().cell(10, 30);
    // A is closed while B still covers part of it, so A's saved cells may come back only where B
    // does not lie on top; B's frame corner at (8, 20) and an inner cell must keep their values.
    ZWIN(a);
    EXPECT_EQ(screen().cell(8, 20), b_corner);
    EXPECT_EQ(screen().cell(10, 30), b_inside);
    EXPECT_EQ(screen().cell(3, 3), before[3 * kScreenCols + 3]);   // uncovered part of A is gone
    // When B opened it saved cells showing part of A. The screen still equals the original once
    // both are gone, so closing A must also have changed what B restores in the overlap.
    ZWIN(b);
    EXPECT_EQ(cells(screen()), before);
}

TEST_F(WindowsTest, BackgroundWindowTitleGoesToTheTerminal) {
    auto& con = keys({});
    // The title reaches the console's terminal title as well as row 0 inside the frame; the
    // escaped bytes must arrive as the characters the expected string shows.
    ROZWIN(2, 0, 0, 22, 79, "Instalacja systemu \xAFqaroVORANTA\xAE/wersja 27.10", 32);
    EXPECT_EQ(con.title, "Instalacja systemu »qaroVORANTA«/wersja 27.10");
    EXPECT_NE(screen_row(0).find("Instalacja systemu »qaroVORANTA«/wersja 27.10"), std::string::npos);
    EXPECT_NE(screen_row(0).find("╔"), std::string::npos);
}

TEST_F(WindowsTest, Kom3WaitsForOneKeyAndShowsConvertedText) {
    struct Case {
        PolishStandard standard;
        const char* shown;
    };
    for (auto c : {Case{PolishStandard::Latin2, "Błąd podczas tworzenia kartoteki !"},
                   Case{PolishStandard::Mazowia, "Błąd podczas tworzenia kartoteki !"},
                   Case{PolishStandard::Plain, "Blad podczas tworzenia kartoteki !"}}) {
        // Each case resets the kit and switches the Polish standard, so the same backtick-marked
        // text is converted per standard: Latin2 and Mazowia show the Polish letters, while Plain
        // drops their marks.
        reset();
        PLCHANGE(c.standard);
        auto& con = keys({'x', key::kEnter});
        auto before = cells(screen());
        // KOM3 returns the first queued key, 'x', and leaves Enter unread, so keys_left is 1. The
        // single snapshot is the screen during its one wait, and afterwards the screen is back to
        // its earlier cells.
        EXPECT_EQ(KOM3("Bl`a`d podczas tworzenia kartoteki !", 0, 0, 3), 'x');
        ASSERT_EQ(con.snapshots.size(), 1u);
        EXPECT_EQ(con.keys_left(), 1u);
        EXPECT_NE(screen_at_wait(0).find(c.shown), std::string::npos) << screen_at_wait(0);
        EXPECT_EQ(cells(screen()), before);
    }
}

TEST_F(WindowsTest, Kom3ShowsEveryLineOfAnArray) {
    keys({key::kEnter});
    // Both elements of the Array value must appear in the same box.
    KOM3(Value(Array{"Kartoteka C:\\FIRMA\\ nie jest pusta,", "jednak nie jest w niej zainstalowany system !"}), 0, 0, 3);
    std::string s = screen_at_wait(0);
    EXPECT_NE(s.find("Kartoteka C:\\FIRMA\\ nie jest pusta,"), std::string::npos);
    EXPECT_NE(s.find("jednak nie jest w niej zainstalowany system !"), std::string::npos);
}

TEST_F(WindowsTest, WorkingWindowsStayOpenUntilClosed) {
    auto& con = keys({key::kEnter});
    auto before = cells(screen());
    // KOM4 draws on row 9 and returns a handle without waiting; KOM5 without the wait argument
    // also stays open, so no key is read before the ZWIN calls.
    WindowHandle h = KOM4("modyfikacja baz danych", 9);
    EXPECT_NE(screen_row(9).find("modyfikacja baz danych"), std::string::npos);
    WindowHandle k = KOM5(Value(Array{"Wprowadz` pel`na` s`ciex`ke`", ""}), 6, 0, "Wprowadz` kartoteke`");
    EXPECT_NE(k, kNoWindow);
    EXPECT_TRUE(con.snapshots.empty()) << "KOM4 and an open KOM5 must not wait for a key";
    EXPECT_NE(all_rows().find("Wprowadź pełną ścieżkę"), std::string::npos);
    // The windows are closed in reverse order of opening, which must give back the screen from
    // before both.
    ZWIN(k);
    ZWIN(h);
    EXPECT_EQ(cells(screen()), before);
    // With a wait argument KOM5 waits for one key and closes.
    EXPECT_EQ(KOM5(Value(Array{"Instalacja zakon`czona.", "", "Nacis`nij dowolny klawisz ..."}), 3, Value(),
                   "Zakon`czenie instalacji ...", Value(), 38, true),
              kNoWindow);
    // A single snapshot shows KOM5 waited once, and the kNoWindow result means it has already
    // closed, which the final comparison confirms.
    EXPECT_EQ(con.snapshots.size(), 1u);
    EXPECT_NE(screen_at_wait(0).find("Zakończenie instalacji"), std::string::npos);
    EXPECT_EQ(cells(screen()), before);
}

TEST_F(WindowsTest, Kom5WithSecondsWaits) {
    auto& con = keys({key::kEnter});
    // Even without the boolean wait argument, this call waits for one key and returns kNoWindow.
    EXPECT_EQ(KOM5(Value(Array{"Wl`o`x` dyskietke`"}), Value(), Value(), "Uwaga", 0, 37), kNoWindow);
    EXPECT_EQ(con.snapshots.size(), 1u);
}

TEST_F(WindowsTest, HintLineKeepsPreviousTexts) {
    keys({});
    STATLINE("Enter/Ctrl_W-Potwierdzenie,Esc-Rezygnacja");
    // A new STATLINE text replaces the one shown on row 24, and STATLINE(-1) brings back the
    // previous text.
    STATLINE("ESC-przerwanie");
    EXPECT_NE(screen_row(24).find("ESC-przerwanie"), std::string::npos);
    STATLINE(-1);
    EXPECT_NE(screen_row(24).find("Enter/Ctrl_W-Potwierdzenie,Esc-Rezygnacja"), std::string::npos);
    // DAJ_WZORZEC writes its text on row 23, and an empty text clears that row.
    DAJ_WZORZEC(Value(), "Usuwanie atrybuto`w READONLY");
    EXPECT_NE(screen_row(23).find("Usuwanie atrybutów READONLY"), std::string::npos);
    DAJ_WZORZEC(Value(), "");
    EXPECT_EQ(screen_row(23).find("Usuwanie"), std::string::npos);
}

TEST_F(WindowsTest, ColourSets) {
    keys({});
    // K_SET_ZESTAW returns the set active before the call: 38 at the start of this test, then the
    // 36 just set.
    EXPECT_EQ(K_SET_ZESTAW(36), 38);
    EXPECT_EQ(K_SET_ZESTAW(32), 36);
    K_NORM();
    say(1, 1, "n");
    // Normal and bold output are compared on adjacent cells, which must differ in attribute.
    K_BOLD(-1);
    say(1, 2, "b");
    EXPECT_NE(screen().cell(1, 1).attr, screen().cell(1, 2).attr);
    // Different sets draw differently.
    WindowHandle a = ROZWIN(-2, 2, 2, 6, 20, "", 36);
    Attr menu = screen().cell(3, 3).attr;
    ZWIN(a);
    ROZWIN(-2, 2, 2, 6, 20, "", 37);
    EXPECT_NE(screen().cell(3, 3).attr, menu);
    EXPECT_EQ(KODY_RAMEK("*"), "\xFE");
    // STARY_GEN leaves blank cells with attribute 0x07 and a visible cursor, checked at (3, 3)
    // where the last window was.
    STARY_GEN();
    EXPECT_EQ(screen().cell(3, 3), (Cell{' ', 0x07}));
    EXPECT_TRUE(screen().cursor_visible);
}

TEST_F(WindowsTest, TypeAheadAndKeyActions) {
    auto& con = keys({key::kF2, key::kEnter, 'z'});
    // Type-ahead from KEYBOARD is read before the scripted queue, so INKEY returns 'a' without a
    // wait snapshot; CLEAR_KEYBOARD then discards 'b' and 'c' before they are read.
    KEYBOARD("a");
    EXPECT_EQ(INKEY(0), 'a');
    EXPECT_TRUE(con.snapshots.empty());
    KEYBOARD("bc");
    CLEAR_KEYBOARD();
    int runs = 0;
    // SETKEY gives false when F2 had no action yet and true when an action is replaced, as these
    // two calls show.
    EXPECT_FALSE(SETKEY(key::kF2, [&] { ++runs; }));
    // F2 runs its action inside a dialog's wait; the dialog goes on.
    EXPECT_EQ(KOM3("F2 i Enter"), key::kEnter);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(SETKEY(key::kF2, nullptr));
    // KOM3 consumed F2 and Enter, so 'z' remains; INKEY(0.01) then times out on the empty queue
    // and returns 0.
    EXPECT_EQ(INKEY(0), 'z');
    EXPECT_EQ(LASTKEY(), 'z');
    EXPECT_EQ(INKEY(0.01), 0);
    // Ctrl+W and Ctrl+Enter count as closing keys, plain Enter does not.
    EXPECT_TRUE(K_CLOSE(key::kCtrlW));
    EXPECT_TRUE(K_CLOSE(key::kCtrlEnter));
    EXPECT_FALSE(K_CLOSE(key::kEnter));
}

}  // namespace
}  // namespace qaro::test
