/*
 * Keeps the run's single console in a file-scope pointer and opens it lazily, through an opener
 * chosen from the host's variables and terminal. run_console_opener returns a key-script opener
 * when QARO_KEYS is non-empty. Otherwise it returns a terminal opener when the standard streams
 * are terminals, and an empty opener when they are not; main stores the result with
 * set_console_opener. console() calls the opener on first use and then installs the exit hooks, so
 * that restore runs at normal exit, on terminate and on fatal signals. Every failure is thrown as
 * ConsoleEnded instead of ending the process.
 */
#include "screen/console.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include "host/host.h"
#include "screen/headless_console.h"
#include "screen/key_script.h"

namespace qaro {
namespace {

std::unique_ptr<Console> g_console;
ConsoleOpener g_opener;
bool g_hooks_installed = false;

void restore_console() {
    if (g_console) g_console->restore();
}

// The terminal must come back in every way the program can end.
void install_exit_hooks() {
    // Both console() and set_console call this, and the atexit and terminate handlers must be
    // registered only once.
    if (g_hooks_installed) return;
    g_hooks_installed = true;
    std::atexit(restore_console);
    // previous is static so that the capture-less lambda can reach the handler it replaced; the
    // lambda chains to it and aborts if it returns.
    static std::terminate_handler previous = std::set_terminate([] {
        restore_console();
        if (previous) previous();
        std::abort();
    });
    host().on_fatal_signal(restore_console);
}

[[noreturn]] void fail(const std::string& message, int code) { throw ConsoleEnded{code, message}; }

std::unique_ptr<Console> open_key_script(const std::string& keys, const std::string& screen) {
    std::ifstream in(keys, std::ios::binary);
    if (!in) fail("cannot read the key script " + keys, kExitKeyScriptExhausted);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto items = parse_key_script(ss.str(), error);
    if (!items) fail("key script " + keys + ": " + error, kExitKeyScriptExhausted);
    return std::make_unique<HeadlessConsole>(std::move(*items), screen);
}

}  // namespace

ConsoleOpener run_console_opener(Host& host) {
    const Environment& vars = host.variables();
    auto keys = vars.get("QARO_KEYS");
    if (keys && !keys->empty())
        return [keys = *keys, screen = vars.get("QARO_SCREEN").value_or("")] { return open_key_script(keys, screen); };
    if (host.standard_streams_are_terminal())
        return [&host, term = vars.get("TERM").value_or("")] {
            auto t = host.make_terminal_console();
            if (!t) fail("the terminal cannot be used as a text screen (TERM=" + term + ")", kExitNoConsole);
            return t;
        };
    return {};
}

void set_console_opener(ConsoleOpener open) { g_opener = std::move(open); }

bool console_possible() { return g_console || g_opener; }

Console& console() {
    if (!g_console) {
        if (!g_opener)
            fail("no terminal and no key script: run on a terminal or set QARO_KEYS to a key script", kExitNoConsole);
        g_console = g_opener();
        install_exit_hooks();
    }
    return *g_console;
}

void set_console(std::unique_ptr<Console> c) {
    if (g_console) g_console->restore();
    g_console = std::move(c);
    if (g_console) install_exit_hooks();
}

}  // namespace qaro
