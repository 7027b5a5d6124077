/*
 * Drives the modal input field with scripted keys from the KitTest fixture. Each check queues keys
 * with keys(), binds an InputField to a std::string inside a GetList and runs READMODAL. It then
 * compares the stored string, LASTKEY and the console's unread keys, and checks that no field
 * stays active. Later tests check that the first key-wait snapshot shows the field with the cursor
 * in it, that Enter and Up move between fields, and that SETKEY actions can read or rewrite the
 * active field or end the input with READKILL.
 */
#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace qaro::test {
namespace {

using InputTest = KitTest;

// Takes the first list by value and appends to that copy, so literal lists can be chained; for
// example, cat({key::kIns}, typed("xy")) gives Ins, x, y.
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(InputTest, EditingKeys) {
    struct Case {
        const char* name;
        const char* initial;
        int width;
        std::vector<int> keys;
        bool confirmed;
        const char* stored;
        int last_key;
    };
    // Every case ends with a key that leaves the field, so all queued keys are read. The stored
    // text is padded with spaces to the width: "abc" in a 6-wide field, overwritten by "xy",
    // becomes "xyc" plus three spaces. The Esc case expects the unpadded "abc" because the
    // variable is not written.
    const Case cases[] = {
        {"typing overwrites", "abc", 6, cat(typed("xy"), {key::kEnter}), true, "xyc   ", key::kEnter},
        {"Ins inserts", "abc", 6, cat(cat({key::kIns}, typed("xy")), {key::kEnter}), true, "xyabc ", key::kEnter},
        {"Ins toggles back", "abc", 6, cat(cat({key::kIns, key::kIns}, typed("x")), {key::kEnter}), true, "xbc   ",
         key::kEnter},
        {"End appends", "abc", 6, cat(cat({key::kEnd}, typed("d")), {key::kEnter}), true, "abcd  ", key::kEnter},
        {"Home after moving", "abc", 6, cat(cat({key::kRight, key::kRight, key::kHome}, typed("z")), {key::kEnter}),
         true, "zbc   ", key::kEnter},
        {"Left", "abc", 6, cat(cat({key::kEnd, key::kLeft}, typed("Z")), {key::kEnter}), true, "abZ   ", key::kEnter},
        {"Del", "abc", 6, {key::kRight, key::kDel, key::kEnter}, true, "ac    ", key::kEnter},
        {"Backspace", "abc", 6, {key::kEnd, key::kBackspace, key::kEnter}, true, "ab    ", key::kEnter},
        {"Backspace at start", "abc", 6, {key::kBackspace, key::kEnter}, true, "abc   ", key::kEnter},
        {"Ctrl+Y empties", "abc", 6, cat(cat({key::kCtrlY}, typed("q")), {key::kCtrlW}), true, "q     ", key::kCtrlW},
        {"Ctrl+Enter confirms", "abc", 3, {key::kCtrlEnter}, true, "abc", key::kCtrlEnter},
        {"Esc leaves the variable", "abc", 6, cat(typed("zz"), {key::kEsc}), false, "abc", key::kEsc},
        {"typing past the end stays", "abc", 3, cat(typed("wxyz"), {key::kEnter}), true, "wxy", key::kEnter},
        {"a full field takes no insertion", "abc", 3, cat(cat({key::kIns}, typed("x")), {key::kEnter}), true, "abc",
         key::kEnter},
        {"Polish letter", "", 4, cat(typed(P("z`o`l`w")), {key::kEnter}), true, "\xAB\xA2\x88w", key::kEnter},
    };
    for (const auto& c : cases) {
        // Each case starts from reset() so that keys and snapshots from the previous case do not
        // carry over.
        reset();
        auto& con = keys(c.keys);
        std::string var = c.initial;
        GetList fields{InputField(18, 10, var, c.width)};
        EXPECT_EQ(READMODAL(fields), c.confirmed) << c.name;
        EXPECT_EQ(var, c.stored) << c.name;
        EXPECT_EQ(LASTKEY(), c.last_key) << c.name;
        // Zero unread keys shows that the input consumed every scripted key and did not stop
        // early.
        EXPECT_EQ(con.keys_left(), 0u) << c.name;
        EXPECT_EQ(GETACTIVE(), nullptr);
    }
}

TEST_F(InputTest, FieldIsShownWithTheCursorInIt) {
    keys({key::kRight, key::kEnter});
    std::string var = "C:\\";
    GetList fields{InputField(18, 10, var, 60)};
    READMODAL(fields);
    // snapshots holds one screen per key wait: index 0 is taken before Right is read, and index 1
    // before Enter.
    const ScreenModel& first = con_->snapshots[0];
    // The 60 columns starting at column 10 of row 18 hold the text padded with spaces, and the
    // cursor starts on its first cell.
    EXPECT_EQ(first.row_bytes(18).substr(10, 60), pad_right("C:\\", 60));
    EXPECT_TRUE(first.cursor_visible);
    EXPECT_EQ(first.cursor_row, 18);
    EXPECT_EQ(first.cursor_col, 10);
    EXPECT_EQ(con_->snapshots[1].cursor_col, 11);
    EXPECT_FALSE(screen().cursor_visible) << "the cursor is hidden again";
}

TEST_F(InputTest, SeveralFields) {
    // 'a' and Enter fill the first field and move to the second. 'b' is typed there, Up returns to
    // the first field, End moves past "a", and 'c' is typed. The first Enter steps down to the
    // second field, and the second Enter leaves it, confirming both.
    keys(cat(cat(typed("a"), {key::kEnter}), cat(typed("b"), {key::kUp, key::kEnd, 'c', key::kEnter, key::kEnter})));
    std::string one = "", two = "";
    GetList fields{InputField(5, 5, one, 4), InputField(6, 5, two, 4)};
    EXPECT_TRUE(READMODAL(fields));
    EXPECT_EQ(one, "ac  ");
    EXPECT_EQ(two, "b   ");
}

TEST_F(InputTest, KeyActionChangesTheActiveField) {
    // F2 fills the field through GETACTIVE (as a search does), then the user confirms.
    keys(cat({key::kF2, key::kEnd}, cat(typed("X"), {key::kEnter})));
    std::string dokad = "C:\\";
    std::string seen_in_action;
    // ASSERT_NE inside the lambda only returns from the lambda. The text it sees is already padded
    // to the field width, and after set_text the End key places X right after the new text.
    SETKEY(key::kF2, [&] {
        InputField* g = GETACTIVE();
        ASSERT_NE(g, nullptr);
        seen_in_action = g->text();
        g->set_text("D:\\FIRMA\\");
    });
    GetList fields{InputField(18, 10, dokad, 20)};
    EXPECT_TRUE(READMODAL(fields));
    EXPECT_EQ(seen_in_action, pad_right("C:\\", 20));
    EXPECT_EQ(dokad, pad_right("D:\\FIRMA\\X", 20));
    // Clearing the F2 binding stops later tests from running a lambda that captures this test's
    // locals.
    SETKEY(key::kF2, nullptr);
}

TEST_F(InputTest, KeyActionAssigningTheVariable) {
    keys({key::kF2, key::kEnter});
    std::string dokad = "C:\\";
    // The action writes the bound variable itself, and the field picks that value up: the
    // 8-character path comes back padded with 4 spaces to width 12.
    SETKEY(key::kF2, [&] { dokad = "E:\\QARO\\"; });
    GetList fields{InputField(18, 10, dokad, 12)};
    EXPECT_TRUE(READMODAL(fields));
    EXPECT_EQ(dokad, "E:\\QARO\\    ");
    SETKEY(key::kF2, nullptr);
}

TEST_F(InputTest, ReadKillEndsTheInput) {
    auto& con = keys({key::kF2, key::kEnter});
    std::string var = "abc";
    // READKILL(true) ends the input from inside the action: READMODAL returns false, the variable
    // keeps "abc", and the Enter after F2 stays unread.
    SETKEY(key::kF2, [] { READKILL(true); });
    GetList fields{InputField(3, 3, var, 5)};
    EXPECT_FALSE(READMODAL(fields));
    EXPECT_EQ(var, "abc");
    EXPECT_EQ(con.keys_left(), 1u);
    SETKEY(key::kF2, nullptr);
}

}  // namespace
}  // namespace qaro::test
