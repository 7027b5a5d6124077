// File dates and times (FileTime: local date and seconds since midnight) against the host's
// time, counted in seconds since 1970-01-01 00:00 UTC (the moment now is the clock's, clock.h).
// The conversion through the local time zone is written once per host
// (host/posix/posix_time.cpp, host/win32/win32_time.cpp).
#pragma once

#include <cstdint>

#include "dos/file_system.h"

namespace qaro {

// The local date and time of a moment; an empty date when the host cannot convert it.
FileTime local_file_time(std::int64_t unix_seconds);
// The moment of a local date and time; nullopt for an empty date or one the host cannot convert.
std::optional<std::int64_t> unix_seconds_of(const FileTime& t);

}  // namespace qaro
