/*
 * Reads the current moment from the installed host and derives the local date and time of day from
 * it; only today() can be fixed, by QARO_TODAY.
 */
#include "host/clock.h"

#include <cstdio>

#include "host/environment.h"
#include "host/host.h"
#include "host/host_time.h"

namespace qaro {

std::int64_t unix_now() { return host().unix_now(); }

Date today() {
    if (auto fixed = environment().get("QARO_TODAY")) {
        Date d = Date::from_dtos(*fixed);
        // A value that does not parse to a date is ignored, and the real date is used.
        if (!d.empty()) return d;
    }
    return local_file_time(unix_now()).date;
}

int seconds_since_midnight() { return local_file_time(unix_now()).seconds; }

std::string time_text() {
    int s = seconds_since_midnight();
    char buf[16];
    // For example, 3725 seconds gives "01:02:05".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace qaro
