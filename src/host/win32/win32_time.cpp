// The host's time on Windows: local time through the system's time-zone settings.
#include <windows.h>

#include "host/host_time.h"

namespace qaro {

namespace {
// Adding this offset moves a count of ticks from the Unix epoch to the FILETIME epoch.
constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;   // 1970-01-01 in 100 ns ticks since 1601
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
}  // namespace

FileTime local_file_time(std::int64_t unix_seconds) {
    FileTime t;
    ULARGE_INTEGER u;
    // Example: 86400 (one day) gives 864000000000 ticks, plus the epoch offset.
    u.QuadPart = static_cast<std::uint64_t>(unix_seconds) * kTicksPerSecond + kEpochTicks;
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    SYSTEMTIME utc, local;
    // If either conversion fails, the default-constructed FileTime is returned unchanged.
    if (::FileTimeToSystemTime(&ft, &utc) && ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        t.date = Date::from_ymd(local.wYear, local.wMonth, local.wDay);
        t.seconds = local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
    }
    return t;
}

std::optional<std::int64_t> unix_seconds_of(const FileTime& t) {
    // An empty date has no instant to convert.
    if (t.date.empty()) return std::nullopt;
    int y, m, d;
    t.date.ymd(y, m, d);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(y);
    local.wMonth = static_cast<WORD>(m);
    local.wDay = static_cast<WORD>(d);
    local.wHour = static_cast<WORD>(t.seconds / 3600);
    // Seconds since midnight are split into clock fields: 45296 gives 12:34:56.
    local.wMinute = static_cast<WORD>(t.seconds / 60 % 60);
    local.wSecond = static_cast<WORD>(t.seconds % 60);
    SYSTEMTIME utc;
    FILETIME ft;
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &ft)) return std::nullopt;
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // Only whole seconds result, because the tick count and the epoch are each divided down before
    // the subtraction.
    return static_cast<std::int64_t>(u.QuadPart / kTicksPerSecond) - static_cast<std::int64_t>(kEpochTicks / kTicksPerSecond);
}

}  // namespace qaro
