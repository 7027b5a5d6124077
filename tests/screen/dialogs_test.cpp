/*
 * Tests of the dialog functions DECYZJA, ALERT, MENU and the message boxes, driven by key scripts
 * through the KitTest fixture. Each case queues keys, calls the dialog, and checks the returned
 * answer. It also checks that the script was used up, and what the screen showed while the dialog
 * waited (screen_at_wait, row_at_wait, con_->snapshots) against screen() after it returned.
 * Comparing a row before and after a call is how the tests prove that the dialog's window was
 * closed and the screen restored. A backquote after a letter in the texts shows as that letter's
 * Polish form, as in "zostal`" becoming "został".
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/kit_fixture.h"

namespace qaro::test {
namespace {

using DialogsTest = KitTest;

// def is the answer that Enter accepts unchanged. T, Y and their lower case mean yes; N and Esc
// mean no. Right from Tak reaches Nie. From Nie, one Left gives Tak and a second Left lands back
// on Nie. Any other key, such as 'x' or Down, leaves the answer as it was.
TEST_F(DialogsTest, DecyzjaAnswers) {
    struct Case {
        bool def;
        std::vector<int> keys;
        bool answer;
    };
    const Case cases[] = {
        {true, {key::kEnter}, true},
        {false, {key::kEnter}, false},
        {true, {'n'}, false},
        {true, {'N'}, false},
        {false, {'t'}, true},
        {false, {'T'}, true},
        {false, {'y'}, true},
        {false, {'Y'}, true},
        {true, {key::kEsc}, false},
        {true, {key::kRight, key::kEnter}, false},
        {false, {key::kLeft, key::kEnter}, true},
        {false, {key::kLeft, key::kLeft, key::kEnter}, false},
        {false, {'x', key::kDown, key::kEnter}, false},   // other keys do nothing
        {false, {'x', 't'}, true},
    };
    for (const auto& c : cases) {
        // reset() gives each case a fresh screen and key queue. keys_left() of 0 together with
        // exhausted false means the dialog read exactly the scripted keys, neither fewer nor more.
        reset();
        auto& con = keys(c.keys);
        EXPECT_EQ(DECYZJA(c.def, "Czy chcesz przerwac` instalacje` ?"), c.answer);
        EXPECT_EQ(con.keys_left(), 0u) << "every key is used, none more";
        EXPECT_FALSE(con.exhausted);
    }
}

TEST_F(DialogsTest, DecyzjaShowsQuestionLinesAndHighlightsTheDefault) {
    keys({key::kEnter});
    // Row 12 is saved before the call and compared at the end, so a window left open would fail
    // the last check.
    auto before = screen().row_bytes(12);
    DECYZJA(false, "Czy system zostal` skopiowany ?", 0, 0,
            Value(Array{"Przed przysta`pieniem do aktualizacji systemu", "KONIECZNE JEST WYKONANIE KOPII !"}));
    std::string s = screen_at_wait(0);
    EXPECT_NE(s.find("Czy system został skopiowany ?"), std::string::npos) << s;
    EXPECT_NE(s.find("Przed przystąpieniem do aktualizacji systemu"), std::string::npos);
    EXPECT_NE(s.find("Tak"), std::string::npos);
    EXPECT_NE(s.find("Nie"), std::string::npos);
    EXPECT_NE(s.find("T/Y-Tak"), std::string::npos) << "keys are shown in the hint line";
    // The highlighted answer is "Nie": its cells carry another colour than "Tak".
    const ScreenModel& at = con_->snapshots[0];
    // The answers are found by their padding: "  Tak  " at p puts the T at column p+2, which is
    // where the attribute is read.
    int tak_r = -1, tak_c = -1, nie_r = -1, nie_c = -1;
    for (int r = 0; r < kScreenRows; ++r) {
        auto row = at.row_bytes(r);
        if (auto p = row.find("  Tak  "); p != std::string::npos) { tak_r = r; tak_c = static_cast<int>(p) + 2; }
        if (auto p = row.find("  Nie  "); p != std::string::npos) { nie_r = r; nie_c = static_cast<int>(p) + 2; }
    }
    ASSERT_GE(tak_r, 0);
    ASSERT_GE(nie_r, 0);
    EXPECT_NE(at.cell(tak_r, tak_c).attr, at.cell(nie_r, nie_c).attr);
    EXPECT_EQ(screen().row_bytes(12), before) << "the question's window is closed";
}

TEST_F(DialogsTest, AlertChoices) {
    struct Case {
        int def;
        std::vector<int> keys;
        int result;
    };
    // Choices are numbered from 1. Up from 3 gives 2, and Down from 3 wraps to 1. Home and End go
    // to the first and last choice. Esc gives 0, and an unknown key keeps the default.
    const Case cases[] = {
        {3, {key::kEnter}, 3},
        {3, {key::kUp, key::kEnter}, 2},
        {3, {key::kDown, key::kEnter}, 1},   // wraps
        {1, {key::kEnd, key::kEnter}, 3},
        {3, {key::kHome, key::kEnter}, 1},
        {2, {key::kEsc}, 0},
        {2, {'x', key::kEnter}, 2},
    };
    for (const auto& c : cases) {
        reset();
        keys(c.keys);
        EXPECT_EQ(ALERT("Wybierz standard polskich znakow", Value(Array{"Mazowia", "Latin 2", "Brak polskich znakow"}),
                        c.def, Value(), Value(), Value(), Value(), Value(), "Standard polskich znako`w"),
                  c.result);
    }
    // reset() runs per case, so this first snapshot belongs to the last case; the title and items
    // are the same in every case.
    std::string s = screen_at_wait(0);
    EXPECT_NE(s.find("Standard polskich znaków"), std::string::npos) << s;
    EXPECT_NE(s.find("Brak polskich znakow"), std::string::npos);
}

TEST_F(DialogsTest, AlertShowsItsLines) {
    keys({key::kEnter});
    EXPECT_EQ(ALERT("Czas przechowywania danych:", Value(Array{"Bez zmian", "5 lat", "10 lat"}), 1, false,
                    Value(Array{"System obecnie przechowuje dane pl`acowe", "Czas ten mox`na wydl`ux`yc`"})),
              1);
    std::string s = screen_at_wait(0);
    EXPECT_NE(s.find("System obecnie przechowuje dane płacowe"), std::string::npos);
    EXPECT_NE(s.find("Czas ten można wydłużyć"), std::string::npos);
}

// Seven items, each with a leading space. Letter jumps match the first letter after that space.
const Value kModules = Value(Array{" Pl`ace", " Bank", " Kadry", " Podatek", " Pomost", " Zasil`ki", " Umowy zlecenia"});

TEST_F(DialogsTest, MenuKeys) {
    struct Case {
        int def;
        std::vector<int> keys;
        int result;
    };
    // Up from item 1 wraps to item 7. 'u' jumps to " Umowy zlecenia", which is 7. The search for a
    // letter starts after the current item, so from 1 the first 'P' reaches Podatek (4) and the
    // second reaches Pomost (5).
    const Case cases[] = {
        {1, {key::kEnter}, 1},
        {1, {key::kDown, key::kDown, key::kEnter}, 3},
        {1, {key::kUp, key::kEnter}, 7},
        {2, {key::kEnd, key::kEnter}, 7},
        {6, {key::kHome, key::kEnter}, 1},
        {3, {key::kEsc}, 0},
        {1, {'u', key::kEnter}, 7},   // a letter jumps to the item starting with it
        {1, {'P', 'P', key::kEnter}, 5},
    };
    for (const auto& c : cases) {
        reset();
        auto& con = keys(c.keys);
        // Row 10 lies under the centred menu, so it must come back once the menu returns.
        auto before = screen().row_bytes(10);
        EXPECT_EQ(MENU(kModules, -1, -1, c.def), c.result);
        EXPECT_EQ(con.keys_left(), 0u);
        EXPECT_EQ(screen().row_bytes(10), before);
    }
}

TEST_F(DialogsTest, MenuAtAPositionShowsItsItems) {
    keys({key::kDown, key::kEnter});
    // Row 11 and column 54 place the first item; the second item follows on row 12.
    EXPECT_EQ(MENU(Value(Array{"  Instalacja  ", "  Rezygnacja  "}), 11, 54, 1, {}), 2);
    EXPECT_NE(row_at_wait(0, 11).find("  Instalacja  "), std::string::npos) << row_at_wait(0, 11);
    EXPECT_NE(row_at_wait(0, 12).find("  Rezygnacja  "), std::string::npos);
}

// A key handler, extra ending keys and one window reused across showings: the handler sees only
// the keys the menu does not take itself, an ending key ends before it, and its answers 1 and 2
// end the menu with the current item or leave the key to the menu.
TEST_F(DialogsTest, MenuWithHandlerEndKeysAndReusedWindow) {
    // Trace of the four menus. Ins is an ending key, so the first menu ends on item 1 before the
    // handler sees any key. In the second, Down is the menu's own key (2 becomes 3), and Enter
    // reaches the handler, whose answer 2 hands it back to select 3. In the third, 'z' is handed
    // back and jumps to 6, then 'x' gets answer 1 and ends on 6. In the fourth, Ctrl-W ends on the
    // default 4.
    keys({key::kIns, key::kDown, key::kEnter, 'z', 'x', key::kCtrlW});
    std::vector<int> handled;
    register_key_handler("test_handler()", [&] {
        handled.push_back(LASTKEY());
        return LASTKEY() == key::kCtrlW || LASTKEY() == 'x' ? 1 : 2;
    });
    auto before = screen().row_bytes(12);
    WindowHandle okno = kNoWindow;
    // The window handle is passed by pointer: the first MENU fills it, and later calls reuse the
    // same window.
    MenuOptions opt{&okno, nullptr, "test_handler()", "Wybo`r", 0, "", {key::kIns}};
    EXPECT_EQ(MENU(kModules, -1, -1, 1, opt), 1);
    EXPECT_EQ(LASTKEY(), key::kIns);
    ASSERT_NE(okno, kNoWindow) << "the menu leaves its window for reuse";
    WindowHandle first = okno;
    EXPECT_EQ(MENU(kModules, -1, -1, 2, opt), 3);   // Down, then Enter left to the menu
    EXPECT_EQ(okno, first);
    // 'z' is left to the menu (it jumps to Zasiłki), 'x' ends through the handler.
    EXPECT_EQ(MENU(kModules, -1, -1, 1, opt), 6);
    EXPECT_EQ(LASTKEY(), 'x');
    EXPECT_EQ(MENU(kModules, -1, -1, 4, opt), 4);
    EXPECT_EQ(handled, (std::vector<int>{key::kEnter, 'z', 'x', key::kCtrlW}));
    EXPECT_NE(screen_at_wait(0).find("Wybór"), std::string::npos);
    // The reused window stays on screen between calls, so row 12 comes back only after ZWIN closes
    // it.
    ZWIN(okno);
    EXPECT_EQ(screen().row_bytes(12), before);
}

// Row 24 belongs to the status line a caller sets: while one is set, each dialog shows its own
// key hint in the bottom edge of its frame; without one, the hint takes row 24.
TEST_F(DialogsTest, DialogHintsLeaveTheStatusLineInPlace) {
    struct Case {
        const char* name;
        std::function<void()> open;   // shows the dialog, which the key Enter ends
        const char* hint;             // what the frame shows: the hint or its first parts
    };
    const Case cases[] = {
        {"KOM3", [] { KOM3("Bl`a`d zapisu"); }, "Dowolny klawisz - dalej"},
        {"KOM5", [] { KOM5(Value(Array{"Koniec"}), Value(), Value(), "Tytul`", Value(), Value(), true); },
         "Dowolny klawisz - dalej"},
        {"DECYZJA", [] { DECYZJA(true, "Czy dalej ?"); }, "T/Y-Tak,N-Nie,←→-Wybór,Enter-Zatwierdzenie,Esc-Nie"},
        {"ALERT", [] { ALERT("Wybierz", Value(Array{"Jeden", "Dwa"})); },
         "↑↓-Wybór,Home/End,Enter-Zatwierdzenie,Esc-Rezygnacja"},
        {"MENU", [] { MENU(kModules); }, "↑↓-Poruszanie,Enter-Wybór,Esc-Rezygnacja"},
        {"MENU at a position", [] { MENU(Value(Array{"  Instalacja  ", "  Rezygnacja  "}), 11, 54, 1); },
         "↑↓-Poruszanie"},
        {"EDYT_OPIS", [] { EDYT_OPIS("Tekst", "Warunki"); }, "↑↓,PgUp/PgDn-Przeglądanie,Enter/Esc/Ctrl+W-Koniec"},
    };
    const std::string status = "Prosze` czekac`. Trwa instalacja ...";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool with_status : {true, false}) {
            reset();
            keys({key::kEnter});
            // Row 24 is read before any status line is set, so both variants can be checked
            // against the plain row.
            const std::string row24 = screen_row(24);
            if (with_status) STATLINE(status);
            c.open();
            // One Enter ends each dialog, and exactly one snapshot is taken while it waits.
            ASSERT_EQ(con_->snapshots.size(), 1u);
            if (!with_status) {
                EXPECT_NE(row_at_wait(0, 24).find(c.hint), std::string::npos) << row_at_wait(0, 24);
                EXPECT_EQ(screen_row(24), row24) << "the row comes back when the dialog closes";
                continue;
            }
            // The status line fills all 80 columns: a leading space and 34 characters of text,
            // padded by 45 spaces.
            EXPECT_EQ(row_at_wait(0, 24), " Proszę czekać. Trwa instalacja ..." + std::string(45, ' '));
            int edge = -1;
            // Only rows 0 to 23 are searched, because row 24 holds the status line. The last row
            // that holds the hint is taken as the frame's bottom edge.
            for (int r = 0; r < 24; ++r)
                if (row_at_wait(0, r).find(c.hint) != std::string::npos) edge = r;
            ASSERT_GE(edge, 0) << screen_at_wait(0);
            const std::string edge_row = row_at_wait(0, edge);
            EXPECT_TRUE(edge_row.find("└") != std::string::npos || edge_row.find("╚") != std::string::npos)
                << "the hint is on the frame's bottom edge: " << edge_row;
            // Once the dialog has returned, the edge row must match a blank ScreenModel row.
            EXPECT_EQ(screen().row_bytes(edge), ScreenModel().row_bytes(edge)) << "closed with its window";
            EXPECT_NE(screen_row(24).find("Proszę czekać"), std::string::npos) << "the status line stays";
            // STATLINE(-1) removes the status line, which must return row 24 to its saved content.
            STATLINE(-1);
            EXPECT_EQ(screen_row(24), row24) << "and gives the row back when it goes";
        }
    }
}

TEST_F(DialogsTest, MenuHandlerEndsWithoutChoice) {
    keys({key::kDown, key::kEsc});
    MenuOptions opt;
    // A handler answer of 0 ends the menu with no choice. Down, which the menu takes itself, does
    // not change that outcome.
    opt.key_handler = [] { return LASTKEY() == key::kEsc ? 0 : 2; };
    EXPECT_EQ(MENU(kModules, -1, -1, 1, opt), 0);
}

}  // namespace
}  // namespace qaro::test
