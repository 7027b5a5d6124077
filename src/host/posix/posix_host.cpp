// The host's environment, shell, terminal test, signals and process end on POSIX.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"

namespace qaro::host {

namespace {
constexpr int kMaxHandlers = 8;
void (*g_fatal_handlers[kMaxHandlers])() = {};
int g_handler_count = 0;

void run_fatal_handlers() {
    for (int i = g_handler_count - 1; i >= 0; --i) g_fatal_handlers[i]();
}

void on_signal(int sig) {
    run_fatal_handlers();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
}  // namespace

std::optional<std::string> env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

int run_command(const std::string& command) {
    std::fflush(stdout);
    int status = std::system(command.c_str());
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

bool standard_streams_are_terminal() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

void on_fatal_signal(void (*handler)()) {
    for (int i = 0; i < g_handler_count; ++i)
        if (g_fatal_handlers[i] == handler) return;
    if (g_handler_count == kMaxHandlers) return;
    g_fatal_handlers[g_handler_count++] = handler;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(sig, on_signal);
}

void exit_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace qaro::host
