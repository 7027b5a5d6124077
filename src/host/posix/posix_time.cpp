// The host's time on POSIX: local time through the C library's time zone (TZ).
#include <ctime>

#include "host/host_time.h"

namespace qaro {

// If localtime_r fails, t stays as it was default-built; otherwise seconds count from midnight,
// e.g. 13:05:09 gives 47109.
FileTime local_file_time(std::int64_t unix_seconds) {
    FileTime t;
    std::time_t secs = static_cast<std::time_t>(unix_seconds);
    struct tm tmv {};
    if (::localtime_r(&secs, &tmv)) {
        t.date = Date::from_ymd(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
        t.seconds = tmv.tm_hour * 3600 + tmv.tm_min * 60 + tmv.tm_sec;
    }
    return t;
}

std::optional<std::int64_t> unix_seconds_of(const FileTime& t) {
    if (t.date.empty()) return std::nullopt;
    int y, m, d;
    t.date.ymd(y, m, d);
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = m - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = t.seconds / 3600;
    tmv.tm_min = t.seconds / 60 % 60;
    tmv.tm_sec = t.seconds % 60;
    // -1 lets mktime decide whether daylight saving time applies.
    tmv.tm_isdst = -1;
    std::time_t secs = std::mktime(&tmv);
    // mktime returns -1 both on failure and for the second before the epoch, so -1 is accepted
    // only on 1969-12-31.
    if (secs == static_cast<std::time_t>(-1) && !(y == 1969 && m == 12 && d == 31)) return std::nullopt;
    return static_cast<std::int64_t>(secs);
}

}  // namespace qaro
