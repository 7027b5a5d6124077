// The kit in a real terminal: kit_demo runs in a detached tmux session; keys go in with
// send-keys and the screen comes back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_programs.h"
#include "support/tmux.h"

namespace qaro::test {
namespace {

// kit_demo in tmux, followed by its exit code; false when tmux or kit_demo is missing.
bool start_demo(TmuxSession& t, const std::string& args = "", int cols = 80, int rows = 25) {
    const std::string demo = program("kit_demo");
    if (!std::filesystem::exists(demo)) return false;
    return t.start("env -u QARO_KEYS TERM=screen " + demo + args + "; echo kit_demo exit $?; sleep 60", cols, rows);
}

#define REQUIRE_TMUX_AND_DEMO()                                                                      \
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";                          \
    if (!std::filesystem::exists(program("kit_demo"))) GTEST_SKIP() << "kit_demo is not built"

TEST(TerminalTmux, KeysAndScreenInARealTerminal) {
    REQUIRE_TMUX_AND_DEMO();
    TmuxSession t;
    ASSERT_TRUE(start_demo(t));
    std::string p = t.wait_for("Automatyczne przeszukiwanie");
    EXPECT_NE(p.find("Instalacja systemu »qaroVORANTA« (demonstracja)"), std::string::npos) << p;
    EXPECT_NE(p.find("Wprowadź pełną ścieżkę do kartoteki systemu."), std::string::npos) << p;
    EXPECT_NE(p.find("╔"), std::string::npos) << p;

    t.keys("F2");
    p = t.wait_for("C:\\FIRMA\\");
    EXPECT_NE(p.find("C:\\FIRMA\\"), std::string::npos) << p;

    // Insert mode: X goes in front of the text instead of over its first character.
    t.keys("Home IC X");
    p = t.wait_for("XC:\\FIRMA\\");
    EXPECT_NE(p.find("XC:\\FIRMA\\"), std::string::npos) << p;

    t.keys("Escape");
    p = t.wait_for("Czy chcesz przerwać instalację ?");
    EXPECT_NE(p.find("Czy chcesz przerwać instalację ?"), std::string::npos) << p;
    EXPECT_NE(p.find("Tak"), std::string::npos);

    // No: back to the field, without the edits left with Esc.
    t.keys("n");
    p = t.wait_for("Automatyczne przeszukiwanie");
    EXPECT_EQ(p.find("XC:\\FIRMA\\"), std::string::npos) << p;
    t.keys("F2 Enter");
    p = t.wait_for("Wybrana kartoteka: C:\\FIRMA\\");
    EXPECT_NE(p.find("Wybrana kartoteka: C:\\FIRMA\\"), std::string::npos) << p;

    // Any key ends the program; the terminal is handed back.
    t.keys("Enter");
    p = t.wait_for("kit_demo exit");
    EXPECT_NE(p.find("kit_demo: C:\\FIRMA\\"), std::string::npos) << p;
    EXPECT_NE(p.find("kit_demo exit 0"), std::string::npos) << p;
    EXPECT_EQ(p.find("╔"), std::string::npos) << "the kit's screen is gone after the end\n" << p;
    EXPECT_EQ(t.alternate_screen(), "0\n");
}

TEST(TerminalTmux, TerminalIsHandedBackAfterAnUncaughtException) {
    REQUIRE_TMUX_AND_DEMO();
    TmuxSession t;
    ASSERT_TRUE(start_demo(t, " throw 2>/dev/null"));
    std::string p = t.wait_for("aby wywołać błąd");
    ASSERT_NE(p.find("aby wywołać błąd"), std::string::npos) << p;
    EXPECT_EQ(t.alternate_screen(), "1\n");
    t.keys("Enter");
    p = t.wait_for("kit_demo exit");
    EXPECT_NE(p.find("kit_demo exit 134"), std::string::npos) << p;   // abort after the uncaught exception
    EXPECT_EQ(t.alternate_screen(), "0\n") << "the terminal must leave the kit's screen\n" << p;
}

// A terminal smaller than the screen shows a message instead of a cut-off screen and passes no key
// on; once it is large enough the screen is there and keys work again.
TEST(TerminalTmux, SmallTerminalAsksForALargerWindow) {
    REQUIRE_TMUX_AND_DEMO();
    TmuxSession t;
    ASSERT_TRUE(start_demo(t, "", 60, 20));
    std::string p = t.wait_for("Powi");
    EXPECT_NE(p.find("Okno terminala jest za"), std::string::npos) << p;
    EXPECT_NE(p.find("(60x20)"), std::string::npos) << p;
    EXPECT_NE(p.find("80 kolumn i 25 wierszy"), std::string::npos) << p;
    EXPECT_EQ(p.find("Wprowad"), std::string::npos) << "no cut-off screen\n" << p;

    // Unseen, Esc must not reach the dialog behind the message (the pause lets the terminal
    // take it as a key of its own, not as the start of a sequence).
    t.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.resize(80, 25);
    p = t.wait_for("Automatyczne przeszukiwanie");
    EXPECT_NE(p.find("Wprowadź pełną ścieżkę do kartoteki systemu."), std::string::npos) << p;
    EXPECT_EQ(p.find("Czy chcesz przerwać instalację ?"), std::string::npos) << p;

    t.resize(79, 25);
    p = t.wait_for("(79x25)");
    EXPECT_NE(p.find("(79x25)"), std::string::npos) << p;
    t.resize(80, 25);
    t.wait_for("Automatyczne przeszukiwanie");
    t.keys("Escape");
    p = t.wait_for("Czy chcesz przerwać instalację ?");
    EXPECT_NE(p.find("Czy chcesz przerwać instalację ?"), std::string::npos) << p;
}

}  // namespace
}  // namespace qaro::test
