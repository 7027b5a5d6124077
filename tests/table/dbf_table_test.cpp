// Tables we write: layout on disk, every field type, wide character fields, bytes kept, numbers
// that do not fit, deletion, pack, zap, locks and damaged files.
#ifndef _WIN32
#include <unistd.h>
#endif
#include <cstring>

#include "support/fault_injection_file_system.h"
#include "table/dbf_table.h"
#include "table/table_functions.h"
#include "table_test_support.h"

namespace qaro::test {
namespace {

// One field of each type C, N, D, L and M, plus an 800-wide character field whose width needs both
// length bytes of its descriptor. A record is 1 + 10 + 8 + 8 + 1 + 10 + 800 = 838 bytes.
const Structure kAll = {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0},
                        {"OK", 'L', 1, 0},    {"NOTES", 'M', 10, 0}, {"WIDE", 'C', 800, 0}};

// Reads a little-endian 32-bit value starting at `at`. The top byte is widened to uint32 before
// its 24-bit shift, so a byte of 0x80 or more cannot overflow a signed int.
std::uint32_t u32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
           static_cast<unsigned char>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

class DbfTableTest : public TableTest {
protected:
    explicit DbfTableTest(SandboxHost host = SandboxHost::Memory) : TableTest(host) {}
    // Opens the table under alias "T", reports the work areas' error if that fails, and returns
    // the current work area.
    WorkArea& open(const std::string& path, bool shared = false) {
        EXPECT_TRUE(work_areas().open(path, "T", shared)) << work_areas().error();
        return work_areas().current();
    }
    void create(const std::string& path, const Structure& s) {
        std::string err;
        ASSERT_TRUE(DbfTable::create(path, s, err)) << err;
    }
};

TEST_F(DbfTableTest, LayoutOnDisk) {
    create("C:\\ALL.DBF", kAll);
    WorkArea& w = open("C:\\ALL.DBF");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.append_blank());
        ASSERT_TRUE(w.put("NAME", Value("N" + std::to_string(i))));
    }
    ASSERT_TRUE(w.close());
    std::string f = read("ALL.DBF");
    // The header is the 32-byte table header, one 32-byte descriptor per field (six here) and two
    // closing bytes, the first being the 0x0D checked below: 226 bytes. The record length is the
    // deletion-flag byte plus the field widths.
    const std::uint32_t hlen = 32 + 32 * 6 + 2, rlen = 1 + 10 + 8 + 8 + 1 + 10 + 800;
    EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x83);                        // memo table
    EXPECT_EQ(f.substr(1, 3), std::string("\x7C\x03\x0F", 3));                 // 2024-03-15
    // Bytes 4 to 7 hold the record count, here the three appended records. Bytes 8-9 and 10-11
    // hold the header and record lengths as little-endian 16-bit values.
    EXPECT_EQ(u32(f, 4), 3u);
    EXPECT_EQ(static_cast<unsigned char>(f[8]) | static_cast<unsigned char>(f[9]) << 8, hlen);
    EXPECT_EQ(static_cast<unsigned char>(f[10]) | static_cast<unsigned char>(f[11]) << 8, rlen);
    // The sixth descriptor starts at 32 + 5 * 32 = 192. Its length sits at offset 16, low byte
    // first, so 800 reads as 0x20 then 0x03.
    EXPECT_EQ(f.substr(32 + 5 * 32 + 16, 2), std::string("\x20\x03", 2));      // 800 = 0x0320
    EXPECT_EQ(f[hlen - 2], '\x0D');
    // The file is 226 + 3 * 838 + 1 = 2741 bytes: the records end with a single 0x1A end byte.
    ASSERT_EQ(f.size(), hlen + 3 * rlen + 1);
    EXPECT_EQ(f.back(), '\x1A');
    // The first record starts right after the header, with a space as its deletion flag, then "N0"
    // padded to the 10-byte width.
    EXPECT_EQ(f.substr(hlen, 11), " N0        ");
    std::string m = read("ALL.DBT");
    // No memo was written, so the memo file is one 512-byte block whose first value, the next free
    // block, is 1.
    EXPECT_EQ(m.size(), 512u);
    EXPECT_EQ(u32(m, 0), 1u);
}

TEST_F(DbfTableTest, EveryTypeRoundTrips) {
    create("C:\\ALL.DBF", kAll);
    // Seven raw bytes, including NUL, 0x1A and high bytes, must come back unchanged. Read back,
    // they are padded with three spaces to the width of 10.
    std::string bytes("A\0B\x1A\xFF\x80 ", 7);
    std::string wide(800, 'w');
    wide[0] = '\0';
    wide[799] = '\xFE';
    // 1500 bytes span several 512-byte memo blocks. The tail adds CR, LF and a 0x8D byte, which
    // must survive the round trip.
    std::string memo(1500, 'm');
    memo += "\r\n\x8D\n end";
    {
        WorkArea& w = open("C:\\ALL.DBF");
        ASSERT_TRUE(w.append_blank());
        EXPECT_TRUE(w.put("name", Value(bytes)));
        EXPECT_TRUE(w.put("AMOUNT", Value(-12.345)));
        EXPECT_TRUE(w.put("BORN", Value(Date::from_ymd(1999, 12, 31))));
        EXPECT_TRUE(w.put("OK", Value(true)));
        EXPECT_TRUE(w.put("NOTES", Value(memo)));
        EXPECT_TRUE(w.put("WIDE", Value(wide)));
        ASSERT_TRUE(w.append_blank());   // a blank record reads as empty values
        ASSERT_TRUE(w.close());
    }
    WorkArea& w = open("C:\\ALL.DBF");
    ASSERT_TRUE(w.go_to(1));
    EXPECT_EQ(w.get("NAME").text(), bytes + "   ");
    // -12.345 at two decimals is stored as -12.35.
    EXPECT_EQ(w.get("AMOUNT").number(), -12.35);   // rounded to the field's decimals
    EXPECT_EQ(w.get("BORN").date(), Date::from_ymd(1999, 12, 31));
    EXPECT_TRUE(w.get("OK").logical());
    EXPECT_EQ(w.get("NOTES").text(), memo);
    EXPECT_EQ(w.get("WIDE").text(), wide);
    // WIDE is the sixth field, so positions count from 1.
    EXPECT_EQ(w.get(6).text(), wide);   // by position
    ASSERT_TRUE(w.go_to(2));
    // The blank second record gives spaces, zero, an empty date, false and an empty memo. An
    // unknown field name gives nil instead of failing.
    EXPECT_EQ(w.get("NAME").text(), std::string(10, ' '));
    EXPECT_EQ(w.get("AMOUNT").number(), 0);
    EXPECT_TRUE(w.get("BORN").date().empty());
    EXPECT_FALSE(w.get("OK").logical());
    EXPECT_EQ(w.get("NOTES").text(), "");
    EXPECT_TRUE(w.get("NOSUCH").is_nil());
    EXPECT_EQ(w.structure(), kAll);
}

// A number that does not fit is stored as asterisks within its own field; the neighbours stay.
TEST_F(DbfTableTest, NumberOverflowStaysInItsField) {
    // N is 5 wide with 2 decimals and sits between two 2-byte character fields, so an overflow can
    // only show up in its own five bytes.
    create("C:\\N.DBF", {{"A", 'C', 2, 0}, {"N", 'N', 5, 2}, {"B", 'C', 2, 0}});
    WorkArea& w = open("C:\\N.DBF");
    struct Case {
        double v;
        const char* stored;
    };
    // 12.50 and -1.50 fit in five characters. 123.4 would need 123.40 (six characters) and -99.999
    // rounds to -100.00 (seven), so both become asterisks. 99.994 rounds down to 99.99 and fits.
    for (const Case& c : {Case{12.5, "12.50"}, Case{-1.5, "-1.50"}, Case{123.4, "*****"}, Case{-99.999, "*****"},
                          Case{99.994, "99.99"}}) {
        SCOPED_TRACE(c.v);
        ASSERT_TRUE(w.append_blank());
        w.put("A", Value("aa"));
        w.put("B", Value("bb"));
        ASSERT_TRUE(w.put("N", Value(c.v)));
        // Ten record bytes: the space deletion flag, "aa", the five number bytes and "bb".
        EXPECT_EQ(std::string(w.table()->record_bytes(), 10), std::string(" aa") + c.stored + "bb");
    }
}

// 100 and 300 bytes each fit one 512-byte block, so the rewrite stays in block 1. 700 bytes need
// two blocks, so they move to the end (blocks 2 and 3), and the next record's memo lands at block
// 4.
TEST_F(DbfTableTest, MemoRewriteReusesOrMovesBlocks) {
    create("C:\\M.DBF", {{"T", 'M', 10, 0}});
    WorkArea& w = open("C:\\M.DBF");
    ASSERT_TRUE(w.append_blank());
    w.put("T", Value(std::string(100, 'x')));
    EXPECT_EQ(w.table()->memo_block(0), 1u);
    w.put("T", Value(std::string(300, 'y')));   // fits the old block
    EXPECT_EQ(w.table()->memo_block(0), 1u);
    w.put("T", Value(std::string(700, 'z')));   // needs two blocks: goes to the end
    EXPECT_EQ(w.table()->memo_block(0), 2u);
    ASSERT_TRUE(w.append_blank());
    w.put("T", Value("second"));
    EXPECT_EQ(w.table()->memo_block(0), 4u);
    w.go_to(1);
    EXPECT_EQ(w.get("T").text(), std::string(700, 'z'));
    w.put("T", Value(""));
    // An emptied memo leaves its 10-byte pointer in the record as spaces, right after the deletion
    // flag.
    EXPECT_EQ(std::string(w.table()->record_bytes() + 1, 10), std::string(10, ' '));
}

TEST_F(DbfTableTest, DeletedRecordsHiddenPackAndZap) {
    // Six records, with the even keys 2, 4 and 6 marked deleted, each with its own memo.
    create("C:\\D.DBF", {{"K", 'N', 3, 0}, {"T", 'M', 10, 0}});
    {
        WorkArea& w = open("C:\\D.DBF");
        for (int i = 1; i <= 6; ++i) {
            w.append_blank();
            w.put("K", Value(i));
            w.put("T", Value("memo " + std::to_string(i)));
            if (i % 2 == 0) w.delete_record();
        }
        w.close();
    }
    WorkArea& w = open("C:\\D.DBF");
    auto keys = [&] {
        std::vector<int> r;
        for (w.go_top(); !w.eof(); w.skip()) r.push_back(static_cast<int>(w.get("K").number()));
        return r;
    };
    EXPECT_EQ(keys(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    work_areas().set_hide_deleted(true);
    EXPECT_EQ(keys(), (std::vector<int>{1, 3, 5}));
    // With deleted records hidden, key_count counts only the three visible ones.
    EXPECT_EQ(w.key_count(), 3u);
    w.go_bottom();
    // go_bottom stops at the last visible record, 5. Skipping back passes over the deleted 4 and
    // lands on 3.
    EXPECT_EQ(w.recno(), 5u);
    w.skip(-1);
    EXPECT_EQ(w.recno(), 3u);
    w.go_to(2);   // GOTO reaches a deleted record
    EXPECT_TRUE(w.deleted());
    // The first visible match for K > 3 is 5, since 4 is hidden. The search for 4 then finds
    // nothing and leaves the area at eof.
    EXPECT_TRUE(w.locate([](WorkArea& a) { return a.get("K").number() > 3; }));
    EXPECT_TRUE(w.found());
    EXPECT_EQ(w.recno(), 5u);
    w.locate([](WorkArea& a) { return a.get("K").number() == 4; });
    EXPECT_FALSE(w.found());
    EXPECT_TRUE(w.eof());

    // Pack drops the deleted records for good, so the keys stay 1, 3, 5 even with hiding turned
    // off. Record 3 now carries the memo of the old record 5.
    ASSERT_TRUE(w.pack()) << w.error();
    EXPECT_EQ(w.record_count(), 3u);
    work_areas().set_hide_deleted(false);
    EXPECT_EQ(keys(), (std::vector<int>{1, 3, 5}));
    w.go_to(3);
    EXPECT_EQ(w.get("T").text(), "memo 5");
    // The expected size is a 34 + 32 * 2 = 98-byte header, three records of 1 + 3 + 10 = 14 bytes,
    // and the end byte: 141.
    EXPECT_EQ(read("D.DBF").size(), 34 + 32 * 2 + 3 * 14 + 1u);
    // No temporary file is left beside the table.
    EXPECT_EQ(fs().list("C:\\*.TMP").size(), 0u);

    ASSERT_TRUE(w.zap());
    EXPECT_EQ(w.record_count(), 0u);
    EXPECT_TRUE(w.eof());
    EXPECT_TRUE(w.bof());
    // Zap also cuts the memo file back to its single 512-byte header block, and memos can still be
    // written afterwards.
    EXPECT_EQ(read("D.DBT").size(), 512u);
    w.append_blank();
    w.put("T", Value("after zap"));
    EXPECT_EQ(w.get("T").text(), "after zap");
}

TEST_F(DbfTableTest, ReadOnlyAndSharedOpensCannotPack) {
    create("C:\\R.DBF", {{"K", 'C', 1, 0}});
    // Opened shared, so pack is refused. The later open with the fourth argument true refuses
    // appends, and the count stays at the one record added here.
    WorkArea& w = open("C:\\R.DBF", true);
    w.append_blank();
    EXPECT_FALSE(w.pack());
    w.close();
    ASSERT_TRUE(work_areas().open("C:\\R.DBF", "R", true, true));
    EXPECT_FALSE(work_areas().current().append_blank());
    EXPECT_EQ(work_areas().current().record_count(), 1u);
}

// An exclusive open shuts out a shared one with an "in use" error. Two shared opens coexist, but
// an exclusive open beside them fails.
TEST_F(DbfTableTest, ExclusiveOpenShutsOutOtherOpens) {
    create("C:\\L.DBF", {{"K", 'C', 1, 0}});
    ASSERT_TRUE(work_areas().open("C:\\L.DBF", "A", false));
    EXPECT_FALSE(work_areas().open("C:\\L.DBF", "B", true));
    EXPECT_NE(work_areas().error().find("in use"), std::string::npos);
    work_areas().find("A")->close();
    ASSERT_TRUE(work_areas().open("C:\\L.DBF", "A", true));
    EXPECT_TRUE(work_areas().open("C:\\L.DBF", "B", true));   // shared beside shared
    EXPECT_FALSE(work_areas().open("C:\\L.DBF", "C", false));
}

// Another program holding the table locked makes our open fail (a POSIX lock of another
// implementation; tests/dos covers two of our own processes on every host).
#ifndef _WIN32
class OtherProcessTest : public DbfTableTest {
protected:
    // Uses the real host so that an outside process sees the same file.
    OtherProcessTest() : DbfTableTest(SandboxHost::Real) {}
};

TEST_F(OtherProcessTest, LockHeldByAnotherProcess) {
    create("C:\\P.DBF", {{"K", 'C', 1, 0}});
    // The script takes an exclusive POSIX lock on the table, creates the ready file once the lock
    // is held, then holds the lock for five seconds.
    std::string script = "import fcntl,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                         "open(sys.argv[2],'w').close()\ntime.sleep(5)\n";
    write("hold.py", script);
    std::string ready = host("ready");
    // Runs in the background and records its pid, so the test can kill it at the end.
    std::string cmd = "/usr/bin/python3 " + host("hold.py") + " " + host("P.DBF") + " " + ready + " & echo $! > " +
                      host("pid");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Polls up to 100 times at 50 ms (five seconds in all) for the ready file, so the opens below
    // run only while the lock is held.
    for (int i = 0; i < 100 && !std::filesystem::exists(ready); ++i) usleep(50000);
    ASSERT_TRUE(std::filesystem::exists(ready));
    EXPECT_FALSE(work_areas().open("C:\\P.DBF", "P", false));
    EXPECT_FALSE(work_areas().open("C:\\P.DBF", "P", true));
    std::string kill = "kill " + read("pid");
    std::system(kill.c_str());
}
#endif

// A disk on which replacing a file of one extension fails (as a file held open by another program
// or a medium taken away would make it fail).
class ReplaceRefusingDisk : public FaultInjectionFileSystem {
public:
    using FaultInjectionFileSystem::FaultInjectionFileSystem;
    std::string refused_extension;   // ".DBF", ".DBT"; "" refuses nothing
    // Compares the upper-cased target extension. A refusal sets access-denied as the last error,
    // which a real failed replace would also report.
    bool replace(std::string_view source, std::string_view target) override {
        if (!refused_extension.empty() && extension_of(upper(target)) == refused_extension) {
            set_last_error(doserr::kAccessDenied);
            return false;
        }
        return FaultInjectionFileSystem::replace(source, target);
    }
};

// A pack or zap whose replacement of the table or memo file fails reports it and leaves the
// table as it was and usable: its records readable, its memo field writable. (The table's own
// handles are closed for the replacement, since Windows replaces no open file, and must come
// back when it fails.)
TEST_F(DbfTableTest, FailedReplacementLeavesTheTableUsable) {
    create("C:\\F.DBF", {{"K", 'N', 3, 0}, {"T", 'M', 10, 0}});
    // Keeps a raw pointer because ownership passes to set_fs, while the test still has to switch
    // refused_extension later.
    auto owned = std::make_unique<ReplaceRefusingDisk>(box_.view());
    ReplaceRefusingDisk* disk = owned.get();
    set_fs(std::move(owned));
    WorkArea& w = open("C:\\F.DBF");
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(w.append_blank());
        w.put("K", Value(i));
        w.put("T", Value("memo " + std::to_string(i)));
        if (i == 2) w.delete_record();
    }

    disk->refused_extension = ".DBF";
    // Pack and zap both fail on the table replacement. All three records remain, the deleted one
    // included, and memos still read.
    EXPECT_FALSE(w.pack());
    EXPECT_NE(w.error().find("cannot replace the table"), std::string::npos) << w.error();
    EXPECT_FALSE(w.zap());
    EXPECT_EQ(w.record_count(), 3u);
    w.go_to(3);
    EXPECT_EQ(w.get("T").text(), "memo 3");

    // The table is emptied, its memo file cannot be: still no crash on the next memo write.
    disk->refused_extension = ".DBT";
    // Here the table part of the zap succeeds (zero records) while the memo replacement fails. The
    // memo write that follows must still work.
    EXPECT_FALSE(w.zap());
    EXPECT_EQ(w.record_count(), 0u);
    disk->refused_extension.clear();
    ASSERT_TRUE(w.append_blank());
    EXPECT_TRUE(w.put("T", Value("after the failure")));
    EXPECT_EQ(w.get("T").text(), "after the failure");
    w.close();
    // No temporary ~Q*.TMP files may be left behind by the failed replacements.
    EXPECT_TRUE(fs().list("C:\\~Q*.TMP").empty());
}

// Damaged tables: a clear error, or the records that are really there.
TEST_F(DbfTableTest, DamagedTables) {
    create("C:\\G.DBF", {{"K", 'C', 4, 0}, {"T", 'M', 10, 0}});
    {
        WorkArea& w = open("C:\\G.DBF");
        for (int i = 0; i < 3; ++i) {
            w.append_blank();
            w.put("K", Value("r" + std::to_string(i)));
            w.put("T", Value("memo"));
        }
        w.close();
    }
    const std::string good = read("G.DBF");
    const std::string dbt = read("G.DBT");
    // The header is 32 + 2 * 32 + 2 = 98 bytes; a record is 1 + 4 + 10 = 15 bytes.
    const std::size_t hlen = 32 + 64 + 2, rlen = 15;
    // Returns a copy of the good file with `bytes` written over it at offset `at`.
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string dbf;
        const char* error;      // "" when it opens
        std::uint32_t records;
    };
    // An empty error means the file must open. Then `records` is how many records are truly
    // readable: a cut 7 bytes into the third record leaves 2, and an overstated count or a missing
    // end byte still gives the 3 present.
    const Case cases[] = {
        {"shorter than a header", good.substr(0, 20), "shorter than a table header", 0},
        {"not a table", with(0, "\x05"), "version byte 0x05", 0},
        {"header length past the end", with(8, std::string("\xFF\x7F", 2)), "header length", 0},
        {"record length below the fields", with(10, std::string("\x05\x00", 2)), "records have 5", 0},
        {"unknown field type", with(32 + 11, "X"), "unsupported type 'X'", 0},
        {"cut inside the last record", good.substr(0, hlen + 2 * rlen + 7), "", 2},
        {"count larger than the file", with(4, std::string("\x10\x00\x00\x00", 4)), "", 3},
        {"no end mark", good.substr(0, good.size() - 1), "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes every area before the files are rewritten, so no open handle refers to the
        // previous case's file.
        work_areas().close_all();
        write("G.DBF", c.dbf);
        write("G.DBT", dbt);
        bool opened = work_areas().open("C:\\G.DBF", "G", false);
        if (*c.error) {
            EXPECT_FALSE(opened);
            EXPECT_NE(work_areas().error().find(c.error), std::string::npos) << work_areas().error();
            continue;
        }
        ASSERT_TRUE(opened) << work_areas().error();
        WorkArea& w = work_areas().current();
        EXPECT_EQ(w.record_count(), c.records);
        std::uint32_t seen = 0;
        for (w.go_top(); !w.eof(); w.skip()) ++seen;
        EXPECT_EQ(seen, c.records);
        // Appending writes right after the records that are there, and the header says so.
        ASSERT_TRUE(w.append_blank());
        w.put("K", Value("new"));
        ASSERT_TRUE(w.close());
        std::string after = read("G.DBF");
        EXPECT_EQ(u32(after, 4), c.records + 1);
        // The new record goes right after the real records: the space flag and "new" padded to 4
        // give " new ", followed by the end byte.
        EXPECT_EQ(after.substr(hlen + c.records * rlen, 5), " new ");
        EXPECT_EQ(after[hlen + (c.records + 1) * rlen], '\x1A');
    }
}

TEST_F(DbfTableTest, MemoPointerPastTheEnd) {
    create("C:\\G.DBF", {{"T", 'M', 10, 0}});
    {
        WorkArea& w = open("C:\\G.DBF");
        w.append_blank();
        w.put("T", Value("fine"));
        w.close();
    }
    std::string f = read("G.DBF");
    // Offset 34 + 32 + 1 = 67 is the first record's memo pointer, just after its deletion flag.
    // Block 9999 lies far beyond the memo file.
    f.replace(34 + 32 + 1, 10, "      9999");
    write("G.DBF", f);
    WorkArea& w = open("C:\\G.DBF");
    // The open still succeeds; the bad pointer reads as an empty memo and leaves a "past the end"
    // error on the table.
    EXPECT_EQ(w.get("T").text(), "");
    EXPECT_NE(w.table()->error().find("past the end"), std::string::npos);
}

// Why a table does not open, as the kind callers decide by: the file at fault is the memo file
// when that is missing.
TEST_F(DbfTableTest, OpenFailuresHaveTheirKinds) {
    create("C:\\K.DBF", {{"K", 'C', 1, 0}, {"T", 'M', 10, 0}});
    create("C:\\RO.DBF", {{"K", 'C', 1, 0}});
    // The read-only attribute makes this open an AccessDenied failure.
    ASSERT_TRUE(fs().set_attributes("C:\\RO.DBF", attr::kReadOnly));
    write("BAD.DBF", "not a table at all, but long enough for a header");
    create("C:\\NOMEMO.DBF", {{"T", 'M', 10, 0}});
    // With the memo file gone, the failure is Damaged, and status.file names the .DBT rather than
    // the table.
    fs().remove_file("C:\\NOMEMO.DBT");
    // Holds K.DBF open exclusively under another alias, so opening it again gives InUse.
    ASSERT_TRUE(work_areas().open("C:\\K.DBF", "HELD", false));
    const struct {
        const char* file;
        StatusKind kind;
        const char* at_fault;
    } cases[] = {
        {"C:\\MISSING.DBF", StatusKind::NotFound, "C:\\MISSING.DBF"},
        {"C:\\K.DBF", StatusKind::InUse, "C:\\K.DBF"},
        {"C:\\RO.DBF", StatusKind::AccessDenied, "C:\\RO.DBF"},
        {"C:\\BAD.DBF", StatusKind::Damaged, "C:\\BAD.DBF"},
        {"C:\\NOMEMO.DBF", StatusKind::Damaged, "C:\\NOMEMO.DBT"},
    };
    for (const auto& c : cases) {
        Status status;
        // Both the direct DbfTable::open and the work areas' open must report the same kind.
        EXPECT_FALSE(DbfTable::open(c.file, {}, status)) << c.file;
        EXPECT_EQ(status.kind, c.kind) << c.file << ": " << status.text();
        EXPECT_EQ(status.file, c.at_fault);
        EXPECT_FALSE(work_areas().open(c.file, "T", false));
        EXPECT_EQ(work_areas().status().kind, c.kind) << c.file;
    }
}

TEST_F(DbfTableTest, MissingMemoFileIsAnError) {
    create("C:\\G.DBF", {{"T", 'M', 10, 0}});
    fs().remove_file("C:\\G.DBT");
    EXPECT_FALSE(work_areas().open("C:\\G.DBF", "G", false));
    EXPECT_NE(work_areas().error().find("memo file"), std::string::npos);
}

TEST_F(DbfTableTest, CreateRefusesBadStructures) {
    std::string err;
    struct Case {
        Structure s;
        const char* error;
    };
    // The cases are: no fields, a 12-character name, two names differing only in case, type X, 3
    // decimals in a width of 4, and a width of 0.
    const Case cases[] = {
        {{}, "at least one field"},
        {{{"TOOLONGNAME1", 'C', 1, 0}}, "1 to 10"},
        {{{"A", 'C', 1, 0}, {"a", 'N', 3, 0}}, "used twice"},
        {{{"A", 'X', 1, 0}}, "unknown field type"},
        {{{"A", 'N', 4, 3}}, "decimals"},
        {{{"A", 'C', 0, 0}}, "1 to 65535"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DbfTable::create("C:\\BAD.DBF", c.s, err));
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // No refused create leaves a file behind.
    EXPECT_FALSE(fs().exists("C:\\BAD.DBF"));
}

// Creating over an existing table replaces it whole; the name without extension gets .DBF.
TEST_F(DbfTableTest, CreateReplacesAnExistingTable) {
    create("C:\\X.DBF", {{"OLD", 'C', 5, 0}});
    WorkArea& w = open("C:\\X.DBF");
    w.append_blank();
    w.close();
    // "C:\X" gets .DBF, so this replaces X.DBF, which drops its old field and its record.
    create("C:\\X", {{"NEW", 'N', 4, 1}});
    WorkArea& v = open("C:\\X");
    EXPECT_EQ(v.structure(), (Structure{{"NEW", 'N', 4, 1}}));
    EXPECT_EQ(v.record_count(), 0u);
}

}  // namespace
}  // namespace qaro::test
