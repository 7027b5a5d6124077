// The host on POSIX: the process environment, the system clock, /bin/sh, the terminal (ncurses),
// signals and the end of the process.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/fatal_handlers.h"
#include "host/host.h"
#include "host/host_files.h"
#include "host/posix/console/terminal_console.h"
#include "screen/console.h"

namespace qaro {

namespace {

// Runs the registered fatal handlers, then restores the default action and raises the same signal
// again, so the process still ends the way that signal would have ended it without the hook.
void on_signal(int sig) {
    run_fatal_handlers();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class PosixHost final : public Host {
public:
    // Environment::read is handed this object, so the variables are taken through process_variable
    // below.
    PosixHost() { variables_ = Environment::read(*this); }

    std::optional<std::string> process_variable(std::string_view name) const override {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }

    std::int64_t unix_now() override { return static_cast<std::int64_t>(std::time(nullptr)); }

    std::optional<std::string> temp_directory() override {
        // An unset or empty TMPDIR falls back to /tmp; trailing slashes are trimmed but a lone "/"
        // is kept, so "/var/tmp//" gives "/var/tmp".
        std::string dir = process_variable("TMPDIR").value_or("");
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir.empty() ? std::string("/tmp") : dir;
    }

    int run_command(const std::string& command) override {
        // Flushing first keeps output already buffered here ahead of whatever the shell command
        // prints.
        std::fflush(stdout);
        int status = std::system(command.c_str());
        // -1 means the shell could not be run; a command ended by a signal also gives -1, and only
        // a normal exit yields its exit code.
        if (status == -1) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return -1;
    }

    bool standard_streams_are_terminal() override { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

    std::unique_ptr<Console> make_terminal_console() override { return make_ncurses_console(); }

    void on_fatal_signal(void (*handler)()) override {
        if (!add_fatal_handler(handler)) return;   // the first registration hooks the signals for all
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(sig, on_signal);
    }

    [[noreturn]] void exit_process(int code) override { flush_and_exit(code); }

    std::shared_ptr<HostFiles> files() override { return files_; }

private:
    std::shared_ptr<HostFiles> files_ = system_host_files();
};
}  // namespace

std::unique_ptr<Host> make_host() { return std::make_unique<PosixHost>(); }

}  // namespace qaro
