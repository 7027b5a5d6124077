// The run's clock: now as the installed host (host.h) has it. QARO_TODAY=YYYYMMDD fixes today's
// date for a run (reproducible runs); a test fixes the moment itself through its host.
#pragma once

#include <cstdint>
#include <string>

#include "values/value.h"

namespace qaro {

std::int64_t unix_now();        // seconds since 1970-01-01 00:00 UTC
Date today();
int seconds_since_midnight();   // local time
std::string time_text();        // "hh:mm:ss"

}  // namespace qaro
