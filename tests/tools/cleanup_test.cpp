/*
 * Tests POSPRZATAJ, which takes a staging path and a system directory and clears that system
 * directory of staging contents, the migration tree and known leftover files, and DELFILE, which
 * deletes files matching a mask. The fixture builds an installed system directory on a sandboxed
 * C: drive, then each test runs the call and checks through has() what is left on the host.
 * POSPRZATAJ returns true in every case shown, including when files refuse deletion or nothing is
 * there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/file_system.h"
#include "support/sandbox.h"
#include "tools/cleanup.h"

namespace qaro {
namespace {

using test::Sandbox;

// Mixed-case names are included on purpose; every test checks each of these one by one, so adding
// a name here extends all of them.
constexpr const char* kLeftovers[] = {"_TMP_VOR.DBF", "_TMP_VOR.NTX", "bis.bat", "winrar.exe",
                                      "default.sfx",  "$dp.rar",      "$do.rar"};

class CleanupTest : public ::testing::Test {
protected:
    // A system directory after an installation: staging and migration trees, the leftover files
    // and the suite's own files, which must stay.
    void installed_leftovers(const std::string& base) {
        // Leftovers sit directly in the system directory; the suite files written below must
        // survive every clean-up.
        for (const char* f : kLeftovers) box_.write_host('C', base + f, "x");
        box_.write_host('C', base + "_VOR_BAZ/MAST.RAR", "x");
        box_.write_host('C', base + "_VOR_BAZ/SUB/DEEP/X.DBF", "x");
        box_.write_host('C', base + "_VOR_BAZ/RO.TXT", "x");
        box_.write_host('C', base + "MODYFIK/PLACE.STM", "x");
        box_.write_host('C', base + "MODYFIK/NOWE/KADRY.DBF", "x");
        box_.write_host('C', base + "PLACE.DBN", "suite");
        box_.write_host('C', base + "QAROPL.XPF", "suite");
        box_.write_host('C', base + "EXE/MAST.EXE", "suite");
        // A read-only file inside the staging tree; the first test expects _VOR_BAZ to end up
        // empty anyway, so cleanup has to get past this attribute.
        ASSERT_TRUE(fs().set_attributes("C:\\" + dos(base) + "_VOR_BAZ\\RO.TXT", attr::kReadOnly));
    }
    // Turns "FIRMA/" into "FIRMA\" so the same base serves both the host helpers and fs() DOS
    // paths.
    static std::string dos(std::string s) {
        for (auto& c : s)
            if (c == '/') c = '\\';
        return s;
    }
    // Looks at the host disk directly rather than through fs(), so the result does not depend on
    // the emulated layer.
    bool has(const std::string& rel) const { return std::filesystem::exists(box_.host('C', rel)); }

    Sandbox box_{"C"};
};

TEST_F(CleanupTest, RemovesStagingMigrationAndLeftovers) {
    installed_leftovers("FIRMA/");
    // The staging path comes first and the system directory second, both with a trailing
    // backslash.
    EXPECT_TRUE(POSPRZATAJ(Value(Array{Value("PK")}), "C:\\FIRMA\\_VOR_BAZ\\", "C:\\FIRMA\\"));
    EXPECT_TRUE(has("FIRMA/_VOR_BAZ"));   // emptied; the caller removes it
    EXPECT_TRUE(std::filesystem::is_empty(box_.host('C', "FIRMA/_VOR_BAZ")));
    EXPECT_FALSE(has("FIRMA/MODYFIK"));
    for (const char* f : kLeftovers) EXPECT_FALSE(has(std::string("FIRMA/") + f)) << f;
    for (const char* f : {"FIRMA/PLACE.DBN", "FIRMA/QAROPL.XPF", "FIRMA/EXE/MAST.EXE"}) EXPECT_TRUE(has(f)) << f;
}

// Our directories as links, and a link inside one: the links go, what they point to stays.
TEST_F(CleanupTest, LinksGoThemselvesNeverWhatTheyPointTo) {
    installed_leftovers("FIRMA/");
    box_.write_host('C', "OUT/KEEP.DBF", "another company's table");
    std::filesystem::remove_all(box_.host('C', "FIRMA/_VOR_BAZ"));
    std::error_code ec;
    // Swaps the real staging directory for a link to OUT; platforms that refuse to create links
    // skip the test.
    std::filesystem::create_directory_symlink(box_.host('C', "OUT"), box_.host('C', "FIRMA/_VOR_BAZ"), ec);
    if (ec) GTEST_SKIP() << "links cannot be made here";
    std::filesystem::create_directory_symlink(box_.host('C', "OUT"), box_.host('C', "FIRMA/MODYFIK/NOWE/LINK"), ec);
    ASSERT_FALSE(ec);
    EXPECT_TRUE(POSPRZATAJ(Value(), "C:\\FIRMA\\_VOR_BAZ\\", "C:\\FIRMA\\"));
    EXPECT_FALSE(has("FIRMA/MODYFIK"));
    EXPECT_FALSE(std::filesystem::is_symlink(box_.host('C', "FIRMA/_VOR_BAZ")));
    EXPECT_EQ(box_.read_host('C', "OUT/KEEP.DBF"), "another company's table");
}

TEST_F(CleanupTest, EmptyStagingArgumentDeletesNoTree) {
    installed_leftovers("FIRMA/");
    // An empty staging path leaves the whole staging tree, but the migration tree and leftovers
    // still go.
    EXPECT_TRUE(POSPRZATAJ(Value(), "", "C:\\FIRMA\\"));
    EXPECT_TRUE(has("FIRMA/_VOR_BAZ/SUB/DEEP/X.DBF"));
    EXPECT_FALSE(has("FIRMA/MODYFIK"));
    for (const char* f : kLeftovers) EXPECT_FALSE(has(std::string("FIRMA/") + f)) << f;
}

TEST_F(CleanupTest, FilesThatCannotBeDeletedStaySilently) {
    installed_leftovers("FIRMA/");
    // Only this one leftover is protected; the checks below show the files listed after it are
    // still deleted.
    ASSERT_TRUE(fs().set_attributes("C:\\FIRMA\\winrar.exe", attr::kReadOnly));
    EXPECT_TRUE(POSPRZATAJ(Value(), "C:\\FIRMA\\_VOR_BAZ\\", "C:\\FIRMA\\"));
    EXPECT_TRUE(has("FIRMA/winrar.exe"));
    EXPECT_FALSE(has("FIRMA/default.sfx"));   // the files after it are still deleted
    EXPECT_FALSE(has("FIRMA/$do.rar"));
    EXPECT_FALSE(has("FIRMA/MODYFIK"));
}

TEST_F(CleanupTest, UnknownSystemDirectoryTouchesNothing) {
    // The current directory holds the same names; without a system directory none is ours.
    installed_leftovers("");
    EXPECT_TRUE(POSPRZATAJ(Value(), "", ""));
    // A blank system directory counts as none, even when a relative staging path is given.
    EXPECT_TRUE(POSPRZATAJ(Value(), "_VOR_BAZ\\", "  "));
    EXPECT_TRUE(has("MODYFIK/PLACE.STM"));
    EXPECT_TRUE(has("_VOR_BAZ/MAST.RAR"));
    for (const char* f : kLeftovers) EXPECT_TRUE(has(f)) << f;
}

TEST_F(CleanupTest, NothingToRemove) {
    std::filesystem::create_directories(box_.host('C', "FIRMA"));
    box_.write_host('C', "FIRMA/PLACE.DBN", "suite");
    EXPECT_TRUE(POSPRZATAJ(Value(), "C:\\FIRMA\\_VOR_BAZ\\", "C:\\FIRMA\\"));
    EXPECT_TRUE(has("FIRMA/PLACE.DBN"));
    // Cleanup must not create the missing staging directory.
    EXPECT_FALSE(has("FIRMA/_VOR_BAZ"));
}

TEST_F(CleanupTest, DeleteFilesByMask) {
    struct Case {
        const char* mask;
        std::vector<const char*> gone, kept;
    } cases[] = {
        {"*.*", {"A.TXT", "B.DAT", "C"}, {"SUB/D.TXT", "RO.TXT"}},
        {"*.txt", {"A.TXT"}, {"B.DAT", "C", "SUB/D.TXT", "RO.TXT"}},
        {"*.XYZ", {}, {"A.TXT", "B.DAT", "C", "SUB/D.TXT", "RO.TXT"}},   // no match: nothing happens
    };
    for (const auto& c : cases) {
        // The tree is rebuilt for each mask because the "*.*" case deletes files the later cases
        // expect.
        std::filesystem::remove_all(box_.host('C', "FIRMA"));
        for (const char* f : {"A.TXT", "B.DAT", "C", "SUB/D.TXT", "RO.TXT"}) box_.write_host('C', std::string("FIRMA/PIT/") + f, "x");
        // The read-only file stays under every mask, "*.*" included.
        ASSERT_TRUE(fs().set_attributes("C:\\FIRMA\\PIT\\RO.TXT", attr::kReadOnly));
        DELFILE("C:\\FIRMA\\PIT\\", c.mask);
        for (const char* f : c.gone) EXPECT_FALSE(has(std::string("FIRMA/PIT/") + f)) << c.mask << " " << f;
        for (const char* f : c.kept) EXPECT_TRUE(has(std::string("FIRMA/PIT/") + f)) << c.mask << " " << f;
        EXPECT_TRUE(has("FIRMA/PIT/SUB"));   // subdirectories are never entered or removed
    }
    // Only checks that a missing directory neither throws nor crashes.
    DELFILE("C:\\NIEMA\\", "*.*");   // a missing directory is nothing to do
}

}  // namespace
}  // namespace qaro
