// The DOS path rules both hosts share (drive table, names refused), and the file system refusing
// bad names itself, before the host could take them for a device or another file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dos/dos_path.h"
#include "dos/file_system.h"
#include "host/host.h"
#include "support/sandbox.h"
#include "support/test_programs.h"

namespace qaro {
namespace {

using test::Sandbox;

TEST(DriveTableTest, ParsesDriveMaps) {
    DriveMap m = parse_drive_map("c=/srv/qaro/c/;D=/media/cdrom;bad;Q=;A=/;E=X:\\sandbox\\e\\;F=X:\\");
    DriveMap want{{'C', "/srv/qaro/c"}, {'D', "/media/cdrom"}, {'A', "/"}, {'E', "X:\\sandbox\\e"}, {'F', "X:\\"}};
    EXPECT_EQ(m, want);
}

// The same table serves POSIX ('/' and exact case) and Windows ('\' and any case).
TEST(DriveTableTest, LocatesHostPathsInTheDeepestDrive) {
    DriveTable win({{'C', "X:\\box\\c"}, {'E', "X:\\box\\c\\deep"}, {'Z', "Z:\\"}}, '\\', true);
    DriveTable posix({{'C', "/"}, {'D', "/media/cd"}}, '/', false);
    struct Case {
        const DriveTable* table;
        const char* host;
        const char* dos;   // nullptr: no drive holds it
    };
    const Case cases[] = {
        {&win, "X:\\box\\c", "C:\\"},
        {&win, "x:\\BOX\\C\\Firma\\place.dbf", "C:\\Firma\\place.dbf"},
        {&win, "X:\\box\\c\\deep\\A", "E:\\A"},
        {&win, "X:\\box\\cc\\A", nullptr},   // a longer name is not inside the drive
        {&win, "Z:\\A\\B", "Z:\\A\\B"},
        {&win, "Y:\\A", nullptr},
        {&posix, "/etc/x", "C:\\etc\\x"},
        {&posix, "/media/cd/DYSK_1", "D:\\DYSK_1"},
        {&posix, "/Media/cd/x", "C:\\Media\\cd\\x"},   // POSIX names keep their case
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto r = c.table->locate(c.host);
        if (!c.dos) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(DriveTable::dos_text(*r), c.dos);
    }
    int e = 0;
    auto r = win.resolve("Z:\\A\\..\\B\\C", e);
    ASSERT_TRUE(r);
    EXPECT_EQ(win.host_of(*r, nullptr), "Z:\\B\\C");   // no doubled separator after a root
    r = win.resolve("C:FIRMA\\X", e);
    ASSERT_TRUE(r);
    EXPECT_EQ(win.host_of(*r, nullptr), "X:\\box\\c\\FIRMA\\X");
}

TEST(DriveTableTest, NamesAndLengths) {
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"PLACE.DBF", doserr::kNone}, {"a b.txt", doserr::kNone},  {"..", doserr::kNone},
        {"CON", doserr::kInvalidName}, {"nul.txt", doserr::kInvalidName}, {"Aux", doserr::kInvalidName},
        {"PRN.X", doserr::kInvalidName}, {"COM1", doserr::kInvalidName}, {"lpt9.dat", doserr::kInvalidName},
        {"CON .TXT", doserr::kInvalidName}, {"COM0", doserr::kNone}, {"CONSOLE", doserr::kNone},
        {"LPT", doserr::kNone},       {"A<B", doserr::kInvalidName}, {"A>B", doserr::kInvalidName},
        {"A:B", doserr::kInvalidName}, {"A\"B", doserr::kInvalidName}, {"A|B", doserr::kInvalidName},
        {"A?B", doserr::kInvalidName}, {"A*B", doserr::kInvalidName}, {"A\x01" "B", doserr::kInvalidName},
        {"...", doserr::kInvalidName}, {". .", doserr::kInvalidName},
    };
    for (auto& c : cases) EXPECT_EQ(name_error(c.name), c.error) << c.name;
    EXPECT_EQ(name_error("*.DBF", true), doserr::kNone);
    EXPECT_EQ(std::string(disk_name("NAME. .")), "NAME");

    DriveTable t({{'C', "/x"}}, '/', false);
    int e = 0;
    std::string at_limit = "C:\\" + std::string(kMaxDosPath - 3, 'A');
    EXPECT_TRUE(t.resolve(at_limit, e).has_value());
    EXPECT_FALSE(t.resolve(at_limit + "A", e).has_value());
    EXPECT_EQ(e, doserr::kFilenameTooLong);
    // ".." is applied before the length is measured: what counts is the path that is reached.
    EXPECT_TRUE(t.resolve(at_limit + "\\..\\B", e).has_value());
}

// Every changing call refuses a bad name or an over-long path with a clear error and leaves
// nothing on disk: no device is opened, no other file is written.
TEST(BadNamesTest, FileSystemRefusesThemAndWritesNothing) {
    Sandbox box("C");
    box.write_host('C', "OK.TXT", "keep");
    const std::string deep = "C:\\" + std::string(200, 'D') + "\\" + std::string(60, 'N');
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"C:\\CON", doserr::kInvalidName},        {"C:\\nul.txt", doserr::kInvalidName},
        {"C:\\AUX\\X.TXT", doserr::kInvalidName},  {"C:\\COM1", doserr::kInvalidName},
        {"C:\\Lpt1.dat", doserr::kInvalidName},    {"C:\\A<B.TXT", doserr::kInvalidName},
        {"C:\\A>B.TXT", doserr::kInvalidName},     {"C:\\A:B.TXT", doserr::kInvalidName},
        {"C:\\A\"B.TXT", doserr::kInvalidName},    {"C:\\A|B.TXT", doserr::kInvalidName},
        {"C:\\A?B.TXT", doserr::kInvalidName},     {"C:\\A*B.TXT", doserr::kInvalidName},
        {"C:\\...", doserr::kInvalidName},         {deep, doserr::kFilenameTooLong},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs().create(c.path), nullptr);
        EXPECT_EQ(fs().last_error(), c.error);
        EXPECT_FALSE(fs().make_dir(c.path));
        EXPECT_EQ(fs().last_error(), c.error);
        EXPECT_FALSE(fs().write_atomic(c.path, "data"));
        EXPECT_FALSE(fs().copy_file("C:\\OK.TXT", c.path, true));
        EXPECT_FALSE(fs().rename("C:\\OK.TXT", c.path));
        EXPECT_FALSE(fs().exists(c.path));
        EXPECT_EQ(fs().open(c.path, OpenMode::Read), nullptr);
    }
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(box.host('C')))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"OK.TXT"});
    EXPECT_EQ(box.read_host('C', "OK.TXT"), "keep");

    // The longest path allowed works on every host (on Windows beyond MAX_PATH of the host path).
    std::string dir = "C:\\" + std::string(200, 'D');
    std::string file = dir + "\\" + std::string(kMaxDosPath - dir.size() - 1, 'F');
    ASSERT_EQ(file.size(), kMaxDosPath);
    ASSERT_TRUE(fs().make_dir(dir));
    ASSERT_TRUE(fs().write_atomic(file, "long"));
    std::string back;
    ASSERT_TRUE(fs().read_all(file, back));
    EXPECT_EQ(back, "long");
    EXPECT_EQ(fs().list(dir + "\\*.*").size(), 1u);
    EXPECT_TRUE(fs().remove_file(file));
    EXPECT_TRUE(fs().remove_dir(dir));
}

// A name given with trailing dots or blanks is the name without them, on every host.
TEST(BadNamesTest, TrailingDotsAndBlanksAreDropped) {
    Sandbox box("C");
    ASSERT_TRUE(fs().write_atomic("C:\\NAME.", "x"));
    EXPECT_TRUE(fs().is_file("C:\\NAME"));
    EXPECT_TRUE(fs().is_file("C:\\NAME  "));
    EXPECT_EQ(box.read_host('C', "NAME"), "x");
}

// Another program holding a table locked shuts our opens out until it lets go.
TEST(LockTest, ExclusiveLockHeldByAnotherProcess) {
    Sandbox box("C");
    box.write_host('C', "P.DBF", "data");
    std::string ready = box.host('C', "ready"), release = box.host('C', "release");
    int rc = -1;
    std::thread holder([&] {
        rc = host().run_command("\"" + test::program("qaro_hold_lock") + "\" \"" + box.host('C') + "\" C:\\P.DBF \"" +
                               ready + "\" \"" + release + "\"");
    });
    for (int i = 0; i < 400 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool held = std::filesystem::exists(ready);
    auto f = fs().open("C:\\P.DBF", OpenMode::ReadWrite);
    ASSERT_TRUE(f);
    if (held) {
        EXPECT_FALSE(f->lock(LockMode::Shared));
        EXPECT_EQ(f->last_error(), doserr::kSharingViolation);
        EXPECT_FALSE(f->lock(LockMode::Exclusive));
    }
    std::ofstream(release) << "go";
    holder.join();
    ASSERT_TRUE(held) << "the second program did not take its lock (exit code " << rc << ")";
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(f->lock(LockMode::Exclusive));   // released with the other process
    char buf[4];
    EXPECT_TRUE(f->read_at(0, buf, 4));          // the lock does not bar our own reads
}

}  // namespace
}  // namespace qaro
