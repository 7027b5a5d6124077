// Runs a program of the build as a child process and waits for it: the scenario tests' way of
// starting qarovor and qarotool on either host.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qaro::test {

// exit_code stays -1 when the Windows child could not be started; on POSIX a child ended by a
// signal reports 128 plus the signal number.
struct ProcessResult {
    int exit_code = -1;
    std::string output;   // standard output and error together
};

#ifdef _WIN32
// Converts UTF-8 to UTF-16 in two calls: the first only measures the length in wide characters,
// the second fills a buffer of that size.
inline std::wstring wide(const std::string& s) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument quoted for CommandLineToArgvW and the C runtime's parsing.
inline std::wstring quoted(const std::wstring& a) {
    // A nonempty argument with no space, tab or quote is passed as it is; an empty one is still
    // quoted so it stays an argument.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring r = L"\"";
    std::size_t slashes = 0;
    // Backslashes are held back and counted: before a quote they are doubled and one more escapes
    // the quote, so a\"b becomes "a\\\"b"; before any other character they stay as they were.
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        r.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        r += c;
    }
    r.append(slashes * 2, L'\\');
    return r + L"\"";
}
#endif

// Runs argv in `cwd` with the environment plus `env` (QARO_KEYS, QARO_SCREEN and QARO_DRIVES of
// the calling process are not passed on), standard input empty; waits for it.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd,
                                 const std::map<std::string, std::string>& env = {}) {
    // Standard output and error of the child go to this one file in its working directory, which
    // is read back after the child ends and then deleted.
    std::string out_file = (std::filesystem::path(cwd) / ".qaro-run-output").string();
    ProcessResult r;
#ifdef _WIN32
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring kv = p;
            // The search for '=' starts at index 1 because some Windows entries, the per-drive
            // current directories, begin with '='.
            auto eq = kv.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const wchar_t* k : {L"QARO_KEYS", L"QARO_SCREEN", L"QARO_DRIVES"}) vars.erase(k);
    for (auto& [k, v] : env) vars[wide(k)] = wide(v);
    std::wstring block;
    // The block is a run of NUL-ended "name=value" strings closed by one more NUL.
    for (auto& [k, v] : vars) block += k + L"=" + v + L'\0';
    block += L'\0';
    std::wstring line;
    for (auto& a : argv) line += (line.empty() ? L"" : L" ") + quoted(wide(a));
    // Inheritable handles, together with bInheritHandles TRUE below, let the child use them as its
    // standard handles.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = ::CreateFileW(wide(out_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    std::wstring wcwd = wide(cwd);
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                         block.data(), wcwd.c_str(), &si, &pi)) {
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        r.exit_code = static_cast<int>(code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::CloseHandle(out);
    ::CloseHandle(in);
#else
    pid_t pid = ::fork();
    if (pid == 0) {
        // A failure in the child before execv exits with 127, the same code as a failed execv.
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        FILE* f = std::freopen(out_file.c_str(), "w", stdout);
        if (!f) ::_exit(127);
        ::dup2(::fileno(stdout), 2);
        int devnull = ::open("/dev/null", 0);
        ::dup2(devnull, 0);
        ::unsetenv("QARO_KEYS");
        ::unsetenv("QARO_SCREEN");
        ::unsetenv("QARO_DRIVES");
        // `env` is applied after the removals, so a caller can still set QARO_KEYS, QARO_SCREEN or
        // QARO_DRIVES.
        for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        // execv does not search PATH: argv[0] must be a path, and a relative one is taken from
        // `cwd` after the chdir.
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For example, a child killed by SIGKILL (9) gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    // Read even when the run failed; a missing file gives empty output.
    std::ifstream in_file(out_file, std::ios::binary);
    r.output.assign(std::istreambuf_iterator<char>(in_file), {});
    in_file.close();
    std::error_code ec;
    std::filesystem::remove(out_file, ec);
    return r;
}

}  // namespace qaro::test
