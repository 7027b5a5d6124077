// Installation from a diskette set in two stages, and the executable copy mode.
#include <gtest/gtest.h>

#include "scenario.h"

namespace qaro::scenario {
namespace {

class DisketteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample CD is made first, because the split below reads its package file.
        ASSERT_EQ(m.make_cd().exit_code, 0);
        write_file(m.root() + "/with/$sh.exe", "installer program");
        write_file(m.root() + "/with/licencja.txt", "Licencja systemu qaroVORANTA\r\n");
        write_file(m.root() + "/with/reklama.cfg", "reklama");
        // Splits the package into three pieces under set/1 to set/3. The files under with/ go onto
        // diskette 1, and reklama.cfg later reaches C:\QARO from there.
        auto r = run({bin("qarotool"), "split", m.cd("QAROVOR.DAT"), m.root() + "/set", "3", "--with", m.root() + "/with"},
                     m.root());
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // Every test starts with diskette 1 in drive A:.
        insert(1);
    }
    // Puts diskette n into drive A: (as a key-script command line when `script` is set).
    std::string swap_command(int n) const {
        // Empties A: and copies diskette n into it. The leading "!" makes this a host command when
        // it stands in a key script.
        return "!rm -rf '" + m.a() + "'/* && cp '" + m.root() + "/set/" + std::to_string(n) + "'/* '" + m.a() + "'/";
    }
    // Drops the "!" and runs the command through the shell. A non-zero status fails the test, but
    // the ASSERT returns only from insert.
    void insert(int n) { ASSERT_EQ(std::system(swap_command(n).substr(1).c_str()), 0); }

    // First stage from diskette 1: Latin 2, licence accepted, C:\QARO created. Hands over.
    void first_stage() {
        m.set_cwd(m.a());
        // Exit code 0 marks the hand-over to the second stage. A completed installation exits with
        // 1 and an aborted one with 2.
        auto r = m.install({}, {"UP", "ENTER", "ENTER", "\"T\"", "CTRL-Y", "\"C:\\QARO\"", "ENTER", "\"T\""});
        ASSERT_EQ(r.exit_code, 0) << r.output << m.screens();
    }
    Result second_stage(const std::vector<std::string>& keys) {
        m.set_cwd(m.c("QARO"));
        // Runs in C:\QARO with "second A:", the same call the rewritten instal.bat makes.
        return m.install({"second", "A:"}, keys);
    }
    // Keys of the second stage after the diskettes are joined: Płace, install, no network, user.
    static std::vector<std::string> after_joining() {
        return {"ENTER", "CTRL-W", "ENTER", "ENTER", "\"N\"", "\"Firma\"", "ENTER", "# no fonts on the diskette", "ENTER",
                "# closing box", "ENTER"};
    }
    Machine m;
};

// The pieces joined in diskette order, 1 then 2 then 3, must give back the package byte for byte.
TEST_F(DisketteTest, SplitPiecesJoinToThePackage) {
    std::string joined;
    for (int n = 1; n <= 3; ++n) joined += read_file(m.root() + "/set/" + std::to_string(n) + "/qarovor.dat");
    EXPECT_EQ(joined, read_file(m.cd("QAROVOR.DAT")));
    EXPECT_EQ(read_file(m.root() + "/set/1/DYSK_1"), "DD");
    EXPECT_TRUE(fsys::exists(m.root() + "/set/2/DYSK_2"));
    EXPECT_EQ(read_file(m.root() + "/set/1/$sh.exe"), "installer program");
    // Before the hand-over, diskette 1's batch only starts the installer.
    EXPECT_EQ(read_file(m.root() + "/set/1/instal.bat"), "@$sh.exe\r\n@rem Prosze nie modyfikowac tego pliku\r\n");
}

TEST_F(DisketteTest, ThreeDiskettesThroughBothStages) {
    first_stage();
    EXPECT_TRUE(fsys::exists(m.c("QARO/instal.xpf")));
    EXPECT_EQ(read_file(m.c("QARO/$sh.exe")), "installer program");
    // After the first stage, the batch on A: goes on into C:\QARO, runs the second stage from
    // there and deletes the installer copy.
    EXPECT_EQ(read_file(m.a("instal.bat")),
              "@$sh.exe\r\n@CD C:\\QARO\r\n@C:\r\n@$sh.exe second A:\r\n@del C:\\QARO\\$sh.exe\r\n"
              "@rem Prosze nie modyfikowac tego pliku\r\n");
    EXPECT_EQ(m.screens().find("zakończona"), std::string::npos);   // no closing box after the hand-over

    m.clear_screens();
    // Each swap is confirmed with "T". Once diskette 3 completes the package, diskette 1 is asked
    // for again before the keys of after_joining.
    std::vector<std::string> keys = {swap_command(2), "\"T\"", swap_command(3), "\"T\"",
                                     "# all joined: the first diskette again", swap_command(1), "ENTER"};
    for (auto& k : after_joining()) keys.push_back(k);
    auto r = second_stage(keys);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    std::string screens = m.screens();
    EXPECT_NE(screens.find("Wloz do stacji dyskietke numer 2."), std::string::npos) << screens;
    EXPECT_NE(screens.find("Wloz do stacji pierwsza dyskietke instalacyjna"), std::string::npos);
    EXPECT_EQ(screens.find("Wprowadź kartotekę"), std::string::npos);   // no directory entry again
    EXPECT_EQ(screens.find("Warunki licencji"), std::string::npos);
    EXPECT_TRUE(fsys::exists(m.c("QARO/EXE/PLACE.EXE")));
    EXPECT_EQ(read_file(m.c("QARO/reklama.cfg")), "reklama");
    // The joined package and instal.xpf are both removed once the installation ends.
    EXPECT_FALSE(fsys::exists(m.c("QARO/qarovor.dat")));   // the joined package is deleted
    EXPECT_FALSE(fsys::exists(m.c("QARO/instal.xpf")));
    EXPECT_NE(m.xpf(m.c("QARO/PLACE.XPF")).find("program PL`ACE, Firma /wer. 27.10"), std::string::npos);
}

TEST_F(DisketteTest, DisketteOutOfOrderIsAskedForAgain) {
    first_stage();
    m.clear_screens();
    // Diskette 3 offered first does not count, so diskette 2 is requested again before 3 is
    // accepted.
    std::vector<std::string> keys = {swap_command(3), "\"T\"", swap_command(2), "\"T\"", swap_command(3), "\"T\"",
                                     swap_command(1), "ENTER"};
    for (auto& k : after_joining()) keys.push_back(k);
    auto r = second_stage(keys);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    std::string screens = m.screens();
    std::size_t first = screens.find("dyskietke numer 2.");
    ASSERT_NE(first, std::string::npos);
    // The second prompt is searched for only after the first "=====" that follows the first
    // prompt. This proves the request was shown again rather than found once.
    EXPECT_NE(screens.find("dyskietke numer 2.", screens.find("=====", first)), std::string::npos);   // asked again
    EXPECT_TRUE(fsys::exists(m.c("QARO/EXE/PLACE.EXE")));
}

TEST_F(DisketteTest, PiecesLongerThanThePackageNeverJoin) {
    first_stage();
    std::string piece = m.root() + "/set/3/qarovor.dat";
    // With "extra" appended, the pieces add up to more than the package, so three diskettes never
    // complete it and a fourth is asked for.
    write_file(piece, read_file(piece) + "extra");
    m.clear_screens();
    auto r = second_stage({swap_command(2), "\"T\"", swap_command(3), "\"T\"", "# diskette 4? no", "\"N\"",
                           swap_command(1), "ENTER", "# closing box", "ENTER"});
    // Answering "N" to the fourth-diskette prompt aborts, and nothing is staged in C:\QARO.
    EXPECT_EQ(r.exit_code, 2) << r.output;   // aborted
    EXPECT_NE(m.screens().find("dyskietke numer 4."), std::string::npos);
    EXPECT_FALSE(fsys::exists(m.c("QARO/qarovor.dat")));
    EXPECT_FALSE(fsys::exists(m.c("QARO/EXE")));
}

TEST_F(DisketteTest, DeclinedPromptEndsTheInstallation) {
    first_stage();
    // Declining the very first diskette prompt is enough to end the installation.
    auto r = second_stage({"\"N\"", "# closing box", "ENTER"});
    EXPECT_EQ(r.exit_code, 2) << r.output;   // aborted
    EXPECT_NE(r.output.find("qarovor: installation aborted: the diskettes could not be joined"), std::string::npos) << r.output;
    EXPECT_FALSE(fsys::exists(m.c("QARO/qarovor.dat")));
    EXPECT_FALSE(fsys::exists(m.c("QARO/EXE")));
}

TEST_F(DisketteTest, SecondStageWithoutHandoverEndsAsAborted) {
    // C:\QARO exists, but no first stage ran, so the second stage has nothing handed over to it.
    fsys::create_directories(m.c("QARO"));
    auto r = second_stage({"ENTER"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(m.screens().find("przerwana."), std::string::npos);
    EXPECT_EQ(m.screens().find("zakonczona."), std::string::npos);
}

TEST(CopyModeTest, RefreshesExecutablesAndCleansTheTemporaryDirectory) {
    Machine m;
    ASSERT_EQ(m.make_cd().exit_code, 0);
    write_file(m.c("PROG/MAST.EXE"), "old master");
    write_file(m.c("PROG/DANE.DBF"), "company data");
    // MAST.EXE is made read-only, so the test checks that copy mode still replaces it.
    fsys::permissions(m.c("PROG/MAST.EXE"), fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                      fsys::perm_options::remove);
    write_file(m.c("TMPK/OLD.TXT"), "left by an earlier run");
    // The "-" entries are placeholders, the module letters carry surrounding spaces, and C:\TMPK
    // is the temporary directory that must be removed.
    auto r = m.install({"kopexe", "-", "C:\\PROG", "-", " PB ", "C:\\TMPK"}, {});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(read_file(m.c("PROG/MAST.EXE")), "old master");
    EXPECT_NE(read_file(m.c("PROG/MAST.EXE")).find("qaroVORANTA MAST"), std::string::npos);
    for (const char* f : {"PROG/PLACE.EXE", "PROG/BANK.EXE", "PROG/DOSPRINT.EXE", "PROG/PLACE.DBC", "PROG/MASTER.DBC"})
        EXPECT_TRUE(fsys::exists(m.c(f))) << f;
    // With this module selection, KADRY.EXE is not copied, and the data file beside the
    // executables stays as it was.
    EXPECT_FALSE(fsys::exists(m.c("PROG/KADRY.EXE")));
    EXPECT_EQ(read_file(m.c("PROG/DANE.DBF")), "company data");
    // gtest evaluates the streamed lambda only when the check fails, so the leftover files of TMPK
    // are listed only then.
    EXPECT_FALSE(fsys::exists(m.c("TMPK"))) << [&] { std::string s; for (auto& e : fsys::recursive_directory_iterator(m.c("TMPK"))) s += e.path().string() + "\n"; return s; }();
}

}  // namespace
}  // namespace qaro::scenario
