/*
 * Tests the QAROVOR.DAT package. It covers the member-path helpers, the integrity check
 * SPRAWDZ_SUME, the stored-length reader WLK_FIRMADAT, LISTA_PLIKOW, which lists the members into
 * the "_files" work area, and EXTRACT_FILE, which writes one member out. The fixture builds real
 * packages with package::write_package from files written on the host, and set_pkg lets a test
 * plant damaged bytes and optionally recompute the checksum so that only the intended check fails.
 * As the tests use it, byte 0 holds the magic, bytes 8–11 the length, bytes 12–15 a CRC-32, then a
 * 32-byte header is followed by 128-byte member entries, each beginning with an 8-byte tag. The
 * tests list a package before extracting from it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/checksum.h"
#include "dos/file_system.h"
#include "library/lib_data.h"
#include "table/work_area.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"
#include "tools/package.h"
#include "tools/package_format.h"

namespace qaro {
namespace {

using test::Sandbox;

// A package built from members given as (stored path, attributes, content), written to
// C:\CD\QAROVOR.DAT of a fresh sandbox.
class PackageTest : public test::KitTest {
protected:
    // One member: its path as stored in the package, its attribute letters (such as "R" or "HS"),
    // and its content.
    struct M {
        std::string path, attrib, bytes;
    };
    void make_package(const std::vector<M>& members) {
        std::vector<package::PackItem> items;
        int i = 0;
        for (auto& m : members) {
            // i++ here and i - 1 on the next line name the same file; the first member, for
            // example, becomes C:\SRC\F0 on host path SRC/F0.
            std::string src = "C:\\SRC\\F" + std::to_string(i++);
            box_.write_host('C', "SRC/F" + std::to_string(i - 1), m.bytes);
            package::PackItem it;
            it.source = src;
            it.member.path = m.path;
            it.member.attrib = m.attrib;
            // Every member gets this date and time, which the extraction tests read back from the
            // written files.
            it.member.date = "20030714";
            it.member.time = "130509";
            items.push_back(it);
        }
        std::string err;
        // make_dir fails on an existing directory, so an existing one is accepted as well.
        ASSERT_TRUE(fs().make_dir("C:\\CD") || fs().is_dir("C:\\CD"));
        ASSERT_TRUE(fs().make_dir("C:\\T") || fs().is_dir("C:\\T"));
        ASSERT_TRUE(package::write_package("C:\\CD\\QAROVOR.DAT", items, &err)) << err;
    }
    std::string pkg() const { return box_.read_host('C', "CD/QAROVOR.DAT"); }
    // With fix_sum, the CRC-32 is computed over the whole buffer with bytes 12–15 zeroed and then
    // stored there, so a changed length or magic passes the sum check. fix_sum needs a buffer of
    // at least 16 bytes; the 10-byte case passes false.
    void set_pkg(const std::string& bytes, bool fix_sum) {
        std::string b = bytes;
        if (fix_sum) {
            for (int i = 12; i < 16; ++i) b[static_cast<std::size_t>(i)] = '\0';
            b.replace(12, 4, N2BIN(crc32_of(b)));
        }
        box_.write_host('C', "CD/QAROVOR.DAT", b);
    }
    // Work areas are closed before the base teardown, so the "_files" area of one test does not
    // remain open.
    void TearDown() override {
        work_areas().close_all();
        KitTest::TearDown();
    }
    Sandbox box_{"C"};
};

TEST(PackagePathTest, PathFunctions) {
    struct Case {
        const char* in;
        const char* name;
        const char* rel;
    };
    // Surrounding blanks and a leading ".\\" are dropped. A path ending in a backslash has an
    // empty name, and its relative part is the whole path.
    const Case cases[] = {{"_VOR_BAZ\\MASTER.0", "MASTER.0", "_VOR_BAZ\\"}, {"MASTER.0", "MASTER.0", ""},
                          {" .\\_VOR_BAZ\\QAROPL.MEM ", "QAROPL.MEM", "_VOR_BAZ\\"}, {"A\\B\\", "", "A\\B\\"}};
    for (auto& c : cases) {
        EXPECT_EQ(EXTRACT_NAME(c.in), c.name) << c.in;
        EXPECT_EQ(REL_PATH(c.in), c.rel) << c.in;
    }
    using V = std::vector<std::string>;
    // Each piece keeps its trailing backslash, the drive goes with the first directory, and an
    // empty path gives no pieces.
    EXPECT_EQ(SPLIT_PATH("C:\\A\\B\\C"), (V{"C:\\A\\", "B\\", "C\\"}));
    EXPECT_EQ(SPLIT_PATH("C:\\"), (V{"C:\\"}));
    EXPECT_EQ(SPLIT_PATH("A\\B"), (V{"A\\", "B\\"}));
    EXPECT_EQ(SPLIT_PATH(""), V{});

    struct Safe {
        const char* path;
        bool safe;
    };
    // Only relative paths count as safe. A ".." component (even with blanks around it or after
    // '/'), a leading backslash, a drive letter, a UNC prefix or an empty path makes a path
    // unsafe.
    const Safe safety[] = {{"_VOR_BAZ\\MASTER.0", true}, {".\\_VOR_BAZ\\X", true},  {"..\\X", false},
                           {"A\\..\\..\\X", false},       {"\\WINDOWS\\X", false},   {"C:\\X", false},
                           {"C:X", false},                {"\\\\SERVER\\S\\X", false}, {"A/../X", false},
                           {"A\\ .. \\X", false},          {"", false}};
    for (auto& s : safety) EXPECT_EQ(member_path_is_safe(s.path), s.safe) << s.path;
}

TEST_F(PackageTest, ChecksumLengthAndMagic) {
    make_package({{"_VOR_BAZ\\MASTER.0", "", "master"}});
    keys({});
    EXPECT_TRUE(SPRAWDZ_SUME("C:\\CD"));
    EXPECT_TRUE(SPRAWDZ_SUME("C:\\CD\\"));

    std::string good = pkg();
    struct Case {
        const char* what;
        std::string bytes;
        bool fix_sum;
        const char* line2;
    };
    std::string short_length = good;
    // The length field gets the real size minus one, and the sum is fixed, so only the length
    // check can reject the file.
    short_length.replace(8, 4, N2BIN(static_cast<std::uint32_t>(good.size() - 1)));
    std::string magic = good;
    magic[0] = 'n';
    std::string changed = good;
    // One bit near the end is flipped without fixing the sum, so only the checksum disagrees.
    changed[good.size() - 2] ^= 1;
    std::vector<Case> cases = {
        {"length one byte short", short_length, true, "została zmieniona."},
        {"wrong magic", magic, true, "została zmieniona."},
        {"changed content", changed, false, "została zmieniona."},
        {"shorter than 16 bytes", good.substr(0, 10), false, "został uszkodzony."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_pkg(c.bytes, c.fix_sum);
        keys({key::kEnter});
        EXPECT_FALSE(SPRAWDZ_SUME("C:\\CD"));
        EXPECT_NE(screen_at_wait(0).find("\"QAROVOR.DAT\""), std::string::npos);
        EXPECT_NE(screen_at_wait(0).find(c.line2), std::string::npos) << screen_at_wait(0);
    }
    keys({key::kEnter});
    EXPECT_FALSE(SPRAWDZ_SUME("C:\\NOWHERE"));
    EXPECT_NE(screen_at_wait(0).find("Brak możliwości otwarcia pliku"), std::string::npos);
    keys({key::kEnter});
    // After the loop the file still holds the last case's 10 bytes; WLK_FIRMADAT answers 0.0 and
    // shows a read-error message.
    EXPECT_EQ(WLK_FIRMADAT("C:\\CD\\QAROVOR.DAT"), 0.0);   // the 10 bytes left above hold no length
    EXPECT_NE(screen_at_wait(0).find("Wystąpił błąd podczas odczytu pliku z dyskietki."), std::string::npos);
    set_pkg(good, false);
    // With the package intact, the stored length equals the file size, returned as a double.
    EXPECT_EQ(WLK_FIRMADAT("C:\\CD\\QAROVOR.DAT"), static_cast<double>(good.size()));
}

TEST_F(PackageTest, ListingAndExtraction) {
    // The members cover a read-only archive, a name that extends MASTER.0, a name found by its
    // prefix, a ".\\" path with hidden and system attributes, empty content and a lower-case
    // stored name.
    make_package({{"_VOR_BAZ\\MASTER.0", "R", "master archive"},
                  {"_VOR_BAZ\\MASTER.0X", "", "longer name"},
                  {"_VOR_BAZ\\PLACE.EXE", "", "prefix only"},
                  {".\\_VOR_BAZ\\QAROPL.XPF", "HS", "settings"},
                  {"EMPTY.TXT", "", ""},
                  {"_VOR_BAZ\\lower.txt", "", "lower"}});
    keys({});
    ASSERT_TRUE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    EXPECT_NE(work_areas().find("_files"), nullptr);
    EXPECT_EQ(work_areas().current().record_count(), 6u);
    // The member data starts after the header and all six entries: 32 + 128 × 6 = 800, so the
    // offset must exceed 799.
    EXPECT_GT(package_data_offset(), 32u + 128u * 6 - 1);

    // Another work area is selected first, so the test can check that EXTRACT_FILE restores the
    // caller's selection.
    int other = work_areas().lowest_unused();
    work_areas().select(other);
    // "master.0" picks MASTER.0 rather than MASTER.0X, and the fourth argument renames the output
    // inside the member's _VOR_BAZ directory. The R attribute and the stored date and time are
    // applied.
    EXPECT_TRUE(EXTRACT_FILE("master.0", "C:\\CD", "C:\\T", "$m.rar"));
    EXPECT_EQ(work_areas().selected(), other);   // the caller's area stays selected
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/$m.rar"), "master archive");
    auto st = fs().stat("C:\\T\\_VOR_BAZ\\$m.rar");
    EXPECT_EQ(st->attributes & attr::kReadOnly, attr::kReadOnly);
    EXPECT_EQ(st->time.date.dtos(), "20030714");
    EXPECT_EQ(st->time.hms(), "13:05:09");

    EXPECT_TRUE(EXTRACT_FILE("PLACE", "C:\\CD", "C:\\T"));   // a prefix finds the longer name
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/PLACE"), "prefix only");
    // The file is written under the name as queried (lower case on the host), while the HS
    // attributes come from the member.
    EXPECT_TRUE(EXTRACT_FILE("qaropl.xpf", "C:\\CD", "C:\\T"));
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/qaropl.xpf"), "settings");
    EXPECT_EQ(fs().stat("C:\\T\\_VOR_BAZ\\QAROPL.XPF")->attributes & (attr::kHidden | attr::kSystem),
              attr::kHidden | attr::kSystem);
    EXPECT_TRUE(EXTRACT_FILE("empty.txt", "C:\\CD", "C:\\T"));
    EXPECT_TRUE(std::filesystem::exists(box_.host('C', "T/empty.txt")));
    EXPECT_EQ(fs().stat("C:\\T\\EMPTY.TXT")->time.date.dtos(), "20030714");
    // Stored in lower case: never found; not an error.
    EXPECT_TRUE(EXTRACT_FILE("lower.txt", "C:\\CD", "C:\\T"));
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "T/_VOR_BAZ/lower.txt")));
    // A name that no member matches is not an error.
    EXPECT_TRUE(EXTRACT_FILE("NOTHERE.0", "C:\\CD", "C:\\T"));
}

TEST_F(PackageTest, DamagedMemberTable) {
    make_package({{"A.TXT", "", "a"}, {"B.TXT", "", "b"}, {"C.TXT", "", "c"}});
    std::string bad = pkg();
    // Offset 32 + 128 × 2 = 288 starts the third entry, and its tag is overwritten there. The sum
    // is fixed, so only the table check fails.
    bad.replace(32 + 128 * 2, 8, "FILE0002");   // the third entry's tag
    set_pkg(bad, true);
    keys({key::kEnter});
    EXPECT_FALSE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    EXPECT_NE(screen_at_wait(0).find("Główny plik instalacyjny jest uszkodzony."), std::string::npos);
    auto* files = work_areas().find("_files");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->record_count(), 3u);   // two entries and one blank record
    files->go_to(3);
    EXPECT_EQ(rtrim(files->get("SCIEZKA").text()), "");
    // The failed listing leaves no _TMP_VOR.NTX in the destination.
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "T/_TMP_VOR.NTX")));

    // Only a header: the listing fails with "Błąd!!!" and does not loop.
    set_pkg(pkg().substr(0, 32), false);
    keys({key::kEnter});
    EXPECT_FALSE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    EXPECT_NE(screen_at_wait(0).find("Błąd!!!"), std::string::npos);
}

// The listing itself accepts unsafe paths. Each one is refused only when it is extracted, with a
// message per member.
TEST_F(PackageTest, MemberLeavingTheDestinationIsRefused) {
    make_package({{"..\\EVIL.TXT", "", "evil"}, {"C:\\ABS.TXT", "", "abs"}});
    keys({});
    ASSERT_TRUE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    for (const char* name : {"EVIL.TXT", "ABS.TXT"}) {
        keys({key::kEnter});
        EXPECT_FALSE(EXTRACT_FILE(name, "C:\\CD", "C:\\T\\SUB"));
        EXPECT_NE(screen_at_wait(0).find("Niedozwolona ścieżka"), std::string::npos);
    }
    // The destination is C:\T\SUB, so "..\\EVIL.TXT" would have landed in C:\T and "C:\\ABS.TXT"
    // at the drive root; neither file exists.
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "T/EVIL.TXT")));
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "ABS.TXT")));
}

}  // namespace
}  // namespace qaro
