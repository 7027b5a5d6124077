// The host on Windows: the process environment, the system clock, cmd.exe, the Win32 console,
// signals and console events, and the end of the process.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/fatal_handlers.h"
#include "host/host.h"
#include "host/host_files.h"
#include "host/win32/console/win32_console.h"
#include "host/win32/win32_text.h"
#include "screen/console.h"

namespace qaro {

namespace {

constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;   // 1970-01-01 in 100 ns ticks since 1601
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// Runs the registered handlers, then restores the default action and raises the signal again, so
// the process still ends the way that signal normally ends it.
void on_signal(int sig) {
    run_fatal_handlers();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

BOOL WINAPI on_console_event(DWORD) {
    run_fatal_handlers();
    return FALSE;   // the default handler ends the process
}

class Win32Host final : public Host {
public:
    Win32Host() { variables_ = Environment::read(*this); }

    std::optional<std::string> process_variable(std::string_view name) const override {
        auto w = widen(name);
        if (!w) return std::nullopt;
        // A null buffer asks for the size needed, terminator included; 0 is either an unset
        // variable or one set to empty, and ERROR_ENVVAR_NOT_FOUND tells the two apart.
        DWORD n = ::GetEnvironmentVariableW(w->c_str(), nullptr, 0);
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        std::wstring v(n, L'\0');
        n = ::GetEnvironmentVariableW(w->c_str(), v.data(), n);
        // The second call returns the length without the terminator, so the resize drops the
        // trailing null.
        v.resize(n);
        return narrow(v);
    }

    std::int64_t unix_now() override {
        FILETIME ft;
        ::GetSystemTimeAsFileTime(&ft);
        ULARGE_INTEGER u;
        u.LowPart = ft.dwLowDateTime;
        u.HighPart = ft.dwHighDateTime;
        // The difference is in 100 ns ticks; for example, kEpochTicks + 25000000 gives 2 seconds.
        return static_cast<std::int64_t>((u.QuadPart - kEpochTicks) / kTicksPerSecond);
    }

    std::optional<std::string> temp_directory() override {
        wchar_t buf[MAX_PATH + 2];
        DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
        // A return above the buffer size is the size the path would need, so a path that did not
        // fit is refused.
        if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
        std::wstring w(buf, n);
        while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
        return narrow(w);
    }

    int run_command(const std::string& command) override {
        // Output still buffered here would otherwise appear after the child's output.
        std::fflush(stdout);
        auto w = widen(command);
        if (!w) return -1;
        // cmd.exe /c takes the rest of its line as it is; outer quotes keep a quoted program name.
        std::wstring line = L"cmd.exe /d /s /c \"" + *w + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // Handles are inherited so the child shares this console; a start failure returns -1, the
        // same value as a name that is not UTF-8.
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        return static_cast<int>(code);
    }

    bool standard_streams_are_terminal() override {
        DWORD mode;
        // GetConsoleMode fails on a pipe or file, so redirecting either stream gives false.
        return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
               ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
    }

    std::unique_ptr<Console> make_terminal_console() override { return make_win32_console(); }

    void on_fatal_signal(void (*handler)()) override {
        if (!add_fatal_handler(handler)) return;   // the first registration hooks the signals for all
        for (int sig : {SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, on_signal);
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
    }

    [[noreturn]] void exit_process(int code) override { flush_and_exit(code); }

    std::shared_ptr<HostFiles> files() override { return files_; }

private:
    std::shared_ptr<HostFiles> files_ = system_host_files();
};
}  // namespace

std::unique_ptr<Host> make_host() { return std::make_unique<Win32Host>(); }

}  // namespace qaro
