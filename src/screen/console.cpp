#include "screen/console.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include "host/environment.h"
#include "host/host.h"
#include "screen/headless_console.h"
#include "screen/key_script.h"

namespace qaro {
namespace {

std::unique_ptr<Console> g_console;
bool g_hooks_installed = false;

void restore_console() {
    if (g_console) g_console->restore();
}

// The terminal must come back in every way the program can end.
void install_exit_hooks() {
    if (g_hooks_installed) return;
    g_hooks_installed = true;
    std::atexit(restore_console);
    static std::terminate_handler previous = std::set_terminate([] {
        restore_console();
        if (previous) previous();
        std::abort();
    });
    host::on_fatal_signal(restore_console);
}

[[noreturn]] void fail(const std::string& message, int code) { throw ConsoleEnded{code, message}; }

std::unique_ptr<Console> choose_console() {
    auto keys_env = environment().get("QARO_KEYS");
    if (keys_env && !keys_env->empty()) {
        const std::string& keys = *keys_env;
        std::ifstream in(keys, std::ios::binary);
        if (!in) fail("cannot read the key script " + keys, kExitKeyScriptExhausted);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        auto items = parse_key_script(ss.str(), error);
        if (!items) fail("key script " + keys + ": " + error, kExitKeyScriptExhausted);
        return std::make_unique<HeadlessConsole>(std::move(*items), environment().get("QARO_SCREEN").value_or(""));
    }
    if (host::standard_streams_are_terminal()) {
        if (auto t = make_terminal_console()) return t;
        fail("the terminal cannot be used as a text screen (TERM=" + environment().get("TERM").value_or("") + ")",
             kExitNoConsole);
    }
    fail("no terminal and no key script: run on a terminal or set QARO_KEYS to a key script",
         kExitNoConsole);
}

}  // namespace

bool console_possible() {
    if (g_console) return true;
    auto keys = environment().get("QARO_KEYS");
    return (keys && !keys->empty()) || host::standard_streams_are_terminal();
}

Console& console() {
    if (!g_console) {
        g_console = choose_console();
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
