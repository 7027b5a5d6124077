/*
 * Tests KOP_FONTY, which copies the .ttf fonts from the installer's fonty directory into the
 * system's fonty directory and then swaps FONTINST.EXE and its manifest in the system's exe
 * directory. Each test fills a sandbox with drives C and D, scripts the keys, runs KOP_FONTY and
 * checks which files are left on C. The failure table shows the order of steps. Fonts are copied
 * first, then the manifest is deleted, then the program is deleted, then the program is copied,
 * and the manifest is copied last. The table rebuilds both trees before every case, so no case
 * sees another case's changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dos/file_system.h"
#include "screen/key_codes.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"
#include "tools/fonts.h"

namespace qaro {
namespace {

using test::Sandbox;

// InstallerAtADriveRoot passes "D:\\" with its backslash, so the start directory is accepted in
// both forms.
constexpr const char* kInstaller = "D:\\INST";   // start directory, no trailing backslash
constexpr const char* kSystem = "C:\\FIRMA\\";
// Every failure screen must show this line under the case's own message.
constexpr const char* kSecondLine = "Fonty firmowe nie będą poprawnie obsłużone!";

class FontsTest : public test::KitTest {
public:
    // Only drives C and D are mapped, so D serves as the installation medium and C as the system
    // disk.
    FontsTest() : box_("CD") {}

    // The installer delivers two fonts and the font program with its manifest; the system has
    // an old font, a read-only old program and an old manifest.
    void standard_setup() {
        // The mixed-case extensions (.TTF, .ttf) must both be treated as fonts, while CZYTAJ.TXT
        // in the same directory must be skipped.
        box_.write_host('D', "INST/fonty/A.TTF", "newA");
        box_.write_host('D', "INST/fonty/B.ttf", "newB");
        box_.write_host('D', "INST/fonty/CZYTAJ.TXT", "not a font");
        box_.write_host('D', "INST/setup/fontinst.exe", "newexe");
        box_.write_host('D', "INST/setup/FONTINST.EXE.MANIFEST", "newman");
        box_.write_host('C', "FIRMA/fonty/A.TTF", "oldA");
        box_.write_host('C', "FIRMA/exe/FONTINST.EXE", "oldexe");
        box_.write_host('C', "FIRMA/exe/FONTINST.EXE.MANIFEST", "oldman");
        // The flag is set through fs() rather than on the host, so replacing the program has to
        // overcome the read-only attribute. Because this ASSERT sits in a void helper, a failure
        // ends only the helper and not the calling test.
        ASSERT_TRUE(fs().set_attributes("C:\\FIRMA\\exe\\FONTINST.EXE", attr::kReadOnly));
    }
    // Returns "<missing>" when the file cannot be read, so an absent file never compares equal to
    // expected content, not even to an empty one.
    std::string read(const std::string& dos) {
        std::string s;
        return fs().read_all(dos, s) ? s : std::string("<missing>");
    }
    // Works on the host tree directly and removes the whole subtree. remove_all does not fail when
    // the path is already gone.
    void remove_host(char drive, const std::string& rel) { std::filesystem::remove_all(box_.host(drive, rel)); }

    Sandbox box_;
};

TEST_F(FontsTest, InstallsFontsAndReplacesTheProgram) {
    standard_setup();
    // With no keys scripted, the empty snapshot list checked below proves that no message waited
    // for a key.
    auto& con = keys({});
    EXPECT_TRUE(KOP_FONTY(kInstaller, kSystem));
    EXPECT_TRUE(con.snapshots.empty());   // no message
    EXPECT_EQ(read("C:\\FIRMA\\fonty\\A.TTF"), "newA");   // overwritten
    EXPECT_EQ(read("C:\\FIRMA\\fonty\\B.ttf"), "newB");
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\fonty\\CZYTAJ.TXT"));
    EXPECT_EQ(read("C:\\FIRMA\\exe\\fontinst.exe"), "newexe");   // the read-only old one went
    EXPECT_EQ(read("C:\\FIRMA\\exe\\FONTINST.EXE.MANIFEST"), "newman");
}

TEST_F(FontsTest, MakesTheFontDirectory) {
    standard_setup();
    // Only C:\FIRMA\fonty is removed and FIRMA itself stays, so KOP_FONTY has to create the font
    // directory.
    remove_host('C', "FIRMA/fonty");
    keys({});
    EXPECT_TRUE(KOP_FONTY(kInstaller, kSystem));
    EXPECT_EQ(read("C:\\FIRMA\\fonty\\A.TTF"), "newA");
}

TEST_F(FontsTest, FailuresStopWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FontsTest&)> change;
        const char* system;
        const char* message;                        // first line
        std::function<void(FontsTest&)> check;      // what stays behind
    } cases[] = {
        {"no fonts on the medium", [](FontsTest& t) { t.remove_host('D', "INST/fonty"); }, kSystem,
         "Brak fontów źródłowych w katalogu FONTY.",
         [](FontsTest& t) {
             // The missing source fonts are detected before the exe directory is touched, so the
             // old program and manifest survive.
             EXPECT_EQ(t.read("C:\\FIRMA\\exe\\fontinst.exe"), "oldexe");
             EXPECT_EQ(t.read("C:\\FIRMA\\exe\\FONTINST.EXE.MANIFEST"), "oldman");
         }},
        {"fonty holds no .ttf", [](FontsTest& t) {
             // A fonty directory holding only non-font files gives the same message as a missing
             // directory.
             t.remove_host('D', "INST/fonty/A.TTF");
             t.remove_host('D', "INST/fonty/B.ttf");
         }, kSystem, "Brak fontów źródłowych w katalogu FONTY.", nullptr},
        {"system directory missing", nullptr, "C:\\NIEMA\\", "Brak katalogu FONTY w katalogu FIRMY.",
         [](FontsTest&) { EXPECT_FALSE(fs().exists("C:\\NIEMA")); }},
        {"old font read-only", [](FontsTest&) {
             // The copy of A.TTF fails first and the whole run stops there, so B.ttf and the
             // program stay as they were.
             ASSERT_TRUE(fs().set_attributes("C:\\FIRMA\\fonty\\A.TTF", attr::kReadOnly));
         }, kSystem, "Font A.TTF nie został skopiowany.",
         [](FontsTest& t) {
             EXPECT_EQ(t.read("C:\\FIRMA\\fonty\\A.TTF"), "oldA");
             EXPECT_FALSE(fs().exists("C:\\FIRMA\\fonty\\B.ttf"));   // the rest is not copied
             EXPECT_EQ(t.read("C:\\FIRMA\\exe\\fontinst.exe"), "oldexe");
         }},
        {"manifest cannot be deleted", [](FontsTest& t) {
             // A directory named like the manifest cannot be deleted as a file. The program is
             // still the old one, which shows the manifest is deleted before the program.
             t.remove_host('C', "FIRMA/exe/FONTINST.EXE.MANIFEST");
             std::filesystem::create_directories(t.box_.host('C', "FIRMA/exe/FONTINST.EXE.MANIFEST"));
         }, kSystem, "Błąd przy usuwaniu pliku FONTINST.EXE.MANIFEST.",
         [](FontsTest& t) { EXPECT_EQ(t.read("C:\\FIRMA\\exe\\fontinst.exe"), "oldexe"); }},
        {"program cannot be deleted", [](FontsTest& t) {
             // Here the manifest has already been deleted when deleting the program fails.
             t.remove_host('C', "FIRMA/exe/FONTINST.EXE");
             std::filesystem::create_directories(t.box_.host('C', "FIRMA/exe/FONTINST.EXE"));
         }, kSystem, "Błąd przy usuwaniu pliku FONTINST.EXE.",
         [](FontsTest&) { EXPECT_FALSE(fs().exists("C:\\FIRMA\\exe\\FONTINST.EXE.MANIFEST")); }},
        {"program missing on the medium", [](FontsTest& t) { t.remove_host('D', "INST/setup/fontinst.exe"); },
         kSystem, "Brak pliku FONTINST.EXE w katalogu instalacyjnym.",
         [](FontsTest& t) {
             // Nothing is rolled back: the old program and manifest are gone, the fonts stay.
             EXPECT_FALSE(fs().exists("C:\\FIRMA\\exe\\fontinst.exe"));
             // Deletion comes before copying, so a missing source program leaves the exe directory
             // without both files.
             EXPECT_FALSE(fs().exists("C:\\FIRMA\\exe\\FONTINST.EXE.MANIFEST"));
             EXPECT_EQ(t.read("C:\\FIRMA\\fonty\\B.ttf"), "newB");
         }},
        {"no exe directory", [](FontsTest& t) { t.remove_host('C', "FIRMA/exe"); }, kSystem,
         "Błąd przy kopiowaniu pliku FONTINST.EXE.", nullptr},
        {"manifest missing on the medium",
         [](FontsTest& t) { t.remove_host('D', "INST/setup/FONTINST.EXE.MANIFEST"); }, kSystem,
         "Brak pliku FONTINST.EXE.MANIFEST w katalogu instalacyjnym.",
         [](FontsTest& t) {
             // The program is copied before the manifest is looked up on the medium.
             EXPECT_EQ(t.read("C:\\FIRMA\\exe\\fontinst.exe"), "newexe");
             EXPECT_FALSE(fs().exists("C:\\FIRMA\\exe\\FONTINST.EXE.MANIFEST"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are wiped before each case, so a case's changes cannot carry into the next
        // one.
        remove_host('C', "FIRMA");
        remove_host('D', "INST");
        standard_setup();
        if (c.change) c.change(*this);
        reset();
        // A single Enter answers the one message. A second message would find no key left.
        auto& con = keys({key::kEnter});
        EXPECT_FALSE(KOP_FONTY(kInstaller, c.system));
        ASSERT_EQ(con.snapshots.size(), 1u);   // one message, one key
        // Wait 0 is the only key wait, and its screen holds the message.
        const std::string screen = screen_at_wait(0);
        EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
        EXPECT_NE(screen.find(kSecondLine), std::string::npos) << screen;
        if (c.check) c.check(*this);
    }
}

// C holds only FIRMA\exe, with no fonts and no old program or manifest. Deleting files that are
// not there must therefore not count as a failure, and the fonty directory gets created.
TEST_F(FontsTest, InstallerAtADriveRoot) {
    box_.write_host('D', "fonty/A.TTF", "newA");
    box_.write_host('D', "setup/fontinst.exe", "newexe");
    box_.write_host('D', "setup/FONTINST.EXE.MANIFEST", "newman");
    std::filesystem::create_directories(box_.host('C', "FIRMA/exe"));
    keys({});
    EXPECT_TRUE(KOP_FONTY("D:\\", kSystem));
    EXPECT_EQ(read("C:\\FIRMA\\fonty\\A.TTF"), "newA");
    EXPECT_EQ(read("C:\\FIRMA\\exe\\fontinst.exe"), "newexe");
}

}  // namespace
}  // namespace qaro
