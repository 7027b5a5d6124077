/*
 * Tests the key script format and the headless console that plays it back. parse_key_script turns
 * lines into Key, Text or Command items, and key_by_name maps key names regardless of letter case.
 * HeadlessConsoleTest installs a HeadlessConsole with a parsed script and, optionally, a screen
 * dump file in a temporary directory, then drives it through library calls such as KOM3 and
 * DECYZJA. RunConsoleTest checks run_console_opener: a non-empty QARO_KEYS script is chosen before
 * a terminal, the console is opened once on first use, and when none can be opened console()
 * throws ConsoleEnded carrying an exit code and a message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "screen/headless_console.h"
#include "screen/key_codes.h"
#include "screen/key_script.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"
#include "host/environment.h"
#include "support/recording_console.h"
#include "support/test_host.h"

namespace qaro {
namespace {

namespace stdfs = std::filesystem;

// Shows the parser's error as the failure text and returns an empty list on failure, so the
// calling test continues and fails on its own checks.
std::vector<ScriptItem> parse_ok(std::string_view s) {
    std::string error;
    auto items = parse_key_script(s, error);
    EXPECT_TRUE(items.has_value()) << error;
    return items.value_or(std::vector<ScriptItem>{});
}

TEST(KeyScript, KeyNamesIgnoreLetterCase) {
    const std::pair<const char*, int> cases[] = {
        {"ENTER", key::kEnter}, {"esc", key::kEsc}, {"F2", key::kF2}, {"f10", -9}, {"Ins", key::kIns},
        {"CTRL-W", key::kCtrlW}, {"ctrl-enter", key::kCtrlEnter}, {"UP", key::kUp}, {"DOWN", key::kDown},
        {"LEFT", key::kLeft}, {"RIGHT", key::kRight}, {"HOME", key::kHome}, {"END", key::kEnd},
        {"PGUP", key::kPgUp}, {"PGDN", key::kPgDn}, {"BACKSPACE", key::kBackspace}, {"DEL", key::kDel},
        {"TAB", key::kTab}, {"ctrl-y", key::kCtrlY},
    };
    // "F11" is not a known key, and "ENTERX" fails because a name must match as a whole, not by
    // prefix.
    for (const auto& [name, code] : cases) EXPECT_EQ(key_by_name(name), code) << name;
    EXPECT_FALSE(key_by_name("F11"));
    EXPECT_FALSE(key_by_name("ENTERX"));
}

TEST(KeyScript, ItemsCommentsAndErrors) {
    // Of the seven lines, the comment and the blank line give no item. The spaces and trailing CR
    // around ENTER are trimmed, a quoted line becomes Text without its quotes, "!" starts a
    // Command holding the rest of the line, and "\"\"" is an empty Text, which makes 5 items.
    auto items = parse_ok("# start\n\n  ENTER  \r\n\"C:\\FIRMA\"\n!cp a b\n\"\"\nesc");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, ScriptItem::Kind::Key);
    EXPECT_EQ(items[0].key, key::kEnter);
    EXPECT_EQ(items[1].kind, ScriptItem::Kind::Text);
    EXPECT_EQ(items[1].text, "C:\\FIRMA");
    EXPECT_EQ(items[2].kind, ScriptItem::Kind::Command);
    EXPECT_EQ(items[2].text, "cp a b");
    EXPECT_EQ(items[3].text, "");
    EXPECT_EQ(items[4].key, key::kEsc);

    std::string error;
    // The unknown name JUMP on the second line fails the whole parse, and the error names its
    // line. An unclosed quote is also refused.
    EXPECT_FALSE(parse_key_script("ENTER\nJUMP\n", error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(parse_key_script("\"open", error));
}

class HeadlessConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_screen_kit();
        // KOM3 texts below use backtick digraphs, which are converted under Latin2 and appear in
        // the dump as UTF-8, as the "Błąd zapisu" check shows.
        PLCHANGE(PolishStandard::Latin2);
        test::test_host().reset();
    }
    void TearDown() override {
        // Dropping the console keeps the next test from reading this test's script.
        set_console(nullptr);
        test::test_host().reset();
    }
    HeadlessConsole& install(std::string_view script, bool dumps = true) {
        // An empty path makes the console write no dump file.
        auto c = std::make_unique<HeadlessConsole>(parse_ok(script), dumps ? (dir_ / "screen.txt").string() : "");
        // The raw pointer is taken before the unique_ptr is moved into set_console, so the test
        // can still reach the installed console.
        auto* p = c.get();
        set_console(std::move(c));
        return *p;
    }
    std::string dump() const {
        // The file is read in binary so the dumped bytes are compared unchanged.
        std::ifstream in(dir_ / "screen.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    test::TempDir tmp_{"qaro-screen"};
    stdfs::path dir_ = tmp_.path();
};

TEST_F(HeadlessConsoleTest, DumpsTheScreenAtEveryKeyWait) {
    install("ENTER\nENTER\n");
    KOM3("Pierwszy komunikat");
    KOM3("Bl`a`d zapisu");
    std::string d = dump();
    std::string sep = std::string(kScreenDumpSeparator) + "\n";
    // Two dumps of 25 lines each, each followed by the separator.
    std::size_t first = d.find(sep);
    ASSERT_NE(first, std::string::npos);
    std::string one = d.substr(0, first);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 25);
    EXPECT_NE(one.find("Pierwszy komunikat"), std::string::npos);
    std::string two = d.substr(first + sep.size());
    EXPECT_NE(two.find("Błąd zapisu"), std::string::npos) << two;
    // The second dump also ends with the separator, so each dump is followed by one.
    EXPECT_EQ(two.substr(two.size() - sep.size()), sep);
    // Two dumps of 25 screen lines plus one separator line each give 2 × 26 = 52 newlines.
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 52);
}

TEST_F(HeadlessConsoleTest, TypedTextAndCommandsRunWhenTheNextKeyIsRead) {
    auto marker = dir_ / "diskette_changed";
    auto& con = install("!touch " + marker.string() + "\n\"ża\"\nENTER\n", false);
    // Installing the console runs nothing; the command runs only on the first read_key.
    EXPECT_FALSE(stdfs::exists(marker));
    ScreenModel s;
    EXPECT_EQ(con.read_key(s), 0xBE);   // ż in code page 852
    EXPECT_TRUE(stdfs::exists(marker));
    // Quoted text is given one byte per key, so the two-letter text yields two keys before ENTER.
    EXPECT_EQ(con.read_key(s), 'a');
    EXPECT_EQ(con.read_key(s), key::kEnter);
}

// The library hands the end of the run back to the program's main, which exits with the code.
TEST_F(HeadlessConsoleTest, ExhaustedScriptEndsTheRunWithCode3) {
    // The single ENTER answers the first KOM3. The second KOM3 finds the script empty, and the
    // console throws instead of returning a key.
    install("ENTER\n", false);
    KOM3("jeden");
    try {
        KOM3("dwa");
        ADD_FAILURE() << "the second message got a key";
    } catch (const ConsoleEnded& e) {
        EXPECT_EQ(e.exit_code, kExitKeyScriptExhausted);
        EXPECT_EQ(e.message, "key script exhausted");
    }
}

// The run's `!command` lines are run by the host, in their place among the keys; one that cannot be
// started is said and the script goes on.
TEST_F(HeadlessConsoleTest, ScriptCommandsAreRunByTheHost) {
    auto& host = test::test_host();
    // Every command is recorded in host.commands, including the one whose runner returns -1, and
    // the script still goes on after it.
    host.command_runner = [&](const std::string& c) { return c == "missing-program" ? -1 : 0; };
    auto& con = install("!swap diskette 2\nENTER\n!missing-program\n!echo done\nESC\n", false);
    ScreenModel s;
    // A read runs only the commands before the next key: the first read runs just "swap diskette
    // 2", and the second runs the two remaining commands before returning ESC.
    EXPECT_EQ(con.read_key(s), key::kEnter);
    EXPECT_EQ(host.commands, (std::vector<std::string>{"swap diskette 2"}));
    EXPECT_EQ(con.read_key(s), key::kEsc);
    EXPECT_EQ(host.commands, (std::vector<std::string>{"swap diskette 2", "missing-program", "echo done"}));
}

// main decides the run's console from its host: a key script (QARO_KEYS) before a terminal; the
// console itself is opened at its first use.
class RunConsoleTest : public HeadlessConsoleTest {
protected:
    // The opener is cleared before the base teardown so that the next test does not open a console
    // through this test's host.
    void TearDown() override {
        set_console_opener(nullptr);
        HeadlessConsoleTest::TearDown();
    }
};

TEST_F(RunConsoleTest, AKeyScriptComesBeforeTheTerminal) {
    auto script = dir_ / "keys.txt";
    std::ofstream(script) << "ESC\n";
    auto& host = test::test_host();
    // A terminal is available and its factory counts its calls, so the test can show that the
    // script console won without touching the terminal.
    host.terminal = true;
    int terminals = 0;
    host.terminal_console = [&]() -> std::unique_ptr<Console> {
        ++terminals;
        return std::make_unique<test::RecordingConsole>(std::vector<int>{});
    };
    host.variables().set("QARO_KEYS", script.string());
    host.variables().set("QARO_SCREEN", (dir_ / "screen.txt").string());
    set_console_opener(run_console_opener(host));
    EXPECT_TRUE(console_possible());
    EXPECT_NE(dynamic_cast<HeadlessConsole*>(&console()), nullptr);
    // The script's ESC answers the question, so DECYZJA returns false, and the question text
    // reaches the file named by QARO_SCREEN.
    EXPECT_FALSE(DECYZJA(true, "Czy?"));
    EXPECT_NE(dump().find("Czy?"), std::string::npos);
    EXPECT_EQ(terminals, 0);

    // An empty QARO_KEYS is no key script: the terminal.
    set_console(nullptr);
    host.variables().set("QARO_KEYS", "");
    set_console_opener(run_console_opener(host));
    EXPECT_NE(dynamic_cast<test::RecordingConsole*>(&console()), nullptr);
    EXPECT_EQ(terminals, 1);
    // A second console() call reuses the opened console, so the factory count stays at 1.
    console();
    EXPECT_EQ(terminals, 1) << "the console is opened once";
}

TEST_F(RunConsoleTest, AConsoleThatCannotBeOpenedEndsTheRunWithItsCode) {
    auto& host = test::test_host();
    // The terminal factory returns an empty pointer and TERM is "dumb", so no terminal console can
    // ever be opened here.
    host.terminal_console = [] { return std::unique_ptr<Console>(); };
    host.variables().set("TERM", "dumb");
    struct Case {
        const char* what;
        std::optional<std::string> keys;
        bool terminal;
        int code;
        const char* message;
    };
    // In the first case a terminal is present, yet a named key script that cannot be read ends the
    // run with the key-script code instead of falling back to the terminal.
    const Case cases[] = {
        {"a key script that is not there", (dir_ / "missing.txt").string(), true, kExitKeyScriptExhausted,
         "cannot read the key script"},
        {"a terminal ncurses cannot use", std::nullopt, true, kExitNoConsole,
         "the terminal cannot be used as a text screen (TERM=dumb)"},
        {"neither", std::nullopt, false, kExitNoConsole, "no terminal and no key script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_console(nullptr);
        // Setting QARO_KEYS to a missing path and removing it are different cases: only the
        // removed variable lets the terminal be considered.
        if (c.keys)
            host.variables().set("QARO_KEYS", *c.keys);
        else
            host.variables().unset("QARO_KEYS");
        host.terminal = c.terminal;
        set_console_opener(run_console_opener(host));
        // console_possible only reports that a script is named or a terminal is present, so it is
        // true in the first two cases even though opening then fails.
        EXPECT_EQ(console_possible(), c.keys || c.terminal);
        try {
            console();
            ADD_FAILURE() << "a console was opened";
        } catch (const ConsoleEnded& e) {
            EXPECT_EQ(e.exit_code, c.code);
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
    }
}

// The host's own terminal test: with standard input not a terminal and no key script the run has no
// console, and asking for one ends it with code 4 instead of waiting.
TEST_F(RunConsoleTest, NoTerminalAndNoScriptEndsTheRunInsteadOfWaiting) {
    test::test_host().variables().unset("QARO_KEYS");
    // EXPECT_EXIT runs the block in a child process. stdin is replaced by /dev/null so the real
    // host() sees no terminal. Exit codes 99 and 98 mark setup failures, the ConsoleEnded message
    // goes to stderr to be matched, and its exit code becomes the child's status.
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "r", stdin)) std::exit(99);
            set_console_opener(run_console_opener(host()));
            if (console_possible()) std::exit(98);
            try {
                console();
            } catch (const ConsoleEnded& e) {
                std::fprintf(stderr, "%s\n", e.message.c_str());
                std::exit(e.exit_code);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(kExitNoConsole), "no terminal and no key script");
}

}  // namespace
}  // namespace qaro
