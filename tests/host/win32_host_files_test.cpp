// The Win32 host primitives on real files in a temporary directory: open modes and their
// refusals, reads and writes at offsets, locks between two opens, stat and the one-pass listing
// agreeing with it, attributes and times, renames that replace, removal, long and non-ASCII
// names, and the system's fast copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/win32/win32_host_files.h"
#include "host/win32/win32_text.h"
#include "support/temp_dir.h"

namespace qaro {
namespace {

// Each test gets a fresh temporary directory and its own Win32HostFiles. The helpers write, read
// and list files through host_ itself.
class Win32HostFilesTest : public ::testing::Test {
protected:
    // Host path of `rel` ('/' written for '\') in the temporary directory.
    std::string at(std::string rel) const {
        std::replace(rel.begin(), rel.end(), '/', '\\');
        // at("") is the directory itself; "A/B" becomes dir\A\B.
        return dir_.str() + (rel.empty() ? "" : "\\" + rel);
    }
    void write(const std::string& rel, const std::string& bytes) {
        std::unique_ptr<HostFile> f;
        // ASSERT in this void helper ends only the helper; the test goes on after a failed write.
        ASSERT_EQ(host_.open(at(rel), HostOpen::CreateTruncate, f), doserr::kNone) << rel;
        ASSERT_EQ(f->write_at(0, bytes.data(), bytes.size()), doserr::kNone) << rel;
        ASSERT_EQ(f->close(), doserr::kNone);
    }
    std::string read(const std::string& rel) {
        std::unique_ptr<HostFile> f;
        // A missing file reads as "<missing>", which gives a readable mismatch instead of an error
        // code.
        if (host_.open(at(rel), HostOpen::Read, f) != doserr::kNone) return "<missing>";
        std::uint64_t n = 0;
        EXPECT_EQ(f->size(n), doserr::kNone);
        std::string bytes(n, '\0');
        std::size_t got = 0;
        EXPECT_EQ(f->read_at(0, bytes.data(), bytes.size(), got), doserr::kNone);
        // The buffer is cut to what read_at actually returned.
        bytes.resize(got);
        return bytes;
    }
    std::vector<std::string> names(const std::string& rel) {
        std::vector<std::string> out;
        EXPECT_EQ(host_.list(at(rel), out), doserr::kNone);
        // Sorted, so comparisons do not depend on the order the host lists names in.
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TempDir dir_{"qaro-win32"};
    Win32HostFiles host_;
};

TEST_F(Win32HostFilesTest, OpenModesAndTheirRefusals) {
    write("OLD.DBF", "old data");
    write("RO.DBF", "read only");
    ASSERT_EQ(host_.set_attributes(at("RO.DBF"), attr::kReadOnly), doserr::kNone);
    ASSERT_EQ(host_.make_dir(at("SUB")), doserr::kNone);
    // content_after is read after each open to show that a refused open, such as CreateNew on an
    // existing file, leaves the data alone. A successful CreateNew leaves an empty file.
    struct Case {
        const char* name;
        HostOpen mode;
        int error;
        const char* content_after;   // nullptr: the file is not looked at
    } cases[] = {
        {"OLD.DBF", HostOpen::Read, doserr::kNone, "old data"},
        {"OLD.DBF", HostOpen::ReadWrite, doserr::kNone, "old data"},
        {"old.dbf", HostOpen::Read, doserr::kNone, "old data"},   // the system's names have no case
        {"OLD.DBF", HostOpen::CreateNew, doserr::kFileExists, "old data"},
        {"MISSING.DBF", HostOpen::Read, doserr::kFileNotFound, nullptr},
        {"MISSING.DBF", HostOpen::ReadWrite, doserr::kFileNotFound, nullptr},
        {"NODIR/NEW.DBF", HostOpen::CreateNew, doserr::kPathNotFound, nullptr},
        {"NODIR/NEW.DBF", HostOpen::CreateTruncate, doserr::kPathNotFound, nullptr},
        {"NEW.DBF", HostOpen::CreateNew, doserr::kNone, ""},
        // Writing a read-only file is the DOS layer's to refuse (a privileged user may).
        {"RO.DBF", HostOpen::Read, doserr::kNone, "read only"},
        {"SUB", HostOpen::Read, doserr::kAccessDenied, nullptr},
        {"SUB", HostOpen::CreateTruncate, doserr::kAccessDenied, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostFile> f;
        EXPECT_EQ(host_.open(at(c.name), c.mode, f), c.error);
        // The handle is set exactly when the error is kNone.
        EXPECT_EQ(f != nullptr, c.error == doserr::kNone);
        // The handle is closed before read() opens the file again.
        f.reset();
        if (c.content_after) {
            EXPECT_EQ(read(c.name), c.content_after);
        }
    }
}

TEST_F(Win32HostFilesTest, CreateTruncateEmptiesAFileAndKeepsItsAttributes) {
    write("HIDDEN.MEM", "0123456789");
    ASSERT_EQ(host_.set_attributes(at("HIDDEN.MEM"), attr::kHidden | attr::kArchive), doserr::kNone);
    std::unique_ptr<HostFile> f;
    ASSERT_EQ(host_.open(at("HIDDEN.MEM"), HostOpen::CreateTruncate, f), doserr::kNone);
    // n starts at 99, so a result of 0 proves that size wrote it.
    std::uint64_t n = 99;
    ASSERT_EQ(f->size(n), doserr::kNone);
    // The file's ten bytes are gone, yet stat below still shows the hidden and archive bits set
    // before the truncating open.
    EXPECT_EQ(n, 0u);
    f.reset();
    HostStat st;
    ASSERT_EQ(host_.stat(at("HIDDEN.MEM"), st), doserr::kNone);
    EXPECT_EQ(st.attributes, attr::kHidden | attr::kArchive);
}

TEST_F(Win32HostFilesTest, ReadsAndWritesAtOffsets) {
    std::unique_ptr<HostFile> f;
    ASSERT_EQ(host_.open(at("T.DBF"), HostOpen::CreateNew, f), doserr::kNone);
    ASSERT_EQ(f->write_at(0, "abcdef", 6), doserr::kNone);
    // Overwriting the middle turns "abcdef" into "abXYef".
    ASSERT_EQ(f->write_at(2, "XY", 2), doserr::kNone);
    // Past the end: the gap reads as zero bytes.
    ASSERT_EQ(f->write_at(8, "Z", 1), doserr::kNone);
    std::uint64_t n = 0;
    ASSERT_EQ(f->size(n), doserr::kNone);
    // A write at offset 8 into a 6-byte file leaves zeros at 6 and 7, so the size becomes 9.
    EXPECT_EQ(n, 9u);
    char buf[16];
    std::size_t got = 0;
    ASSERT_EQ(f->read_at(1, buf, 4, got), doserr::kNone);
    // Four bytes read from offset 1 of "abXYef" give "bXYe".
    EXPECT_EQ(std::string(buf, got), "bXYe");
    // Sixteen bytes are asked for from offset 6, but only the last 3 remain.
    ASSERT_EQ(f->read_at(6, buf, sizeof buf, got), doserr::kNone);   // short only at the end
    EXPECT_EQ(std::string(buf, got), std::string("\0\0Z", 3));
    // Reading past the end is not an error; it returns no bytes.
    ASSERT_EQ(f->read_at(100, buf, sizeof buf, got), doserr::kNone);
    EXPECT_EQ(got, 0u);
    // Truncating to 3 leaves "abX", which read() confirms after the close.
    ASSERT_EQ(f->truncate(3), doserr::kNone);
    ASSERT_EQ(f->flush(), doserr::kNone);
    ASSERT_EQ(f->close(), doserr::kNone);
    EXPECT_EQ(f->close(), doserr::kNone);   // twice is harmless
    EXPECT_EQ(read("T.DBF"), "abX");

    // A file opened for reading flushes (nothing) and refuses writes.
    ASSERT_EQ(host_.open(at("T.DBF"), HostOpen::Read, f), doserr::kNone);
    EXPECT_EQ(f->flush(), doserr::kNone);
    EXPECT_NE(f->write_at(0, "q", 1), doserr::kNone);
    f.reset();
    EXPECT_EQ(read("T.DBF"), "abX");
}

TEST_F(Win32HostFilesTest, LocksConflictBetweenTwoOpensWithoutBarringTheData) {
    write("LOCK.DBF", "data");
    struct Case {
        LockMode first, second;
        int error;
    } cases[] = {
        {LockMode::Shared, LockMode::Shared, doserr::kNone},
        {LockMode::Shared, LockMode::Exclusive, doserr::kSharingViolation},
        {LockMode::Exclusive, LockMode::Shared, doserr::kSharingViolation},
        {LockMode::Exclusive, LockMode::Exclusive, doserr::kSharingViolation},
    };
    for (const auto& c : cases) {
        // The trace label combines both modes into one number so each pair is told apart.
        SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
        std::unique_ptr<HostFile> a, b;
        ASSERT_EQ(host_.open(at("LOCK.DBF"), HostOpen::ReadWrite, a), doserr::kNone);
        ASSERT_EQ(host_.open(at("LOCK.DBF"), HostOpen::ReadWrite, b), doserr::kNone);
        ASSERT_EQ(a->lock(c.first), doserr::kNone);
        // Only shared with shared can be held together; any exclusive lock on either side refuses
        // the other with kSharingViolation.
        EXPECT_EQ(b->lock(c.second), c.error);
        // The other open still reads and writes the data under the lock.
        char buf[4];
        std::size_t got = 0;
        EXPECT_EQ(b->read_at(0, buf, 4, got), doserr::kNone);
        EXPECT_EQ(got, 4u);
        // The lock does not bar I/O through the other handle: the read and write succeed whether
        // or not b's lock was refused.
        EXPECT_EQ(b->write_at(0, "d", 1), doserr::kNone);
        // Closing releases the lock.
        ASSERT_EQ(a->close(), doserr::kNone);
        // Once a is closed, b can take an exclusive lock. In the shared/shared case, this replaces
        // the shared lock b already held.
        EXPECT_EQ(b->lock(LockMode::Exclusive), doserr::kNone);
    }
    // A second lock through one handle replaces the first.
    std::unique_ptr<HostFile> a, b;
    ASSERT_EQ(host_.open(at("LOCK.DBF"), HostOpen::ReadWrite, a), doserr::kNone);
    ASSERT_EQ(host_.open(at("LOCK.DBF"), HostOpen::Read, b), doserr::kNone);
    ASSERT_EQ(a->lock(LockMode::Exclusive), doserr::kNone);
    ASSERT_EQ(a->lock(LockMode::Shared), doserr::kNone);
    // a's exclusive lock was replaced by a shared one, so b's shared lock is allowed.
    EXPECT_EQ(b->lock(LockMode::Shared), doserr::kNone);
}

TEST_F(Win32HostFilesTest, StatTellsKindSizeTimeAttributesAndIdentity) {
    write("A.DBF", "12345");
    write("B.DBF", "12345");
    ASSERT_EQ(host_.make_dir(at("DIR")), doserr::kNone);
    ASSERT_EQ(host_.set_time(at("A.DBF"), 1700000000, 123456700), doserr::kNone);
    HostStat a, b, d, upper;
    ASSERT_EQ(host_.stat(at("A.DBF"), a), doserr::kNone);
    ASSERT_EQ(host_.stat(at("B.DBF"), b), doserr::kNone);
    ASSERT_EQ(host_.stat(at("DIR"), d), doserr::kNone);
    ASSERT_EQ(host_.stat(at("a.dbf"), upper), doserr::kNone);
    EXPECT_EQ(a.kind, HostKind::File);
    EXPECT_FALSE(a.link);
    EXPECT_EQ(a.size, 5u);
    EXPECT_EQ(a.unix_seconds, 1700000000);
    EXPECT_EQ(a.nanoseconds, 123456700u);
    // The stamp counts 100-nanosecond ticks. 1700000000 s give 17000000000000000 ticks, 123456700
    // ns give 1234567 ticks, and the constant shifts the count to the host's tick epoch.
    EXPECT_EQ(a.stamp, (1700000000LL * 10000000LL) + 1234567 + 116444736000000000LL);
    EXPECT_EQ(d.kind, HostKind::Dir);
    EXPECT_EQ(d.size, 0u);
    // One file under two spellings is one file; two files are two.
    EXPECT_EQ(std::make_pair(upper.device, upper.file), std::make_pair(a.device, a.file));
    EXPECT_NE(std::make_pair(b.device, b.file), std::make_pair(a.device, a.file));
    // A hard link is the same file too.
    ASSERT_TRUE(::CreateHardLinkW((dir_.path() / "HARD.DBF").wstring().c_str(), (dir_.path() / "A.DBF").wstring().c_str(),
                                  nullptr));
    HostStat hard;
    ASSERT_EQ(host_.stat(at("HARD.DBF"), hard), doserr::kNone);
    // A hard link shares the pair with the file it links to.
    EXPECT_EQ(std::make_pair(hard.device, hard.file), std::make_pair(a.device, a.file));

    HostStat none;
    EXPECT_EQ(host_.stat(at("MISSING.DBF"), none), doserr::kFileNotFound);
    // A missing file is kFileNotFound, but a missing directory on the way is kPathNotFound.
    EXPECT_EQ(host_.stat(at("NODIR/X.DBF"), none), doserr::kPathNotFound);
}

TEST_F(Win32HostFilesTest, TimesBeforeAndAfter1970KeepTheirTenthsOfMicroseconds) {
    write("T.DBF", "x");
    struct Case {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
    } cases[] = {{0, 0}, {946684799, 999999900}, {-86400, 500}, {-1, 100}, {4102444800, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_EQ(host_.set_time(at("T.DBF"), c.seconds, c.nanoseconds), doserr::kNone);
        HostStat st;
        ASSERT_EQ(host_.stat(at("T.DBF"), st), doserr::kNone);
        EXPECT_EQ(st.unix_seconds, c.seconds);
        EXPECT_EQ(st.nanoseconds, c.nanoseconds / 100 * 100);
    }
    EXPECT_EQ(host_.set_time(at("MISSING.DBF"), 0, 0), doserr::kFileNotFound);
}

TEST_F(Win32HostFilesTest, AttributesAreTheFilesOwnBits) {
    write("F.DBF", "x");
    // Where the host keeps the archive bit of every file whatever it is told (wine), that bit is
    // left out of the comparison.
    ASSERT_EQ(host_.set_attributes(at("F.DBF"), 0), doserr::kNone);
    HostStat plain;
    ASSERT_EQ(host_.stat(at("F.DBF"), plain), doserr::kNone);
    // sticky records whether the host keeps the archive bit even after being told 0. Every later
    // expectation adds that bit back.
    const unsigned sticky = plain.attributes & attr::kArchive;
    for (unsigned bits : {0u, attr::kReadOnly, attr::kHidden, attr::kSystem, attr::kArchive,
                          attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive}) {
        SCOPED_TRACE(bits);
        // Other bits (directory, volume) are ignored.
        ASSERT_EQ(host_.set_attributes(at("F.DBF"), bits | attr::kDirectory | attr::kVolume), doserr::kNone);
        HostStat st;
        ASSERT_EQ(host_.stat(at("F.DBF"), st), doserr::kNone);
        EXPECT_EQ(st.attributes, bits | sticky);
        EXPECT_EQ(st.kind, HostKind::File);
    }
    EXPECT_EQ(host_.set_attributes(at("MISSING.DBF"), 0), doserr::kFileNotFound);
}

TEST_F(Win32HostFilesTest, TheOnePassListingAgreesWithStat) {
    write("ONE.DBF", "1");
    write("Two.Dbt", "22");
    write("zażółć.txt", "333");
    ASSERT_EQ(host_.set_attributes(at("ONE.DBF"), attr::kHidden | attr::kReadOnly), doserr::kNone);
    ASSERT_EQ(host_.make_dir(at("SUB")), doserr::kNone);
    write("SUB/INNER.DBF", "");
    // The sort is by byte value: upper-case names come before lower-case ones, and the UTF-8 name
    // sorts last.
    EXPECT_EQ(names(""), (std::vector<std::string>{"ONE.DBF", "SUB", "Two.Dbt", "zażółć.txt"}));

    std::vector<std::pair<std::string, HostStat>> entries;
    ASSERT_EQ(host_.list_stat(at(""), entries), doserr::kNone);
    // Four entries: INNER.DBF inside SUB is not included.
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& [name, listed] : entries) {
        SCOPED_TRACE(name);
        HostStat st;
        ASSERT_EQ(host_.stat(at(name), st), doserr::kNone);
        // Each field of the one-pass listing must match a separate stat of the same name.
        EXPECT_EQ(listed.kind, st.kind);
        EXPECT_EQ(listed.link, st.link);
        EXPECT_EQ(listed.size, st.size);
        EXPECT_EQ(listed.stamp, st.stamp);
        EXPECT_EQ(listed.unix_seconds, st.unix_seconds);
        EXPECT_EQ(listed.attributes, st.attributes);
        EXPECT_EQ(listed.device, st.device);
        EXPECT_EQ(listed.file, st.file);
    }

    // An empty directory, a missing one, and a file are told apart the same way by both listings.
    ASSERT_EQ(host_.make_dir(at("EMPTY")), doserr::kNone);
    struct Case {
        const char* dir;
        int error;
    } cases[] = {{"EMPTY", doserr::kNone}, {"MISSING", doserr::kPathNotFound}, {"Two.Dbt", doserr::kPathNotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // Both outputs are seeded with a stale entry to show they are emptied even when the call
        // fails. A file given as a directory fails like a missing one, with kPathNotFound.
        std::vector<std::string> n{"stale"};
        EXPECT_EQ(host_.list(at(c.dir), n), c.error);
        EXPECT_TRUE(n.empty());
        entries.assign(1, {});
        EXPECT_EQ(host_.list_stat(at(c.dir), entries), c.error);
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(Win32HostFilesTest, ListingsOfManyNamesAreWhole) {
    // More records than one buffer of the one-pass listing holds.
    for (int i = 0; i < 1500; ++i) write("FILE_WITH_A_LONGER_NAME_" + std::to_string(i) + ".DBF", "x");
    std::vector<std::pair<std::string, HostStat>> entries;
    ASSERT_EQ(host_.list_stat(at(""), entries), doserr::kNone);
    EXPECT_EQ(entries.size(), 1500u);
    EXPECT_EQ(names("").size(), 1500u);
}

TEST_F(Win32HostFilesTest, RenameReplacesATargetAndChangesLetterCase) {
    write("NEW.TMP", "new");
    write("PLACE.DBF", "old");
    // The rename replaces the existing PLACE.DBF, leaving a single name with the new content.
    ASSERT_EQ(host_.rename(at("NEW.TMP"), at("PLACE.DBF")), doserr::kNone);
    EXPECT_EQ(read("PLACE.DBF"), "new");
    EXPECT_EQ(names(""), (std::vector<std::string>{"PLACE.DBF"}));
    // A change of letter case alone is no move onto an existing file. (Wine may keep the old
    // spelling on disk; the file is there under either.)
    ASSERT_EQ(host_.rename(at("PLACE.DBF"), at("place.dbf")), doserr::kNone);
    ASSERT_EQ(names("").size(), 1u);
    // The case-only rename succeeds, but the on-disk spelling may remain the old one. The name is
    // therefore compared ignoring case.
    EXPECT_EQ(::CompareStringOrdinal(widen(names("")[0])->c_str(), -1, L"place.dbf", -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(host_.rename(at("MISSING.DBF"), at("X.DBF")), doserr::kFileNotFound);
    EXPECT_EQ(host_.rename(at("place.dbf"), at("NODIR/X.DBF")), doserr::kPathNotFound);
    EXPECT_EQ(read("place.dbf"), "new");
}

TEST_F(Win32HostFilesTest, DirectoriesAndRemoval) {
    ASSERT_EQ(host_.make_dir(at("D")), doserr::kNone);
    write("D/F.DBF", "x");
    write("G.DBF", "y");
    struct Case {
        const char* what;
        int error;
        // Captureless lambdas convert to this function pointer. The cases run in order: F.DBF is
        // removed before D, and D is removed before the final flush fails with kFileNotFound.
        int (*call)(Win32HostFiles&, const std::string&);
        const char* path;
    } cases[] = {
        {"make an existing directory", doserr::kFileExists, [](Win32HostFiles& h, const std::string& p) { return h.make_dir(p); }, "D"},
        {"make below a missing one", doserr::kPathNotFound, [](Win32HostFiles& h, const std::string& p) { return h.make_dir(p); }, "X/Y"},
        {"remove a directory as a file", doserr::kAccessDenied, [](Win32HostFiles& h, const std::string& p) { return h.remove_file(p); }, "D"},
        {"remove a missing file", doserr::kFileNotFound, [](Win32HostFiles& h, const std::string& p) { return h.remove_file(p); }, "H.DBF"},
        {"remove a full directory", doserr::kDirNotEmpty, [](Win32HostFiles& h, const std::string& p) { return h.remove_dir(p); }, "D"},
        {"remove a file as a directory", doserr::kPathNotFound, [](Win32HostFiles& h, const std::string& p) { return h.remove_dir(p); }, "G.DBF"},
        {"remove a file", doserr::kNone, [](Win32HostFiles& h, const std::string& p) { return h.remove_file(p); }, "D/F.DBF"},
        {"remove the emptied directory", doserr::kNone, [](Win32HostFiles& h, const std::string& p) { return h.remove_dir(p); }, "D"},
        {"flush a directory", doserr::kNone, [](Win32HostFiles& h, const std::string& p) { return h.flush_dir(p); }, ""},
        {"flush a removed directory", doserr::kFileNotFound, [](Win32HostFiles& h, const std::string& p) { return h.flush_dir(p); }, "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row names its path relative to the temporary directory. at() turns it into the full
        // host path, and c.call runs the listed operation on it.
        EXPECT_EQ(c.call(host_, at(c.path)), c.error);
    }
    EXPECT_EQ(names(""), (std::vector<std::string>{"G.DBF"}));
}

TEST_F(Win32HostFilesTest, LongAndForeignNames) {
    // Deeper than the 260 characters of the plain calls.
    std::string rel;
    // Twelve levels of about 26 characters each, on top of the temporary directory, push the
    // deepest path past 300 characters.
    for (int i = 0; i < 12; ++i) {
        rel += (rel.empty() ? "" : "/") + std::string("DIRECTORY_LEVEL_") + std::to_string(i) + "_XXXXXXXX";
        ASSERT_EQ(host_.make_dir(at(rel)), doserr::kNone) << at(rel).size();
    }
    ASSERT_GT(at(rel).size(), 300u);
    write(rel + "/DEEP.DBF", "deep");
    EXPECT_EQ(read(rel + "/DEEP.DBF"), "deep");
    EXPECT_EQ(names(rel), (std::vector<std::string>{"DEEP.DBF"}));
    HostStat st;
    EXPECT_EQ(host_.stat(at(rel + "/DEEP.DBF"), st), doserr::kNone);
    EXPECT_EQ(host_.rename(at(rel + "/DEEP.DBF"), at(rel + "/MOVED.DBF")), doserr::kNone);
    std::vector<std::pair<std::string, HostStat>> entries;
    ASSERT_EQ(host_.list_stat(at(rel), entries), doserr::kNone);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "MOVED.DBF");
    EXPECT_EQ(entries[0].second.size, 4u);
    // Taken down here: the deep tree is beyond what the temporary directory's own removal reaches.
    EXPECT_EQ(host_.remove_file(at(rel + "/MOVED.DBF")), doserr::kNone);
    // Each pass strips the last component with rfind('/'), innermost first. When no '/' remains,
    // the top level is removed and the string is cut to empty, which ends the loop.
    for (std::string d = rel; !d.empty(); d.resize(d.find('/') == std::string::npos ? 0 : d.rfind('/')))
        EXPECT_EQ(host_.remove_dir(at(d)), doserr::kNone) << d;

    // A name that is not UTF-8 is refused, never guessed at.
    std::unique_ptr<HostFile> f;
    // Invalid UTF-8 is refused with kInvalidName by both open and stat.
    EXPECT_EQ(host_.open(at("bad\xff.dbf"), HostOpen::CreateNew, f), doserr::kInvalidName);
    EXPECT_EQ(host_.stat(at("bad\xff.dbf"), st), doserr::kInvalidName);
}

TEST_F(Win32HostFilesTest, PathsFreeSpaceAndWorkingDirectory) {
    ASSERT_EQ(host_.make_dir(at("SUB")), doserr::kNone);
    write("SUB/F.DBF", "x");
    std::string real;
    // real_path resolves ".." and the letter case to the real path. It is compared ignoring case
    // with the expected one.
    ASSERT_EQ(host_.real_path(at("SUB/../SUB/f.dbf"), real), doserr::kNone);
    EXPECT_EQ(::CompareStringOrdinal(std::filesystem::path(real).wstring().c_str(), -1,
                                     (dir_.path() / "SUB" / "F.DBF").wstring().c_str(), -1, TRUE),
              CSTR_EQUAL)
        << real;
    EXPECT_EQ(host_.real_path(at("MISSING"), real), doserr::kFileNotFound);
    // A drive's root is itself, spelled with a capital letter, the drive not touched.
    ASSERT_EQ(host_.real_path("c:\\", real), doserr::kNone);
    EXPECT_EQ(real, "C:\\");

    std::uint64_t free_dir = 0, free_file = 0;
    ASSERT_EQ(host_.free_space(at("SUB"), free_dir), doserr::kNone);
    // free_space accepts either a directory or a file path, but fails for a path that does not
    // exist.
    ASSERT_EQ(host_.free_space(at("SUB/F.DBF"), free_file), doserr::kNone);
    EXPECT_GT(free_dir, 0u);
    EXPECT_GT(free_file, 0u);
    EXPECT_NE(host_.free_space(at("MISSING/X"), free_dir), doserr::kNone);

    std::string cwd;
    ASSERT_EQ(host_.working_dir(cwd), doserr::kNone);
    // working_dir must name the process's current directory.
    EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
}

TEST_F(Win32HostFilesTest, FastCopyCopiesEveryByteAndReportsProgress) {
    // Sizes of 0, 1, and a little over 3 MiB test the empty case, a single byte, and a copy of
    // several megabytes with a 7-byte tail.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3 << 20} + 7}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The pattern depends on the position, so a block copied to the wrong place would not
        // match.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        write("SRC.DBF", bytes);
        // A read-only source gives no read-only copy: the target keeps what it was made with.
        ASSERT_EQ(host_.set_attributes(at("SRC.DBF"), attr::kReadOnly | attr::kArchive), doserr::kNone);
        std::unique_ptr<HostFile> from, to;
        ASSERT_EQ(host_.open(at("SRC.DBF"), HostOpen::Read, from), doserr::kNone);
        ASSERT_EQ(host_.open(at("DST.TMP"), HostOpen::CreateNew, to), doserr::kNone);
        std::uint64_t copied = 0, last = 0;
        // Progress reports must never decrease, and the last one must equal the full size.
        const int e = host_.copy_data(*from, *to, copied, [&](std::uint64_t n) {
            EXPECT_GE(n, last);
            last = n;
        });
        ASSERT_EQ(e, doserr::kNone);
        EXPECT_EQ(copied, size);
        EXPECT_EQ(last, size);
        // The open target sees the copy.
        std::uint64_t n = 0;
        ASSERT_EQ(to->size(n), doserr::kNone);
        EXPECT_EQ(n, size);
        from.reset();
        to.reset();
        EXPECT_TRUE(read("DST.TMP") == bytes);
        HostStat st;
        ASSERT_EQ(host_.stat(at("DST.TMP"), st), doserr::kNone);
        // The source is read-only, yet the copy is not.
        EXPECT_EQ(st.attributes & attr::kReadOnly, 0u);
        // The read-only bit is cleared before the source is removed, and before the next round
        // rewrites SRC.DBF.
        ASSERT_EQ(host_.set_attributes(at("SRC.DBF"), 0), doserr::kNone);
        ASSERT_EQ(host_.remove_file(at("SRC.DBF")), doserr::kNone);
        ASSERT_EQ(host_.remove_file(at("DST.TMP")), doserr::kNone);
    }
}

// A file of another layer (a test's faulty disk wraps the host's) is not this host's to copy.
TEST_F(Win32HostFilesTest, FastCopyLeavesForeignFilesToTheCaller) {
    // A HostFile that host_ did not open; every one of its operations succeeds and does nothing.
    class Foreign : public HostFile {
    public:
        int read_at(std::uint64_t, void*, std::size_t, std::size_t& got) override { return got = 0, doserr::kNone; }
        int write_at(std::uint64_t, const void*, std::size_t) override { return doserr::kNone; }
        int size(std::uint64_t& out) override { return out = 0, doserr::kNone; }
        int truncate(std::uint64_t) override { return doserr::kNone; }
        int flush() override { return doserr::kNone; }
        int lock(LockMode) override { return doserr::kNone; }
        int close() override { return doserr::kNone; }
    } foreign;
    write("SRC.DBF", "abc");
    std::unique_ptr<HostFile> from;
    ASSERT_EQ(host_.open(at("SRC.DBF"), HostOpen::Read, from), doserr::kNone);
    std::uint64_t copied = 0;
    // In either direction the fast copy declines with kNoFastCopy and leaves copied at 0. The
    // caller then does the copy itself.
    EXPECT_EQ(host_.copy_data(*from, foreign, copied, {}), HostFiles::kNoFastCopy);
    EXPECT_EQ(host_.copy_data(foreign, *from, copied, {}), HostFiles::kNoFastCopy);
    EXPECT_EQ(copied, 0u);
}

TEST_F(Win32HostFilesTest, LinksAreReportedAndNeverFollowed) {
    ASSERT_EQ(host_.make_dir(at("TARGET")), doserr::kNone);
    write("TARGET/KEEP.DBF", "keep");
    write("FILE.DBF", "file");
    const auto link_dir = (dir_.path() / "DIRLINK").wstring();
    const auto link_file = (dir_.path() / "FILELINK").wstring();
    const auto dangling = (dir_.path() / "DANGLING").wstring();
    // Making links can need privileges the test lacks, so the test is skipped instead of failing.
    if (!::CreateSymbolicLinkW(link_dir.c_str(), (dir_.path() / "TARGET").wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !::CreateSymbolicLinkW(link_file.c_str(), (dir_.path() / "FILE.DBF").wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !::CreateSymbolicLinkW(dangling.c_str(), (dir_.path() / "GONE.DBF").wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "links cannot be made here (error " << ::GetLastError() << ")";
    // Wine makes links that it then cannot find.
    if (::GetFileAttributesW(link_file.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "links made here are not seen";
    struct Case {
        const char* name;
        HostKind kind;
    } cases[] = {{"DIRLINK", HostKind::Dir}, {"FILELINK", HostKind::File}, {"DANGLING", HostKind::Missing}};
    std::vector<std::pair<std::string, HostStat>> entries;
    ASSERT_EQ(host_.list_stat(at(""), entries), doserr::kNone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostStat st;
        ASSERT_EQ(host_.stat(at(c.name), st), doserr::kNone);
        EXPECT_TRUE(st.link);
        EXPECT_EQ(st.kind, c.kind);
        // The same link must also appear in the one-pass listing with the same link flag and kind.
        auto listed = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.first == c.name; });
        ASSERT_NE(listed, entries.end());
        EXPECT_TRUE(listed->second.link);
        EXPECT_EQ(listed->second.kind, c.kind);
        // Removing the link removes the link alone.
        EXPECT_EQ(host_.remove_file(at(c.name)), doserr::kNone);
    }
    // After all three links are removed, the targets they pointed to still hold their data.
    EXPECT_EQ(read("TARGET/KEEP.DBF"), "keep");
    EXPECT_EQ(read("FILE.DBF"), "file");
}

}  // namespace
}  // namespace qaro
