// The installer end to end on the drives of the host it runs on: the same scenarios pass on
// POSIX (drives through QARO_DRIVES) and on Windows (real drive letters).
#include <gtest/gtest.h>

#include "dos/checksum.h"
#include "library/lib_data.h"
#include "scenario_host/host_machine.h"

namespace qaro::test {
namespace {

// A directory with nothing in it. An empty drive root has no entries at all, not even "." and
// "..", which the C runtime on Windows reports as a missing directory.
bool empty_dir(const std::string& p) {
    std::error_code ec;
    fsys::directory_iterator it(p, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory && fsys::is_directory(p);
    return it == fsys::directory_iterator();
}

class HostScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = m.make_cd();
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    // The package with the member stored as `from` renamed to `to` (same length), the checksum
    // made right again, so that only the name is wrong.
    void rename_member(const std::string& from, const std::string& to) {
        ASSERT_EQ(from.size(), to.size());
        std::string pkg = read_file(m.cd("QAROVOR.DAT"));
        auto at = pkg.find(from);
        ASSERT_NE(at, std::string::npos);
        pkg.replace(at, from.size(), to);
        for (int i = 12; i < 16; ++i) pkg[static_cast<std::size_t>(i)] = '\0';
        pkg.replace(12, 4, N2BIN(crc32_of(pkg)));
        write_file(m.cd("QAROVOR.DAT"), pkg);
    }
    HostMachine m;
};

TEST_F(HostScenarioTest, UnattendedCompleteInstallationAndUpdate) {
    auto r = m.install({"K", "S", m.hd_dos("qaro"), "", "pb"}, {"\"Kowalski\"", "ENTER", "ENTER"});
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    for (const char* f : {"QARO/EXE/PLACE.EXE", "QARO/EXE/BANK.EXE", "QARO/EXE/MAST.EXE", "QARO/siec", "QARO/PLACE.XPF"})
        EXPECT_TRUE(fsys::exists(m.hd(f))) << f;
    EXPECT_FALSE(fsys::exists(m.hd("QARO/EXE/KADRY.EXE")));
    EXPECT_NE(m.qarotool({"xpf", m.hd("QARO/PLACE.XPF")}).output.find("program PL`ACE, Kowalski /wer. 27.10"),
              std::string::npos);
    EXPECT_NE(r.output.find("installation completed in " + m.hd_dos("QARO\\")), std::string::npos) << r.output;

    // An update through qarovor adding Kadry keeps the company's data and the user's name.
    std::string company = read_file(m.hd("QARO/PRZEDS.DBF"));
    write_file(m.hd("QARO/PRZEDS.DBF"), company + "company data");
    m.clear_screens();
    r = m.install({"K", "B", m.hd_dos("QARO"), "", "PBK"}, {"ESC", "ENTER"});
    EXPECT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_EQ(read_file(m.hd("QARO/PRZEDS.DBF")), company + "company data");
    EXPECT_TRUE(fsys::exists(m.hd("QARO/EXE/KADRY.EXE")));
    EXPECT_NE(m.qarotool({"xpf", m.hd("QARO/KADRY.XPF")}).output.find("program KADRY, Kowalski /wer. 27.10"),
              std::string::npos);
    EXPECT_FALSE(fsys::exists(m.hd("QARO/MODYFIK")));
}

TEST_F(HostScenarioTest, DisketteSetThroughBothStages) {
    write_file(m.scratch("with/$sh.exe"), "installer program");
    write_file(m.scratch("with/licencja.txt"), "Licencja systemu qaroVORANTA\r\n");
    auto r = m.qarotool({"split", m.cd("QAROVOR.DAT"), m.scratch("set"), "2", "--with", m.scratch("with")});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    m.insert(m.scratch("set/1"));

    // First stage from the diskette: Latin 2, licence accepted, the system directory made.
    r = m.install({}, {"UP", "ENTER", "ENTER", "\"T\"", "CTRL-Y", "\"" + m.hd_dos("QARO") + "\"", "ENTER", "\"T\""}, m.a());
    ASSERT_EQ(r.exit_code, 0) << r.output << m.screens();
    std::string hd(1, m.hd_letter()), fd(1, m.a_letter());
    EXPECT_EQ(read_file(m.a("instal.bat")), "@$sh.exe\r\n@CD " + hd + ":\\QARO\r\n@" + hd + ":\r\n@$sh.exe second " + fd +
                                                ":\r\n@del " + hd + ":\\QARO\\$sh.exe\r\n"
                                                "@rem Prosze nie modyfikowac tego pliku\r\n");

    // Second stage in the system directory: diskette 2 is asked for, then the first again.
    m.clear_screens();
    std::vector<std::string> keys = {m.swap_command(m.scratch("set/2")), "\"T\"", m.swap_command(m.scratch("set/1")),
                                     "ENTER", "ENTER", "CTRL-W", "ENTER", "ENTER", "\"N\"", "\"Firma\"", "ENTER",
                                     "ENTER", "ENTER"};
    r = m.install({"second", fd + ":"}, keys, m.hd("QARO"));
    EXPECT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_NE(m.screens().find("Wloz do stacji dyskietke numer 2."), std::string::npos);
    EXPECT_TRUE(fsys::exists(m.hd("QARO/EXE/PLACE.EXE")));
    EXPECT_FALSE(fsys::exists(m.hd("QARO/qarovor.dat")));
    EXPECT_NE(m.qarotool({"xpf", m.hd("QARO/PLACE.XPF")}).output.find("program PL`ACE, Firma /wer. 27.10"),
              std::string::npos);
}

TEST_F(HostScenarioTest, DamagedPackageIsRefused) {
    std::string pkg = read_file(m.cd("QAROVOR.DAT"));
    pkg[pkg.size() / 2] ^= 0x20;
    write_file(m.cd("QAROVOR.DAT"), pkg);
    auto r = m.install({}, {"UP", "ENTER", "ENTER", "\"T\"", "ENTER", "ENTER"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(m.screens().find("został uszkodzony lub jego zawartość została zmieniona."), std::string::npos);
    EXPECT_TRUE(empty_dir(m.hd()));   // nothing was written on the hard disk
}

// Member paths that leave the system directory, hold characters no file name may have, or name
// a device (with or without an extension) as a directory: the installation ends with the member named, and nothing is
// written outside, to a device or in the system directory's place.
TEST_F(HostScenarioTest, UnsafeMemberNamesAreRefused) {
    const std::string from = "_VOR_BAZ\\MASTER.0";
    const char* const names[] = {"..\\..\\..\\MASTER.0", "AUX\\VOR_\\MASTER.0", "COM1\\VOR\\MASTER.0",
                                 "NUL.X\\VO\\MASTER.0", "_V<>_BAZ\\MASTER.0", "_V:R_BAZ\\MASTER.0",
                                 "_V|R_BAZ\\MASTER.0"};
    const std::string pristine = read_file(m.cd("QAROVOR.DAT"));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        write_file(m.cd("QAROVOR.DAT"), pristine);
        rename_member(from, name);
        m.clear_screens();
        auto r = m.install({"K", "B", m.hd_dos("QARO"), "", "P"}, {"ENTER", "ENTER"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(m.screens().find(name), std::string::npos) << m.screens();
        EXPECT_FALSE(fsys::exists(m.hd("MASTER.0")));
        EXPECT_FALSE(fsys::exists(m.hd("QARO/EXE/MAST.EXE")));
        std::error_code ec;
        fsys::remove_all(m.hd("QARO"), ec);
    }
}

}  // namespace
}  // namespace qaro::test
