// The host's environment, shell, console test, signals and process end on Windows.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/win32/win32_text.h"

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

BOOL WINAPI on_console_event(DWORD) {
    run_fatal_handlers();
    return FALSE;   // the default handler ends the process
}
}  // namespace

std::optional<std::string> env(std::string_view name) {
    auto w = widen(name);
    if (!w) return std::nullopt;
    DWORD n = ::GetEnvironmentVariableW(w->c_str(), nullptr, 0);
    if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring v(n, L'\0');
    n = ::GetEnvironmentVariableW(w->c_str(), v.data(), n);
    v.resize(n);
    return narrow(v);
}

int run_command(const std::string& command) {
    std::fflush(stdout);
    auto w = widen(command);
    if (!w) return -1;
    // cmd.exe /c takes the rest of its line as it is; outer quotes keep a quoted program name.
    std::wstring line = L"cmd.exe /d /s /c \"" + *w + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

bool standard_streams_are_terminal() {
    DWORD mode;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

void on_fatal_signal(void (*handler)()) {
    for (int i = 0; i < g_handler_count; ++i)
        if (g_fatal_handlers[i] == handler) return;
    if (g_handler_count == kMaxHandlers) return;
    g_fatal_handlers[g_handler_count++] = handler;
    if (g_handler_count > 1) return;   // the host calls them all through the first registration
    for (int sig : {SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, on_signal);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void exit_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace qaro::host
