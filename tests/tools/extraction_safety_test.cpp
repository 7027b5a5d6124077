// Extraction of a member never leaves a torn file and never fails in silence; qarotool's package
// collection refuses host names that would make unsafe member paths; an interrupted run's
// temporary files are removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "dos/checksum.h"
#include "dos/file_system.h"
#include "library/lib_data.h"
#include "table/work_area.h"
#include "support/kit_fixture.h"
#include "shell/full_disk.h"
#include "support/sandbox.h"
#include "tools/cleanup.h"
#include "tools/copy_mode.h"
#include "tools/package.h"
#include "tools/package_format.h"

namespace qaro {
namespace {

using test::Sandbox;

std::set<std::string> files_under(const std::string& dir) {
    std::set<std::string> out;
    if (!std::filesystem::exists(dir)) return out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.insert(std::filesystem::relative(e.path(), dir).string());
    return out;
}

// A package C:\CD\QAROVOR.DAT whose first member is _VOR_BAZ\MASTER.0 (100 bytes) and second
// _VOR_BAZ\PLACE.0, listed into C:\T; members are extracted into C:\T.
class ExtractionSafetyTest : public test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        box_.write_host('C', "SRC/M", std::string(100, 'm'));
        box_.write_host('C', "SRC/P", "place");
        std::vector<package::PackItem> items(2);
        items[0].source = "C:\\SRC\\M";
        items[0].member = {"_VOR_BAZ\\MASTER.0", "", "20030714", "130509", 0, 0};
        items[1].source = "C:\\SRC\\P";
        items[1].member = {"_VOR_BAZ\\PLACE.0", "", "20030714", "130509", 0, 0};
        ASSERT_TRUE(fs().make_dir("C:\\CD"));
        ASSERT_TRUE(fs().make_dir("C:\\T"));
        std::string err;
        ASSERT_TRUE(package::write_package("C:\\CD\\QAROVOR.DAT", items, &err)) << err;
    }
    void TearDown() override {
        work_areas().close_all();
        KitTest::TearDown();
    }
    // Rewrites the first entry's length and position (4-byte fields at 102 and 106).
    void set_first_entry(std::uint32_t length, std::uint32_t position) {
        std::string b = box_.read_host('C', "CD/QAROVOR.DAT");
        b.replace(32 + 102, 4, N2BIN(length));
        b.replace(32 + 106, 4, N2BIN(position));
        box_.write_host('C', "CD/QAROVOR.DAT", b);
    }
    void list() {
        keys({});
        ASSERT_TRUE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    }
    // Extracts MASTER.0 as $m.rar expecting a refusal; returns the message shown.
    std::string refused_master() {
        keys({key::kEnter});
        EXPECT_FALSE(EXTRACT_FILE("MASTER.0", "C:\\CD", "C:\\T", "$m.rar"));
        EXPECT_EQ(con_->snapshots.size(), 1u);   // exactly one message
        return con_->snapshots.empty() ? std::string() : screen_at_wait(0);
    }
    std::set<std::string> staged() const { return files_under(box_.host('C', "T/_VOR_BAZ")); }

    Sandbox box_{"C"};
};

TEST_F(ExtractionSafetyTest, MemberRunningPastThePackageEndIsRefused) {
    auto size = static_cast<std::uint32_t>(box_.read_host('C', "CD/QAROVOR.DAT").size());
    auto data_start = static_cast<std::uint32_t>(32 + 128 * 2);
    struct Case {
        const char* what;
        std::uint32_t length, position;
    };
    const Case cases[] = {
        {"claims 100 MiB", 100u << 20, 0},
        {"one byte past the end", size - data_start + 1, 0},
        {"position past the end", 10, size},
        {"position near 4 GiB", 10, 0xFFFFFFF0u},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_first_entry(c.length, c.position);
        list();
        std::string shown = refused_master();
        EXPECT_NE(shown.find("\"_VOR_BAZ\\MASTER.0\""), std::string::npos) << shown;
        EXPECT_NE(shown.find("wykracza poza koniec pliku \"QAROVOR.DAT\""), std::string::npos) << shown;
        EXPECT_NE(last_extraction_error().find("past the end"), std::string::npos);
        EXPECT_EQ(staged(), std::set<std::string>{});
        work_areas().close_all();
    }
    // The exact length at the very end is fine.
    set_first_entry(size - data_start, 0);
    list();
    EXPECT_TRUE(EXTRACT_FILE("MASTER.0", "C:\\CD", "C:\\T", "$m.rar"));
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/$m.rar").size(), size - data_start);
}

// The installer's members are staged into _VOR_BAZ\ only: one the package stores elsewhere would
// be written into the system before its copy is taken, and is refused.
TEST_F(ExtractionSafetyTest, StagedMemberOutsideTheStagingDirectoryIsRefused) {
    std::string b = box_.read_host('C', "CD/QAROVOR.DAT");
    const std::string path = "EXE\\MASTER.0";
    b.replace(32 + 16, package::kPathWidth, path + std::string(package::kPathWidth - path.size(), '\0'));
    box_.write_host('C', "CD/QAROVOR.DAT", b);
    list();
    keys({key::kEnter});
    EXPECT_FALSE(EXTRACT_FILE("MASTER.0", "C:\\CD", "C:\\T", "$m.rar", "_VOR_BAZ\\"));
    const std::string shown = con_->snapshots.empty() ? std::string() : screen_at_wait(0);
    EXPECT_NE(shown.find("Plik pakietu instalacyjnego poza kartoteką _VOR_BAZ\\:"), std::string::npos) << shown;
    EXPECT_NE(last_extraction_error().find("outside _VOR_BAZ\\"), std::string::npos) << last_extraction_error();
    EXPECT_EQ(files_under(box_.host('C', "T")), (std::set<std::string>{"_TMP_VOR.DBF", "_TMP_VOR.NTX"}));
    // Without the limit (copy mode stages into a directory of its own) the member is extracted.
    keys({});
    EXPECT_TRUE(EXTRACT_FILE("MASTER.0", "C:\\CD", "C:\\T", "$m.rar"));
    EXPECT_TRUE(fs().exists("C:\\T\\EXE\\$m.rar"));
}

TEST_F(ExtractionSafetyTest, PackageGoneAfterTheListingIsReported) {
    list();
    ASSERT_TRUE(fs().remove_file("C:\\CD\\QAROVOR.DAT"));   // the CD was taken out
    std::string shown = refused_master();
    EXPECT_NE(shown.find("Brak możliwości otwarcia pliku \"QAROVOR.DAT\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"_VOR_BAZ\\MASTER.0\""), std::string::npos) << shown;
    EXPECT_EQ(staged(), std::set<std::string>{});
    // A member the package never held is still skipped in silence.
    keys({});
    EXPECT_TRUE(EXTRACT_FILE("NOTHERE.0", "C:\\CD", "C:\\T"));
    EXPECT_TRUE(con_->snapshots.empty());
}

TEST_F(ExtractionSafetyTest, MemberLargerThanTheFreeSpaceIsNotWritten) {
    auto& disk = test::install_full_disk(box_, "C");
    disk.set_free_space(60);
    list();
    std::string shown = refused_master();
    EXPECT_NE(shown.find("Za mało miejsca na dysku dla pliku"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"C:\\T\\_VOR_BAZ\\$m.rar\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("potrzeba 100 bajtów, wolne 60 bajtów."), std::string::npos) << shown;
    EXPECT_EQ(staged(), std::set<std::string>{});
    keys({});
    EXPECT_TRUE(EXTRACT_FILE("PLACE.0", "C:\\CD", "C:\\T", "$P.rar"));   // 5 bytes still fit
    EXPECT_EQ(staged(), std::set<std::string>{"$P.rar"});
}

// A write that fails all the same (the disk fills meanwhile) removes its temporary file, leaves
// an old file of that name as it was and names the member, the target and the host's reason.
TEST_F(ExtractionSafetyTest, FailedWriteLeavesNoTornFile) {
    list();
    box_.write_host('C', "T/_VOR_BAZ/$m.rar", "old staged archive");
    auto& disk = test::install_full_disk(box_, "C");
    keys({});
    ASSERT_TRUE(LISTA_PLIKOW("C:\\CD", "C:\\T"));
    disk.fill_after(2);   // the temporary file is made, its first write fails
    std::string shown = refused_master();
    EXPECT_NE(shown.find("Błąd zapisu pliku \"_VOR_BAZ\\MASTER.0\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"C:\\T\\_VOR_BAZ\\$m.rar\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("no space left on device"), std::string::npos) << shown;
    EXPECT_EQ(staged(), std::set<std::string>{"$m.rar"});
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/$m.rar"), "old staged archive");

    disk.disarm();
    keys({});
    EXPECT_TRUE(EXTRACT_FILE("MASTER.0", "C:\\CD", "C:\\T", "$m.rar"));   // and replaced once there is room
    EXPECT_EQ(box_.read_host('C', "T/_VOR_BAZ/$m.rar"), std::string(100, 'm'));
    EXPECT_EQ(staged(), std::set<std::string>{"$m.rar"});
}

TEST(PackageMemberPaths, DosLimitsAndDeviceNames) {
    std::string deep33;
    for (int i = 0; i < 33; ++i) deep33 += "D\\";
    const std::pair<std::string, bool> cases[] = {
        {"_VOR_BAZ\\CON", false},     {"NUL.TXT", false},          {"COM3\\X", false},
        {"_VOR_BAZ\\lpt1.0", false},  {deep33 + "F", false},       {deep33.substr(2) + "F", true},
        {std::string(261, 'N'), false}, {"_VOR_BAZ\\CONFIG.XPF", true},
    };
    for (auto& [path, safe] : cases) EXPECT_EQ(member_path_is_safe(path), safe) << path;
}

// qarotool pack collects a tree; a host file name that would make an unsafe member is refused
// by name.
TEST(PackageCollection, UnsafeHostNamesAreRefusedByName) {
    const char* names[] = {"..\\..\\MASTER.0", "C:MASTER.0", "CON", "nul.txt", "LPT1.DAT"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Sandbox box("C");
        box.write_host('C', "SRC/_VOR_BAZ/GOOD.0", "good");
        std::ofstream(box.host('C', "SRC/_VOR_BAZ/") + name) << "evil";
        std::vector<package::PackItem> items;
        std::string err;
        EXPECT_FALSE(package::collect_tree("C:\\SRC", items, &err));
        EXPECT_NE(err.find("unsafe member path '_VOR_BAZ\\" + upper(name)), std::string::npos) << err;  // names are stored upper-cased
    }
    Sandbox box("C");
    box.write_host('C', "SRC/CONTROL/CONSOLE.TXT", "fine");
    std::vector<package::PackItem> items;
    std::string err;
    EXPECT_TRUE(package::collect_tree("C:\\SRC", items, &err)) << err;
}

TEST(StrayTemporaryFiles, OnlyOurOwnNamesGo) {
    Sandbox box("C");
    const std::pair<const char*, bool> files[] = {
        {"QARO/~Q1A2B3C.TMP", true},  {"QARO/~q0f0f0f.tmp", true},  {"QARO/~QABCDEF.TMP", true},
        {"QARO/~Q12345.TMP", false},  {"QARO/~QXYZ123.TMP", false}, {"QARO/~Q123456.TMPX", false},
        {"QARO/A~Q123456.TMP", false}, {"QARO/PLACE.DBF", false},   {"QARO/SUB/~Q111111.TMP", false},
        {"QARO/_VOR_BAZ/~Q222222.TMP", false},
    };
    for (auto& [f, gone] : files) box.write_host('C', f, "x");
    std::filesystem::create_directories(box.host('C', "QARO/~Q333333.TMP"));
    ASSERT_TRUE(fs().set_attributes("C:\\QARO\\~QABCDEF.TMP", attr::kReadOnly));
    EXPECT_EQ(remove_stray_temp_files("C:\\QARO\\"), 3);
    for (auto& [f, gone] : files) EXPECT_EQ(std::filesystem::exists(box.host('C', f)), !gone) << f;
    EXPECT_TRUE(std::filesystem::is_directory(box.host('C', "QARO/~Q333333.TMP")));
    EXPECT_EQ(remove_stray_temp_files(""), 0);   // never the current directory by accident

    // The installation clean-up removes them from the system directory too.
    box.write_host('C', "QARO/~Q0A0B0C.TMP", "x");
    EXPECT_TRUE(POSPRZATAJ(Value(), "C:\\QARO\\_VOR_BAZ\\", "C:\\QARO\\"));
    EXPECT_FALSE(std::filesystem::exists(box.host('C', "QARO/~Q0A0B0C.TMP")));
    EXPECT_FALSE(std::filesystem::exists(box.host('C', "QARO/_VOR_BAZ/~Q222222.TMP")));
    EXPECT_TRUE(std::filesystem::exists(box.host('C', "QARO/PLACE.DBF")));
}

class CopyModeFailureTest : public test::KitTest {
protected:
    Sandbox box_{"C"};
};

TEST_F(CopyModeFailureTest, ExecutableThatCannotBeCopiedIsReported) {
    box_.write_host('C', "TMP/EXE/MAST.EXE", "master");
    box_.write_host('C', "TMP/EXE/PLACE.EXE", "place");
    std::filesystem::create_directories(box_.host('C', "PROG/MAST.EXE"));   // a directory in the way
    keys({key::kEnter});
    EXPECT_FALSE(KOPKATEXE("C:\\TMP\\", "C:\\PROG"));
    ASSERT_EQ(con_->snapshots.size(), 1u);
    EXPECT_NE(screen_at_wait(0).find("Nie udało się skopiować pliku:"), std::string::npos) << screen_at_wait(0);
    EXPECT_NE(screen_at_wait(0).find("C:\\PROG\\MAST.EXE"), std::string::npos) << screen_at_wait(0);
    EXPECT_EQ(box_.read_host('C', "PROG/PLACE.EXE"), "place");   // the others are still copied
}

// A staged archive that cannot be copied for the unpacking (a full disk) is reported and the
// batch does not run, instead of leaving that module's programs out in silence.
TEST_F(CopyModeFailureTest, StagedArchiveThatCannotBeCopiedStopsTheUnpacking) {
    box_.write_host('C', "TMP/arch/_vor_baz/MASTER.0", "master archive");
    box_.write_host('C', "TMP/arch/_vor_baz/BIS.BAT", "md C:\\TMP\\RAN\r\n");
    std::filesystem::create_directories(box_.host('C', "TMP/exe"));
    auto& disk = test::install_full_disk(box_, "C");
    disk.fill_after(1);
    keys({key::kEnter});
    EXPECT_FALSE(ROZPARCH("P", "C:\\TMP\\"));
    ASSERT_EQ(con_->snapshots.size(), 1u);
    EXPECT_NE(screen_at_wait(0).find("C:\\TMP\\$M.RAR"), std::string::npos) << screen_at_wait(0);
    EXPECT_NE(screen_at_wait(0).find("no space left on device"), std::string::npos) << screen_at_wait(0);
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "TMP/$M.RAR")));
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "TMP/RAN")));
}

}  // namespace
}  // namespace qaro
