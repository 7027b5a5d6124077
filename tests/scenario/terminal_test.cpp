// The installer in a real terminal: tmux runs it, send-keys types, capture-pane reads the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scenario.h"
#include "support/tmux.h"

namespace qaro::scenario {
namespace {

// Declining the licence at the real keyboard must abort the run with exit code 2 and leave drive C
// empty.
TEST(TerminalTest, LicenceDeclinedInARealTerminal) {
    if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    Machine m;
    ASSERT_EQ(m.make_cd().exit_code, 0);
    test::TmuxSession t;
    // shows only reports whether the text appeared in what wait_for returned, so each caller
    // asserts or expects on it itself.
    auto shows = [&](const std::string& text) { return t.wait_for(text, 15).find(text) != std::string::npos; };
    std::string exit_file = m.root() + "/exit.txt";
    // env -u QARO_KEYS takes away any key script, so the installer reads tmux's keys; the shell
    // writes its exit status to exit.txt, and the sleep keeps the command running briefly after
    // the installer exits.
    ASSERT_TRUE(t.start("cd " + m.cd() + " && env -u QARO_KEYS TERM=xterm-256color QARO_DRIVES=\"C=" + m.c() +
                        ";D=" + m.cd() + "\" " + bin("qarovor") + "; echo $? > " + exit_file + "; sleep 5"));
    ASSERT_TRUE(shows("Wybierz standard polskich znakow")) << t.pane();
    t.keys("Up Enter");   // Latin 2
    ASSERT_TRUE(shows("Warunki licencji")) << t.pane();
    EXPECT_TRUE(shows("UMOWA LICENCYJNA SYSTEMU qaroVORANTA")) << t.pane();
    t.keys("Enter");
    ASSERT_TRUE(shows("Czy akceptujesz warunki licencji ?")) << t.pane();
    EXPECT_NE(t.pane().find("zaakceptowanie warunków licencji"), std::string::npos) << t.pane();
    t.keys("n");
    ASSERT_TRUE(shows("Zakończenie instalacji")) << t.pane();
    t.keys("Enter");
    // Polls up to 100 times at 100 ms, about ten seconds, until the shell has written the exit
    // status.
    for (int i = 0; i < 100 && read_file(exit_file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(read_file(exit_file), "2\n");   // declined: the run was aborted
    EXPECT_TRUE(fsys::is_empty(m.c()));
}

}  // namespace
}  // namespace qaro::scenario
