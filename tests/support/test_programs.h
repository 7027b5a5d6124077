// Where the programs built beside the running test program are.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host/environment.h"

namespace qaro::test {

#ifdef _WIN32
constexpr const char* kExeSuffix = ".exe";
#else
constexpr const char* kExeSuffix = "";
#endif

// The host path of program `name` of the build (qarovor, qarotool, qaro_hold_lock...). On
// Windows the directory of the running test program, which the build tree shares; elsewhere
// QARO_BIN_DIR (the environment's as the test programs' main took it, else the build's).
inline std::string program(const std::string& name) {
#ifdef _WIN32
    wchar_t buf[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring self(buf, n);
    std::wstring dir = self.substr(0, self.find_last_of(L"\\/"));
    int len = ::WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), static_cast<int>(dir.size()), nullptr, 0, nullptr, nullptr);
    std::string d(static_cast<std::size_t>(len), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), static_cast<int>(dir.size()), d.data(), len, nullptr, nullptr);
    return d + "\\" + name + kExeSuffix;
#else
    return environment().get("QARO_BIN_DIR").value_or(QARO_BIN_DIR) + "/" + name;
#endif
}

}  // namespace qaro::test
