// The host's local-time conversion, written once per host: a file date and time survive the trip
// to the host's clock and back, on every date a table or a package member may carry.
#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/host_time.h"

namespace qaro {
namespace {

TEST(HostTimeTest, LocalTimesSurviveTheTripThroughTheHostClock) {
    const FileTime cases[] = {
        {Date::from_ymd(1980, 1, 1), 0},                       // the first DOS date
        {Date::from_ymd(2003, 7, 14), 13 * 3600 + 5 * 60 + 9},  // summer time where there is one
        {Date::from_ymd(2024, 2, 29), 23 * 3600 + 59 * 60 + 59},
        {Date::from_ymd(2026, 12, 11), 12 * 3600},
        {Date::from_ymd(2099, 12, 31), 6 * 3600 + 30 * 60},
    };
    for (const FileTime& t : cases) {
        SCOPED_TRACE(t.date.dtos() + " " + t.hms());
        auto secs = unix_seconds_of(t);
        ASSERT_TRUE(secs.has_value());
        FileTime back = local_file_time(*secs);
        EXPECT_EQ(back.date, t.date);
        EXPECT_EQ(back.hms(), t.hms());
    }
    // Later moments are later: the conversion keeps the order of times within a day.
    EXPECT_LT(*unix_seconds_of({Date::from_ymd(2026, 12, 11), 0}), *unix_seconds_of({Date::from_ymd(2026, 12, 11), 60}));
    EXPECT_EQ(*unix_seconds_of({Date::from_ymd(2026, 12, 12), 0}) - *unix_seconds_of({Date::from_ymd(2026, 12, 11), 0}),
              86400);   // no clock change in December
    EXPECT_FALSE(unix_seconds_of(FileTime{}).has_value());   // an empty date has no moment
    EXPECT_FALSE(local_file_time(unix_now()).date.empty());
}

}  // namespace
}  // namespace qaro
