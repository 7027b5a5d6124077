// What an archive may not do to the disk: escape by a device name or DOS limits, fill the disk,
// or leave a partial file when a write fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "full_disk.h"
#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "shell/command_interpreter.h"
#include "shell/member_path.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

using test::ArchiveFormat;
using test::Sandbox;
using test::TestMember;

std::string repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// Files under a host directory, relative, directories left out.
std::set<std::string> files_under(const std::string& dir) {
    std::set<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.insert(std::filesystem::relative(e.path(), dir).string());
    return out;
}

InterpreterRun unpack(const std::string& command, std::string& console) {
    InterpreterOptions o;
    o.confine_to = "C:\\QARO";
    o.console = &console;
    return run_interpreter("/C " + command, o);
}

TEST(MemberPathLimits, DeviceNamesDepthAndLength) {
    std::string deep32 = repeat("D/", 32) + "F.TXT";   // 32 directories above the file
    std::string long260 = repeat("ABCDEFGHI/", 25) + "LAST.TXT.X";   // 260 characters
    ASSERT_EQ(long260.size(), 260u);
    struct Case {
        std::string path;
        bool safe;
    };
    const Case cases[] = {
        {"CON", false},           {"nul.txt", false},          {"EXE/Aux.dat", false},
        {"prn", false},           {"COM1", false},             {"lpt9.log", false},
        {"COM1.dat/X.TXT", false}, {"con /X.TXT", false},      {"...", false},
        {".. /x.txt", false},     {repeat("D/", 33) + "F.TXT", false},
        {long260 + "X", false},   {repeat("a/", 1000) + "f", false},
        {"CONSOLE.TXT", true},    {"COM0", true},              {"LPT10.TXT", true},
        {"NULL", true},           {"XCON", true},              {deep32, true},
        {long260, true},          {"EXE/MAST.EXE", true},
    };
    for (auto& c : cases) EXPECT_EQ(shell::safe_member_parts(c.path).has_value(), c.safe) << c.path.substr(0, 80);
}

class UnpackerLimitsTest : public ::testing::Test {
protected:
    UnpackerLimitsTest() : box_("C", "QARO") {}
    Sandbox box_;
    std::string console_;
};

// A tar with one member a thousand directories deep used to take seconds per level; it is
// refused at once, and so is every member beyond DOS limits, while the others arrive.
TEST_F(UnpackerLimitsTest, DeepLongAndDeviceMembersAreRefusedAtOnce) {
    box_.write_host('C', "QARO/$m.rar",
                    test::build_archive(ArchiveFormat::Tar, {{repeat("a/", 1000) + "deep.txt", "deep"},
                                                             {repeat("LONGNAME9/", 27) + "X.TXT", "long"},
                                                             {"EXE/CON.EXE", "device"},
                                                             {"GOOD.TXT", "good"}}));
    auto start = std::chrono::steady_clock::now();
    auto r = unpack("winrar x -y -o+ $m.rar", console_);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(r.errorlevel, 2) << console_;
    ASSERT_TRUE(r.unpacker_failure.has_value());
    EXPECT_EQ(r.unpacker_failure->code, 2);
    EXPECT_EQ(r.unpacker_failure->archive, "C:\\QARO\\$m.rar");
    EXPECT_EQ(files_under(box_.host('C', "QARO")), (std::set<std::string>{"$m.rar", "GOOD.TXT"})) << console_;
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "QARO/a")));   // not one level was made
}

TEST_F(UnpackerLimitsTest, MemberLargerThanTheFreeSpaceIsNotWritten) {
    box_.write_host('C', "QARO/$m.rar",
                    test::build_archive(ArchiveFormat::Zip, {{"BIG.DAT", std::string(4 << 20, '\0')}, {"SMALL.TXT", "small"}}));
    auto& disk = test::install_full_disk(box_, "C", "QARO");
    disk.set_free_space(1 << 20);
    auto r = unpack("winrar x -y -o+ $m.rar", console_);
    EXPECT_EQ(r.errorlevel, 5) << console_;
    ASSERT_TRUE(r.unpacker_failure.has_value());
    const auto& f = *r.unpacker_failure;
    EXPECT_EQ(f.code, 5);
    EXPECT_TRUE(f.no_space);
    EXPECT_EQ(f.needed, 4u << 20);
    EXPECT_EQ(f.free, 1u << 20);
    EXPECT_EQ(f.file, "C:\\QARO\\BIG.DAT");
    EXPECT_NE(console_.find("Not enough disk space for C:\\QARO\\BIG.DAT"), std::string::npos) << console_;
    EXPECT_EQ(files_under(box_.host('C', "QARO")), (std::set<std::string>{"$m.rar", "SMALL.TXT"}));
}

TEST_F(UnpackerLimitsTest, FailedWriteLeavesNoPartialFile) {
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
    box_.write_host('C', "QARO/$m.rar", test::build_archive(ArchiveFormat::Zip, {{"BIG.DAT", data}}));
    auto& disk = test::install_full_disk(box_, "C", "QARO");
    disk.fill_after(3);   // the temporary file is made and its first block written, then the disk is full
    auto r = unpack("winrar x -y -o+ $m.rar", console_);
    EXPECT_EQ(r.errorlevel, 5) << console_;
    ASSERT_TRUE(r.unpacker_failure.has_value());
    EXPECT_EQ(r.unpacker_failure->file, "C:\\QARO\\BIG.DAT");
    EXPECT_EQ(r.unpacker_failure->detail, "no space left on device");
    EXPECT_FALSE(r.unpacker_failure->no_space);   // it looked as if it fitted
    EXPECT_EQ(files_under(box_.host('C', "QARO")), (std::set<std::string>{"$m.rar"})) << console_;
}

// A real small disk: a 2 MiB tmpfs as drive C:. A ZIP of some 64 KiB holding 64 MiB of zeros is
// refused before a byte of it is written, and the disk keeps its free space.
TEST(ZipBombTest, RefusedOnASmallDisk) {
    Sandbox box("C");
    std::string mount_point = box.host('C');
    if (std::system(("mount -t tmpfs -o size=2m tmpfs '" + mount_point + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a 2 MiB tmpfs is not permitted here (needs root outside a restricted container); "
                        "MemberLargerThanTheFreeSpaceIsNotWritten covers the same check with a reported free space";
    struct Unmount {
        std::string dir;
        ~Unmount() { (void)std::system(("umount '" + dir + "'").c_str()); }
    } unmount{mount_point};
    std::filesystem::create_directories(mount_point + "/QARO");
    set_fs(HostFileSystem::mapped(std::map<char, std::string>{{'C', mount_point}}, mount_point + "/QARO"));
    std::string bomb = test::build_archive(ArchiveFormat::Zip, {{"BOMB.DAT", std::string(64 << 20, '\0')}});
    ASSERT_LT(bomb.size(), 512u << 10);
    box.write_host('C', "QARO/$m.rar", bomb);
    auto free_before = fs().free_space("C:\\QARO");
    ASSERT_TRUE(free_before.has_value());

    std::string console;
    auto r = unpack("winrar x -y -o+ $m.rar", console);
    EXPECT_EQ(r.errorlevel, 5) << console;
    ASSERT_TRUE(r.unpacker_failure.has_value());
    EXPECT_TRUE(r.unpacker_failure->no_space);
    EXPECT_EQ(r.unpacker_failure->needed, 64u << 20);
    EXPECT_EQ(r.unpacker_failure->free, *free_before);
    EXPECT_EQ(files_under(mount_point + "/QARO"), (std::set<std::string>{"$m.rar"}));
    EXPECT_EQ(fs().free_space("C:\\QARO"), free_before);
}

}  // namespace
}  // namespace qaro
