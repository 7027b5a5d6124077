#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "values/wildcard.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

using test::Sandbox;
using test::SandboxHost;

// Every case below holds on the real disk and on the in-memory host alike.
class FileSystemContract : public ::testing::TestWithParam<SandboxHost> {};

std::string host_name(const ::testing::TestParamInfo<SandboxHost>& info) { return test::sandbox_host_name(info.param); }

// The sandbox stands in C:\FIRMA; drive D: has its own current directory (root).
class PathTest : public FileSystemContract {
protected:
    PathTest() : box_("CD", "FIRMA", GetParam()) {
        box_.write_host('C', "FIRMA/PLACE.DBF", "x");
        box_.write_host('C', "Exe/Mast.exe", "y");
        box_.write_host('D', "dysk_1", "CD");
    }
    Sandbox box_;
};

TEST_P(PathTest, ResolvesDosPathsToHostPaths) {
    struct Case {
        const char* dos;
        const char* host_rel;   // below the sandbox root; nullptr: must not resolve
        const char* full;
    };
    const Case cases[] = {
        {"C:\\FIRMA\\PLACE.DBF", "C/FIRMA/PLACE.DBF", "C:\\FIRMA\\PLACE.DBF"},
        {"c:\\firma\\place.dbf", "C/FIRMA/PLACE.DBF", "C:\\firma\\place.dbf"},    // case-insensitive look-up
        {"PLACE.DBF", "C/FIRMA/PLACE.DBF", "C:\\FIRMA\\PLACE.DBF"},              // relative to C:\FIRMA
        {"C:PLACE.DBF", "C/FIRMA/PLACE.DBF", "C:\\FIRMA\\PLACE.DBF"},            // drive-relative
        {"\\EXE\\MAST.EXE", "C/Exe/Mast.exe", "C:\\EXE\\MAST.EXE"},              // root of current drive
        {"..\\exe\\mast.exe", "C/Exe/Mast.exe", "C:\\exe\\mast.exe"},
        {"D:DYSK_1", "D/dysk_1", "D:\\DYSK_1"},                                    // D: stands at its root
        {"D:\\NOWY\\Plik.Txt", "D/NOWY/Plik.Txt", "D:\\NOWY\\Plik.Txt"},           // new names keep their case
        {"C:\\..\\..\\FIRMA", "C/FIRMA", "C:\\FIRMA"},                             // never above the root
        {"Q:\\X.DBF", nullptr, nullptr},                                          // unmapped drive
        {"\\\\SERVER\\SHARE\\X", nullptr, nullptr},                               // UNC name
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.dos);
        auto h = fs().host_path(c.dos);
        if (!c.host_rel) {
            EXPECT_FALSE(h.has_value());
            EXPECT_NE(fs().last_error(), 0);
            continue;
        }
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(*h, box_.host(c.host_rel[0], c.host_rel + 2));
        EXPECT_EQ(fs().full_path(c.dos), c.full);
    }
}

TEST_P(PathTest, UnmappedDriveIsAnErrorNotAWriteElsewhere) {
    EXPECT_EQ(fs().create("Q:\\X.DBF"), nullptr);
    EXPECT_EQ(fs().last_error(), doserr::kInvalidDrive);
    EXPECT_FALSE(fs().make_dir("Q:\\NEW"));
    EXPECT_FALSE(fs().write_atomic("Q:\\X.XPF", "abc"));
    EXPECT_FALSE(fs().drive_available('Q'));
    EXPECT_FALSE(fs().set_current_drive('Q'));
    EXPECT_EQ(fs().current_drive(), 'C');
}

TEST_P(PathTest, EachDriveKeepsItsCurrentDirectory) {
    EXPECT_EQ(fs().current_drive(), 'C');
    EXPECT_EQ(fs().current_dir(), "FIRMA");
    ASSERT_TRUE(fs().make_dir("D:\\INST"));
    ASSERT_TRUE(fs().change_dir("D:\\inst"));
    EXPECT_EQ(fs().current_dir('D'), "INST");   // letter case as on disk
    EXPECT_EQ(fs().current_drive(), 'C');       // changing D's directory does not change drive
    ASSERT_TRUE(fs().set_current_drive('d'));
    EXPECT_EQ(fs().full_path("X.TXT"), "D:\\INST\\X.TXT");
    EXPECT_EQ(fs().full_path("C:X.TXT"), "C:\\FIRMA\\X.TXT");
    EXPECT_FALSE(fs().change_dir("D:\\MISSING"));
    EXPECT_EQ(fs().last_error(), doserr::kPathNotFound);
}

TEST(WildcardTest, MatchesLikeDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "PLACE.DBF", true},   {"*.*", "README", true},        {"*.*", ".", true},
        {"*.CDX", "place.cdx", true}, {"*.CDX", "PLACE.CDXX", false}, {"*.cdx", "CDX", false},
        {"*.MEM", "konfig.Mem", true}, {"A?C.*", "ABC.TXT", true},    {"A?C.*", "AC.TXT", false},
        {"*", "ANY.THING", true},     {"*.", "NOEXT", true},          {"*.", "HAS.EXT", false},
        {"PIK*", "pikheader", true},  {"ZSX_*", "zsx_1", true},       {"ZSX_*", "ZSX1", false},
        {"inst_*", "INST_A", true},   {"symbol_*", "SYMBOL_", true},  {"DYSK_?", "DYSK_12", false},
    };
    for (auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

using ListingTest = FileSystemContract;

TEST_P(ListingTest, FiltersByAttributesAndShowsDotEntries) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "SYS/plain.txt", "1");
    box.write_host('C', "SYS/hidden.txt", "22");
    box.write_host('C', "SYS/system.txt", "333");
    box.write_host('C', "SYS/ro.txt", "4444");
    box.write_host('C', "SYS/SUB/deep.txt", "5");
    ASSERT_TRUE(fs().set_attributes("C:\\SYS\\HIDDEN.TXT", attr::kHidden));
    ASSERT_TRUE(fs().set_attributes("C:\\SYS\\SYSTEM.TXT", attr::kSystem | attr::kArchive));
    ASSERT_TRUE(fs().set_attributes("C:\\SYS\\RO.TXT", attr::kReadOnly));
    // Windows marks every new file for archiving; here only the bits set above count. Where the
    // host keeps the archive bit of every file whatever it is told (wine), it is left out below.
    ASSERT_TRUE(fs().set_attributes("C:\\SYS\\PLAIN.TXT", 0));
    const bool sticky_archive = (fs().stat("C:\\SYS\\PLAIN.TXT")->attributes & attr::kArchive) != 0;
    auto without_archive = [&](std::string s) {
        if (sticky_archive) std::erase(s, 'A');
        return s;
    };

    auto names = [](const std::vector<DirEntry>& v) {
        std::string s;
        for (auto& e : v) s += e.name + "[" + attr::to_letters(e.attributes) + "] ";
        return s;
    };
    struct Case {
        const char* pattern;
        unsigned include;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\SYS\\*.*", 0, "plain.txt[] ro.txt[R] "},
        {"C:\\SYS\\*.*", attr::kHidden, "hidden.txt[H] plain.txt[] ro.txt[R] "},
        {"C:\\SYS\\*.*", attr::kHidden | attr::kSystem | attr::kDirectory,
         ".[D] ..[D] hidden.txt[H] plain.txt[] ro.txt[R] SUB[D] system.txt[SA] "},
        {"C:\\SYS\\*.TXT", attr::kSystem, "plain.txt[] ro.txt[R] system.txt[SA] "},
        {"C:\\*.*", attr::kDirectory, "SYS[D] "},   // the root has no dot entries
        {"C:\\SYS\\NONE*.*", attr::kDirectory, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(without_archive(names(fs().list(c.pattern, c.include))), without_archive(c.expected)) << c.pattern;

    auto e = fs().stat("c:\\sys\\RO.TXT");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size, 4u);
    EXPECT_EQ(e->name, "ro.txt");
}

using ReadOnlyTest = FileSystemContract;

TEST_P(ReadOnlyTest, ReadOnlyFileCannotBeChangedUntilCleared) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "RO.DBF", "keep");
    box.write_host('C', "NEW.DBF", "new");
    ASSERT_TRUE(fs().set_attributes("C:\\RO.DBF", attr::kReadOnly));

    EXPECT_FALSE(fs().remove_file("C:\\RO.DBF"));
    EXPECT_EQ(fs().last_error(), doserr::kAccessDenied);
    EXPECT_EQ(fs().create("C:\\RO.DBF"), nullptr);
    EXPECT_EQ(fs().open("C:\\RO.DBF", OpenMode::ReadWrite), nullptr);
    EXPECT_FALSE(fs().copy_file("C:\\NEW.DBF", "C:\\RO.DBF", true));
    EXPECT_FALSE(fs().replace("C:\\NEW.DBF", "C:\\RO.DBF"));
    EXPECT_FALSE(fs().write_atomic("C:\\RO.DBF", "over"));
    EXPECT_EQ(box.read_host('C', "RO.DBF"), "keep");
    EXPECT_NE(fs().open("C:\\RO.DBF", OpenMode::Read), nullptr);

    // Attributes live on disk: a second file-system object (as another process would) sees them.
    auto other = box.view();
    EXPECT_EQ(other->stat("C:\\RO.DBF")->attributes & attr::kReadOnly, attr::kReadOnly);

    ASSERT_TRUE(fs().set_attributes("C:\\RO.DBF", attr::kArchive));
    EXPECT_TRUE(fs().write_atomic("C:\\RO.DBF", "over"));
    EXPECT_EQ(box.read_host('C', "RO.DBF"), "over");
    EXPECT_TRUE(fs().remove_file("C:\\RO.DBF"));
}

using FileTest = FileSystemContract;

TEST_P(FileTest, LocksConflictLikeShareModes) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "T.DBF", "data");
    auto a = fs().open("C:\\T.DBF", OpenMode::ReadWrite);
    auto b = fs().open("C:\\T.DBF", OpenMode::ReadWrite);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->lock(LockMode::Exclusive));
    EXPECT_FALSE(b->lock(LockMode::Shared));
    EXPECT_EQ(b->last_error(), doserr::kSharingViolation);
    a->close();
    EXPECT_TRUE(b->lock(LockMode::Shared));
    auto c = fs().open("C:\\T.DBF", OpenMode::Read);
    EXPECT_TRUE(c->lock(LockMode::Shared));
    EXPECT_FALSE(fs().open("C:\\T.DBF", OpenMode::ReadWrite)->lock(LockMode::Exclusive));
}

TEST_P(FileTest, TimesCopiesAndRenames) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "A.TXT", "alpha");
    FileTime t{Date::from_ymd(2003, 7, 14), 13 * 3600 + 5 * 60 + 9};
    ASSERT_TRUE(fs().set_file_time("C:\\A.TXT", t));
    auto st = fs().stat("C:\\A.TXT");
    EXPECT_EQ(st->time.date, t.date);
    EXPECT_EQ(st->time.hms(), "13:05:09");

    ASSERT_TRUE(fs().copy_file("C:\\A.TXT", "C:\\B.TXT", false));
    EXPECT_EQ(box.read_host('C', "B.TXT"), "alpha");
    EXPECT_EQ(fs().stat("C:\\B.TXT")->time.date, t.date);   // the copy keeps date and time
    EXPECT_FALSE(fs().copy_file("C:\\A.TXT", "C:\\B.TXT", false));
    EXPECT_EQ(fs().last_error(), doserr::kFileExists);
    EXPECT_FALSE(fs().copy_file("C:\\MISSING", "C:\\C.TXT", true));
    EXPECT_EQ(fs().last_error(), doserr::kFileNotFound);
    EXPECT_FALSE(fs().copy_file("C:\\A.TXT", "C:\\NODIR\\C.TXT", true));
    EXPECT_FALSE(fs().exists("C:\\NODIR"));

    EXPECT_FALSE(fs().rename("C:\\A.TXT", "C:\\B.TXT"));   // target exists
    EXPECT_TRUE(fs().rename("C:\\A.TXT", "C:\\a.txt"));    // a change of letter case only
    EXPECT_TRUE(box.host_exists('C', "a.txt"));
    // Where host names keep their case apart, the old spelling is gone (Windows finds it still).
    if (box.memory() || Sandbox::kSep == '/') {
        EXPECT_FALSE(box.host_exists('C', "A.TXT"));
    }
    // No temporary files are left behind by copies and atomic writes.
    EXPECT_TRUE(fs().list("C:\\~Q*.TMP").empty());
}

// What a copy refuses, and what the copy it makes carries over from its source.
TEST_P(FileTest, CopyRefusesWhatItMustAndKeepsTheSourcesMarks) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "SRC.TXT", "source");
    box.write_host('C', "OLD.TXT", "old");
    box.write_host('C', "RO.TXT", "read-only");
    box.write_host('C', "DIR/x", "");
    ASSERT_TRUE(fs().set_attributes("C:\\RO.TXT", attr::kReadOnly));
    struct Case {
        const char* from;
        const char* to;
        bool overwrite;
        int error;   // doserr::kNone: the copy is made
        const char* left_in_to;
    };
    const Case cases[] = {
        {"C:\\SRC.TXT", "C:\\OLD.TXT", false, doserr::kFileExists, "old"},
        {"C:\\SRC.TXT", "C:\\RO.TXT", true, doserr::kAccessDenied, "read-only"},
        {"C:\\SRC.TXT", "C:\\src.txt", true, doserr::kAccessDenied, "source"},   // the same file
        {"C:\\DIR", "C:\\NEW.TXT", true, doserr::kAccessDenied, nullptr},          // a directory
        {"C:\\SRC.TXT", "C:\\OLD.TXT", true, doserr::kNone, "source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(fs().copy_file(c.from, c.to, c.overwrite), c.error == doserr::kNone);
        if (c.error != doserr::kNone) {
            EXPECT_EQ(fs().last_error(), c.error);
        }
        std::string bytes;
        if (c.left_in_to) {
            EXPECT_TRUE(fs().read_all(c.to, bytes));
            EXPECT_EQ(bytes, c.left_in_to);
        } else {
            EXPECT_FALSE(fs().exists(c.to));
        }
    }

    // Hidden and system stay, read-only does not, and the copy is marked for archiving.
    ASSERT_TRUE(fs().set_attributes("C:\\SRC.TXT", attr::kHidden | attr::kSystem | attr::kReadOnly));
    ASSERT_TRUE(fs().copy_file("C:\\SRC.TXT", "C:\\COPY.TXT", false));
    EXPECT_EQ(attr::to_letters(fs().stat("C:\\COPY.TXT")->attributes), "HSA");
    EXPECT_TRUE(fs().list("C:\\~Q*.TMP", attr::kHidden | attr::kSystem).empty());
}

}  // namespace
}  // namespace qaro

namespace qaro {
namespace {

// A link is listed and reported as a link, never entered, and removing it removes the link alone.
using LinkListingTest = FileSystemContract;

TEST_P(LinkListingTest, LinksAreListedAsLinksAndRemovedThemselves) {
    Sandbox box("C", "", GetParam());
    box.write_host('C', "OUT/KEEP.DBF", "outside");
    box.write_host('C', "SYS/plain.txt", "1");
    if (!box.make_link('C', "SYS/DIRLINK", box.host('C', "OUT"))) GTEST_SKIP() << "links cannot be made here";
    ASSERT_TRUE(box.make_link('C', "SYS/filelink.dbf", box.host('C', "OUT/KEEP.DBF")));
    ASSERT_TRUE(box.make_link('C', "SYS/dangling.dbf", box.host('C', "OUT/GONE.DBF")));

    std::map<std::string, std::pair<bool, bool>> seen;   // name -> link, directory
    for (auto& e : fs().list("C:\\SYS\\*.*", attr::kDirectory | attr::kHidden | attr::kSystem))
        seen[e.name] = {e.link, (e.attributes & attr::kDirectory) != 0};
    EXPECT_EQ(seen["DIRLINK"], std::make_pair(true, true));
    EXPECT_EQ(seen["filelink.dbf"], std::make_pair(true, false));
    EXPECT_EQ(seen["dangling.dbf"].first, true);
    EXPECT_EQ(seen["plain.txt"], std::make_pair(false, false));
    for (const char* name : {"DIRLINK", "filelink.dbf", "dangling.dbf"}) {
        auto st = fs().stat(std::string("C:\\SYS\\") + name);
        ASSERT_TRUE(st) << name;
        EXPECT_TRUE(st->link) << name;
        EXPECT_TRUE(fs().remove_file(std::string("C:\\SYS\\") + name)) << name;
    }
    EXPECT_FALSE(fs().stat("C:\\SYS\\plain.txt")->link);
    EXPECT_EQ(box.read_host('C', "OUT/KEEP.DBF"), "outside");
    EXPECT_EQ(fs().list("C:\\SYS\\*.*").size(), 1u);
}

// The change stamp moves with every write and stays while the file is only read.
TEST_P(LinkListingTest, ChangeStampMovesWithWrites) {
    Sandbox box("C", "", GetParam());
    ASSERT_TRUE(fs().write_atomic("C:\\X.DBF", "one"));
    const auto first = fs().stat("C:\\X.DBF")->changed;
    EXPECT_NE(first, 0);
    std::string text;
    ASSERT_TRUE(fs().read_all("C:\\X.DBF", text));
    EXPECT_EQ(fs().stat("C:\\X.DBF")->changed, first);
    EXPECT_EQ(fs().list("C:\\X.DBF").at(0).changed, first);
    // Hosts stamp writes with a clock of a few milliseconds' grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto f = fs().open("C:\\X.DBF", OpenMode::ReadWrite);
    ASSERT_TRUE(f && f->write_at(0, "t", 1) && f->close());
    EXPECT_NE(fs().stat("C:\\X.DBF")->changed, first);
}

const auto kHosts = ::testing::Values(SandboxHost::Real, SandboxHost::Memory);
INSTANTIATE_TEST_SUITE_P(Hosts, PathTest, kHosts, host_name);
INSTANTIATE_TEST_SUITE_P(Hosts, ListingTest, kHosts, host_name);
INSTANTIATE_TEST_SUITE_P(Hosts, ReadOnlyTest, kHosts, host_name);
INSTANTIATE_TEST_SUITE_P(Hosts, FileTest, kHosts, host_name);
INSTANTIATE_TEST_SUITE_P(Hosts, LinkListingTest, kHosts, host_name);

}  // namespace
}  // namespace qaro

namespace qaro {
namespace {

// A full disk fails the write that does not fit, and the file it was to replace stays whole; the
// free space of a path yet to be made is that of its nearest existing parent.
TEST(FullDiskTest, AWriteThatDoesNotFitLeavesTheOldFile) {
    test::Sandbox box("C", "", test::SandboxHost::Memory);
    ASSERT_TRUE(fs().write_atomic("C:\\T.DBF", "old"));
    box.memory()->set_free_space(10);
    EXPECT_EQ(fs().free_space("C:\\NEW\\SUB\\X.DBF"), std::optional<std::uint64_t>(10));

    EXPECT_FALSE(fs().write_atomic("C:\\T.DBF", std::string(20, 'n')));
    EXPECT_EQ(fs().last_error(), doserr::kDiskFull);
    EXPECT_EQ(box.read_host('C', "T.DBF"), "old");
    EXPECT_TRUE(fs().list("C:\\~Q*.TMP").empty());
    EXPECT_EQ(fs().free_space("C:\\"), std::optional<std::uint64_t>(10));   // the failed write's bytes are free again
    ASSERT_TRUE(fs().copy_file("C:\\T.DBF", "C:\\COPY.DBF", false));
    EXPECT_EQ(fs().free_space("C:\\"), std::optional<std::uint64_t>(7));

    box.memory()->set_free_space(std::nullopt);
    EXPECT_TRUE(fs().write_atomic("C:\\T.DBF", std::string(20, 'n')));
}

}  // namespace
}  // namespace qaro
