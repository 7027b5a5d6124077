// The host object: the installed one is the only way to the host, the run's variables are read from
// the process once, and the clock asks the host for now.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "dos/host_file_system.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/host_time.h"
#include "host/memory/memory_host_files.h"
#include "support/test_host.h"

namespace qaro {
namespace {

// The installed test host is shared by all tests, so it is reset after each one. Without this,
// variables and clock values set by one test would leak into the next.
class HostTest : public ::testing::Test {
protected:
    void TearDown() override { test::test_host().reset(); }
};

// A host whose process environment is a table.
class TableHost : public HostWrapper {
public:
    // The std::less<> comparator lets process_variable look up a string_view without building a
    // std::string.
    TableHost(Host& target, std::map<std::string, std::string, std::less<>> process)
        : HostWrapper(target), process_(std::move(process)) {}
    std::optional<std::string> process_variable(std::string_view name) const override {
        auto it = process_.find(name);
        if (it == process_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string, std::less<>> process_;
};

TEST_F(HostTest, TheRunsVariablesAreTakenFromTheProcessAndNothingElse) {
    TableHost process(test::test_host(), {{"QARO_DRIVES", "C=/srv/c"},
                                          {"QARO_TODAY", "20261211"},
                                          {"QARO_LOCK_WAIT", "5"},
                                          {"QARO_LOG", "/var/log/q.log"},
                                          {"QARO_KEYS", "/k.txt"},
                                          {"QARO_SCREEN", ""},
                                          {"TERM", "vt100"},
                                          {"HOME", "/root"},
                                          {"QARO_CRASH_POINTS", "7"}});
    // Environment::read copies only the names it knows from the process. HOME and
    // QARO_CRASH_POINTS are present in the process yet come back unset, and PATH is absent
    // everywhere.
    const Environment e = Environment::read(process);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"QARO_DRIVES", "C=/srv/c"}, {"QARO_TODAY", "20261211"}, {"QARO_LOCK_WAIT", "5"},
        {"QARO_LOG", "/var/log/q.log"}, {"QARO_KEYS", "/k.txt"},
        {"QARO_SCREEN", ""},   // set but empty stays set
        {"TERM", "vt100"},     {"HOME", std::nullopt}, {"QARO_CRASH_POINTS", std::nullopt}, {"PATH", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(e.get(name), want) << name;
}

TEST_F(HostTest, AWrappersVariablesAreItsOwn) {
    test::test_host().variables().set("QARO_LOG", "/a.log");
    // The wrapper starts with the target's variables (QARO_LOG is /a.log). After construction,
    // changes on either side do not reach the other.
    HostWrapper w(test::test_host());
    EXPECT_EQ(w.variables().get("QARO_LOG"), "/a.log");
    w.variables().set("QARO_LOG", "/b.log");
    w.variables().unset("QARO_TODAY");
    test::test_host().variables().set("QARO_TODAY", "20240101");
    EXPECT_EQ(test::test_host().variables().get("QARO_LOG"), "/a.log");
    EXPECT_EQ(w.variables().get("QARO_TODAY"), std::nullopt);
}

// A host whose files are in memory.
class MemoryFilesHost : public HostWrapper {
public:
    explicit MemoryFilesHost(Host& target) : HostWrapper(target) {}
    // Overriding files() makes from_host(h) map the drives onto the in-memory store instead of the
    // disk.
    std::shared_ptr<HostFiles> files() override { return memory; }
    std::shared_ptr<MemoryHostFiles> memory = std::make_shared<MemoryHostFiles>();
};

TEST_F(HostTest, TheRunsDrivesLieOnTheHostsFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows maps the machine's own drive letters, not QARO_DRIVES";
#else
    MemoryFilesHost h(test::test_host());
    ASSERT_EQ(h.memory->make_dir("/c"), doserr::kNone);
    ASSERT_EQ(h.memory->make_dir("/c/FIRMA"), doserr::kNone);
    ASSERT_EQ(h.memory->make_dir("/d"), doserr::kNone);
    h.memory->set_working_dir("/c/FIRMA");
    // Drive C is /c and D is /d. Since the working directory /c/FIRMA lies inside C, the current
    // drive is C and the current directory is FIRMA.
    h.variables().set("QARO_DRIVES", "C=/c;D=/d");
    auto drives = HostFileSystem::from_host(h);
    EXPECT_EQ(drives->current_drive(), 'C');
    EXPECT_EQ(drives->current_dir(), "FIRMA");
    ASSERT_TRUE(drives->write_atomic("PLACE.TXT", "abc"));
    ASSERT_TRUE(drives->write_atomic("D:\\X.TXT", "d"));
    HostStat st;
    ASSERT_EQ(h.memory->stat("/c/FIRMA/PLACE.TXT", st), doserr::kNone);
    EXPECT_EQ(st.size, 3u);
    EXPECT_EQ(h.memory->stat("/d/X.TXT", st), doserr::kNone);
    // Nothing of it reached the disk of the process's own host.
    EXPECT_FALSE(HostFileSystem::from_host(test::test_host())->exists("C:\\c\\FIRMA\\PLACE.TXT"));
#endif
}

TEST_F(HostTest, NothingReachesTheHostBeforeOneIsInstalled) {
    // set_host(nullptr) hands back the host that was installed. Until one is installed again, each
    // entry point throws std::logic_error.
    auto installed = set_host(nullptr);
    ASSERT_NE(installed, nullptr);
    EXPECT_THROW(host(), std::logic_error);
    EXPECT_THROW(environment(), std::logic_error);
    EXPECT_THROW(unix_now(), std::logic_error);
    // Reinstalling returns the empty slot, nullptr, and host() works again.
    EXPECT_EQ(set_host(std::move(installed)), nullptr);
    EXPECT_NO_THROW(host());
}

TEST_F(HostTest, TheClockTakesNowFromTheHost) {
    // Without QARO_TODAY, the date comes from the host clock alone.
    test::test_host().variables().unset("QARO_TODAY");
    const std::int64_t moments[] = {
        0,            // 1970-01-01 00:00 UTC
        951782400,    // 2000-02-29 00:00 UTC, a leap day
        1798675199,   // 2026-12-31 23:59:59 UTC
        4102444800,   // 2100-01-01 00:00 UTC, past 32-bit seconds
    };
    for (std::int64_t now : moments) {
        SCOPED_TRACE(now);
        test::test_host().now = now;
        // local_file_time turns the moment into a local date and seconds since midnight. The clock
        // functions must agree with it whatever the local time zone.
        const FileTime local = local_file_time(now);
        ASSERT_FALSE(local.date.empty());
        EXPECT_EQ(unix_now(), now);
        EXPECT_EQ(today().dtos(), local.date.dtos());
        EXPECT_EQ(seconds_since_midnight(), local.seconds);
        char hms[16];
        // The text is built from the seconds. For example, 45296 gives 45296/3600 = 12, 45296/60 %
        // 60 = 34 and 45296 % 60 = 56, so "12:34:56".
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", local.seconds / 3600, local.seconds / 60 % 60, local.seconds % 60);
        EXPECT_EQ(time_text(), hms);
    }
}

// QARO_TODAY fixes the run's date; the time of day stays the host's, and a date that is no date
// leaves the host's.
TEST_F(HostTest, TheRunsDateOverridesTheHostsDateOnly) {
    // The clock is fixed at noon, so the expected seconds since midnight stay the same for every
    // case.
    const std::int64_t now = 951782400 + 12 * 3600;   // 2000-02-29 noon UTC
    test::test_host().now = now;
    const FileTime local = local_file_time(now);
    // A valid eight-digit date replaces the date. A day that does not exist, a non-date and an
    // empty value all fall back to the host's local date.
    const std::pair<const char*, Date> cases[] = {
        {"20261211", Date::from_ymd(2026, 12, 11)},
        {"20240229", Date::from_ymd(2024, 2, 29)},
        {"20230229", local.date},   // no such day
        {"nonsense", local.date},
        {"", local.date},
    };
    for (const auto& [value, want] : cases) {
        SCOPED_TRACE(value);
        test::test_host().variables().set("QARO_TODAY", value);
        EXPECT_EQ(today().dtos(), want.dtos());
        EXPECT_EQ(seconds_since_midnight(), local.seconds);
    }
}

}  // namespace
}  // namespace qaro
