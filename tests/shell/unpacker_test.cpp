/*
 * Tests the winrar command of the command interpreter against archives built by
 * test::build_archive. The areas covered are extraction with and without paths in zip, tar, tar.gz
 * and 7z, member masks, overwrite switches and read-only files, refusal of members that leave the
 * destination, round trips through shell::write_zip, tar hard links, damaged or missing archives,
 * command-line errors, and a whole unpacking batch. Each test stages its archives in a Sandbox and
 * runs a "/C ..." line through run_command_interpreter. It then checks the errorlevel, the console
 * text and the files on the host side. Tests that loop over formats or cases make a new Sandbox in
 * each iteration.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "dos/file_system.h"
#include "shell/archive_writer.h"
#include "shell/command_interpreter.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

using test::ArchiveFormat;
using test::Sandbox;
using test::TestMember;

// Gives SCOPED_TRACE a label, so that a failure inside a loop over formats names the format; "?"
// is returned only for a value outside the four listed.
const char* format_name(ArchiveFormat f) {
    switch (f) {
        case ArchiveFormat::Zip: return "zip";
        case ArchiveFormat::TarGz: return "tar.gz";
        case ArchiveFormat::Tar: return "tar";
        case ArchiveFormat::SevenZip: return "7z";
    }
    return "?";
}

// The sandbox stands in C:\QARO, where the batches and archives are staged.
class UnpackerTest : public ::testing::Test {
protected:
    UnpackerTest() : box_("CA", "QARO") {}
    // Maps a path relative to C:\QARO, written with forward slashes, to its host path.
    std::string here(const std::string& rel) const { return box_.host('C', "QARO/" + rel); }
    bool exists_here(const std::string& rel) const { return std::filesystem::exists(here(rel)); }
    std::string read_here(const std::string& rel) const { return box_.read_host('C', "QARO/" + rel); }
    void put(const std::string& rel, const std::string& bytes) const { box_.write_host('C', "QARO/" + rel, bytes); }
    // The console is cleared first so that a check after run sees only what this one command
    // printed; the return value is the errorlevel.
    int run(const std::string& command) {
        console_.clear();
        return run_command_interpreter("/C " + command, &console_);
    }
    // Every file under the sandbox (both drives), as "C/QARO/x".
    std::set<std::string> all_files() const {
        std::set<std::string> out;
        // Walks the whole sandbox root, so files that land on drive A count as well;
        // generic_string gives forward slashes on any host, to match names like "C/QARO/x".
        for (auto& e : std::filesystem::recursive_directory_iterator(box_.root()))
            if (!e.is_directory()) out.insert(std::filesystem::relative(e.path(), box_.root()).generic_string());
        return out;
    }

    // EXE and MODYFIK come with directory members of their own, but MODYFIK/SUB has none, so the
    // unpacker must make parent directories from a file's path alone.
    static std::vector<TestMember> sample_members() {
        return {
            {"EXE/", "", TestMember::Dir},
            {"EXE/MAST.EXE", "MZ master program"},
            {"place.dbn", std::string(70000, 'p')},   // more than one read block
            {"MODYFIK/", "", TestMember::Dir},
            {"MODYFIK/M1.DBF", "m1"},
            {"MODYFIK/SUB/M2.TXT", "m2"},   // its directory has no member of its own
        };
    }

    Sandbox box_;
    std::string console_;
};

TEST_F(UnpackerTest, ExtractsWithPathsWhateverTheFormatAndName) {
    for (auto format : {ArchiveFormat::Zip, ArchiveFormat::TarGz, ArchiveFormat::Tar, ArchiveFormat::SevenZip}) {
        SCOPED_TRACE(format_name(format));
        Sandbox box("CA", "QARO");
        box.write_host('C', "QARO/$m.rar", test::build_archive(format, sample_members()));
        std::string console;
        // Errorlevel 0 is required before any content is checked, and the console is printed if it
        // differs.
        ASSERT_EQ(run_command_interpreter("/C winrar x -y -ibck $m.rar", &console), 0) << console;
        EXPECT_EQ(box.read_host('C', "QARO/EXE/MAST.EXE"), "MZ master program");
        EXPECT_EQ(box.read_host('C', "QARO/place.dbn"), std::string(70000, 'p'));
        EXPECT_EQ(box.read_host('C', "QARO/MODYFIK/M1.DBF"), "m1");
        EXPECT_EQ(box.read_host('C', "QARO/MODYFIK/SUB/M2.TXT"), "m2");
        // Member dates come back, for files and for directories.
        for (const char* p : {"C:\\QARO\\EXE\\MAST.EXE", "C:\\QARO\\place.dbn", "C:\\QARO\\MODYFIK"}) {
            auto st = fs().stat(p);
            ASSERT_TRUE(st) << p;
            EXPECT_EQ(st->time.date.dtos(), "20210304") << p;
            EXPECT_EQ(st->time.hms(), "05:06:08") << p;
        }
        auto st = fs().stat("C:\\QARO\\place.dbn");
        // place.dbn is built without a permission of its own, so it must not arrive read-only.
        EXPECT_FALSE(st->attributes & attr::kReadOnly);
        // No temporary file is left behind.
        for (auto& e : fs().list("C:\\QARO\\*.TMP")) ADD_FAILURE() << e.name;
    }
}

// The "e" command drops member paths: every file lands directly in the target directory and
// neither EXE nor MODYFIK is made there.
TEST_F(UnpackerTest, ExtractWithoutPathsAndTheWaysOfNamingTheProgram) {
    put("$P.rar", test::build_archive(ArchiveFormat::Zip, sample_members()));
    struct Case {
        const char* command;
        const char* dir;   // below C:\QARO where the files land
    };
    // Destinations are given as a relative directory, another drive's root, an absolute path, and
    // for an archive named without its extension.
    const Case cases[] = {
        {"winrar e -o+ $P.rar OUT\\", "OUT"},
        {"WINRAR.EXE e -y $P.rar A:\\", "../../A"},
        {"C:\\QARO\\winrar.exe e -o+ -inul $P.rar NEW\\DEEP\\", "NEW/DEEP"},   // missing directories are made
        {"winrar e -o+ $P OUT2\\", "OUT2"},                                    // ".rar" added to a bare name
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.command), 0) << c.command << "\n" << console_;
        // The two members checked came from different directories in the archive (EXE and
        // MODYFIK/SUB), so finding both in one directory proves the paths were dropped.
        std::string d = std::string(c.dir) + "/";
        EXPECT_EQ(read_here(d + "MAST.EXE"), "MZ master program") << c.command;
        EXPECT_EQ(read_here(d + "M2.TXT"), "m2") << c.command;
        EXPECT_FALSE(exists_here(d + "EXE")) << c.command;
        EXPECT_FALSE(exists_here(d + "MODYFIK")) << c.command;
    }
}

// "*.dbn" matches the lower-case place.dbn, while "MODYFIK\*.DBF" takes M1.DBF but not
// MODYFIK/SUB/M2.TXT, so a mask with a directory does not reach into its subdirectories.
TEST_F(UnpackerTest, MasksSelectMembers) {
    put("$m.rar", test::build_archive(ArchiveFormat::Zip, sample_members()));
    EXPECT_EQ(run("winrar x -o+ $m.rar *.dbn MODYFIK\\*.DBF"), 0) << console_;
    EXPECT_TRUE(exists_here("place.dbn"));
    EXPECT_TRUE(exists_here("MODYFIK/M1.DBF"));
    EXPECT_FALSE(exists_here("EXE/MAST.EXE"));
    EXPECT_FALSE(exists_here("MODYFIK/SUB/M2.TXT"));
    // When no member matches any mask, the command ends with errorlevel 10 rather than 0.
    EXPECT_EQ(run("winrar x -o+ $m.rar *.XYZ"), 10);   // nothing to extract
}

// Each case expects an errorlevel and A.TXT's content: 0 when it is overwritten or skipped on
// request, 1 when nobody could be asked, and 9 when a read-only file is in the way.
TEST_F(UnpackerTest, OverwriteSwitches) {
    put("$m.rar", test::build_archive(ArchiveFormat::Zip, {{"A.TXT", "new"}, {"B.TXT", "b"}}));
    struct Case {
        const char* switches;
        bool read_only;
        int errorlevel;
        const char* content;
    };
    const Case cases[] = {
        {"-o+", false, 0, "new"},
        {"-y", false, 0, "new"},
        {"-o- -ibck", false, 0, "old"},   // skipped on purpose
        {"", false, 1, "old"},            // nobody to ask: not overwritten, and said so
        {"-o+", true, 9, "old"},          // read-only file in the way, as on DOS
        {"-y", true, 9, "old"},
    };
    for (auto& c : cases) {
        std::string label = std::string(c.switches) + (c.read_only ? " read-only" : "");
        // A read-only case leaves A.TXT read-only, and put could not replace it; clearing the
        // attributes first lets every case start from a writable "old".
        fs().set_attributes("C:\\QARO\\A.TXT", 0);
        put("A.TXT", "old");
        if (c.read_only) {
            ASSERT_TRUE(fs().set_attributes("C:\\QARO\\A.TXT", attr::kReadOnly));
        }
        // An empty switch string runs "winrar x  $m.rar" with two spaces, which the interpreter
        // must treat like one.
        EXPECT_EQ(run(std::string("winrar x ") + c.switches + " $m.rar"), c.errorlevel) << label << "\n" << console_;
        EXPECT_EQ(read_here("A.TXT"), c.content) << label;
        // B.TXT arrives in every case, so a refused A.TXT does not stop the rest of the archive.
        EXPECT_EQ(read_here("B.TXT"), "b") << label;   // the other member is not held up
        // The read-only attribute is unchanged by the run: set where the case set it, clear
        // otherwise.
        EXPECT_EQ(fs().stat("C:\\QARO\\A.TXT")->attributes & attr::kReadOnly, c.read_only ? attr::kReadOnly : 0u) << label;
    }
}

// perm 0444 on the member must become the DOS read-only attribute, which then makes remove_file
// fail and makes a second extraction end with a nonzero errorlevel.
TEST_F(UnpackerTest, ReadOnlyMembersArriveReadOnly) {
    TestMember ro{"RO.DBF", "locked"};
    ro.perm = 0444;
    put("$m.rar", test::build_archive(ArchiveFormat::Zip, {ro, {"RW.DBF", "free"}}));
    ASSERT_EQ(run("winrar x -y $m.rar"), 0) << console_;
    EXPECT_TRUE(fs().stat("C:\\QARO\\RO.DBF")->attributes & attr::kReadOnly);
    EXPECT_FALSE(fs().stat("C:\\QARO\\RW.DBF")->attributes & attr::kReadOnly);
    EXPECT_FALSE(fs().remove_file("C:\\QARO\\RO.DBF"));
    // A second run meets the read-only file and leaves it alone.
    EXPECT_NE(run("winrar x -y $m.rar"), 0);
    EXPECT_EQ(read_here("RO.DBF"), "locked");
}

// The destination is C:\QARO\DEST and the archive lies one level up as ..\$m.rar. Each member
// tries a different way out: parent steps with either slash, a root path, a drive letter, a
// drive-relative name, a UNC path, and links where the format can hold them.
TEST_F(UnpackerTest, RefusesMembersLeavingTheDestination) {
    for (auto format : {ArchiveFormat::Zip, ArchiveFormat::Tar, ArchiveFormat::SevenZip}) {
        SCOPED_TRACE(format_name(format));
        Sandbox box("CA", "QARO/DEST");
        std::filesystem::create_directories(box.host('C', "QARO/DEST"));
        std::vector<TestMember> members = {
            {"../evil1.txt", "x"},
            {"..\\evil2.txt", "x"},
            {"SUB/../../evil3.txt", "x"},
            {"/tmp/qaro-evil4.txt", "x"},
            {"\\evil5.txt", "x"},
            {"C:\\evil6.txt", "x"},
            {"A:evil7.txt", "x"},
            {"\\\\server\\share\\evil8.txt", "x"},
            {"good.txt", "fine"},
        };
        if (format != ArchiveFormat::SevenZip)   // 7z keeps no links
            members.push_back({"link", "", TestMember::Symlink, 0777, 0, "/tmp"});
        if (format == ArchiveFormat::Tar)   // only tar keeps hard links
            members.push_back({"hard.txt", "", TestMember::HardLink, 0644, 0, "../evil1.txt"});
        box.write_host('C', "QARO/$m.rar", test::build_archive(format, members));
        std::string console;
        // Any errorlevel above 0 is accepted, since the good member still arrives while the others
        // are refused.
        EXPECT_GT(run_command_interpreter("/C winrar x -y ..\\$m.rar", &console), 0) << console;
        EXPECT_EQ(box.read_host('C', "QARO/DEST/good.txt"), "fine");
        std::set<std::string> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(box.root()))
            if (!e.is_directory() || e.is_symlink()) files.insert(std::filesystem::relative(e.path(), box.root()).generic_string());
        EXPECT_EQ(files, (std::set<std::string>{"C/QARO/$m.rar", "C/QARO/DEST/good.txt"})) << console;
        // The absolute member is checked on the real host path too, outside the sandbox.
        EXPECT_FALSE(std::filesystem::exists("/tmp/qaro-evil4.txt"));
        EXPECT_NE(console.find("evil1.txt"), std::string::npos) << console;   // the refusal names the member
    }
}

// The maker's ZIP writer and the unpacker agree on paths, dates and the read-only attribute.
TEST_F(UnpackerTest, ArchivesOfTheZipWriterRoundTrip) {
    // 23*3600 + 59*60 + 58 = 86398 seconds after midnight, which hms() must show as "23:59:58"
    // after the round trip.
    FileTime when{Date::from_ymd(2020, 12, 31), 23 * 3600 + 59 * 60 + 58};
    std::string error;
    // The fourth field of each member decides read-only: true for MAST.EXE and false for
    // place.dbn, as the checks below expect.
    ASSERT_TRUE(shell::write_zip("C:\\QARO\\MASTER.0", {{"EXE\\MAST.EXE", "program", when, true}, {"place.dbn", "cat", when, false}},
                                 &error)) << error;
    ASSERT_EQ(run("winrar x -y MASTER.0 SYS\\"), 0) << console_;
    EXPECT_EQ(read_here("SYS/EXE/MAST.EXE"), "program");
    auto st = fs().stat("C:\\QARO\\SYS\\EXE\\MAST.EXE");
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->attributes & attr::kReadOnly);
    EXPECT_EQ(st->time.date.dtos(), "20201231");
    EXPECT_EQ(st->time.hms(), "23:59:58");
    EXPECT_FALSE(fs().stat("C:\\QARO\\SYS\\place.dbn")->attributes & attr::kReadOnly);
}

// B.TXT is a tar hard link to D/A.TXT with no data of its own; it must arrive with A.TXT's
// content.
TEST_F(UnpackerTest, HardLinkMembersRepeatAnEarlierMember) {
    put("$m.rar", test::build_archive(ArchiveFormat::Tar, {{"D/A.TXT", "same"}, {"D/B.TXT", "", TestMember::HardLink, 0644, 0, "D/A.TXT"}}));
    EXPECT_EQ(run("winrar x -y $m.rar"), 0) << console_;
    EXPECT_EQ(read_here("D/B.TXT"), "same");
}

// Bytes that do not compress, so that a cut or a flipped byte lands in the member's data.
std::string noise(std::size_t n) {
    // A fixed seed makes the bytes the same on every run. Each step multiplies and adds, then
    // takes the top byte of the 32-bit state.
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST_F(UnpackerTest, DamagedOrMissingArchives) {
    // Both archives hold the same two members, with BIG.DAT first, so that a cut or a damaged byte
    // falls inside it.
    std::string zip = test::build_archive(ArchiveFormat::Zip, {{"BIG.DAT", noise(300000)}, {"Z.TXT", "z"}});
    std::string tgz = test::build_archive(ArchiveFormat::TarGz, {{"BIG.DAT", noise(300000)}, {"Z.TXT", "z"}});
    std::string flipped = zip;
    // 150000 is about the middle of a zip holding 300000 bytes that do not compress, so it falls
    // in BIG.DAT's data; xor with a nonzero value always changes the byte.
    flipped[150000] = static_cast<char>(flipped[150000] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;   // staged as $m.rar
        int errorlevel;
    };
    // Input that is no archive at all, including an empty file, gives errorlevel 6, while an
    // archive damaged within a member gives 3.
    const Case cases[] = {
        {"not an archive", "this is plain text, not an archive\r\n", 6},
        {"empty file", "", 6},
        {"truncated tar.gz in the middle of a member", tgz.substr(0, tgz.size() / 3), 3},
        {"zip cut in the middle of a member", zip.substr(0, zip.size() / 2), 3},
        {"zip with a damaged byte in a member", flipped, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box("CA", "QARO");
        box.write_host('C', "QARO/$m.rar", c.bytes);
        std::string console;
        EXPECT_EQ(run_command_interpreter("/C winrar x -y $m.rar", &console), c.errorlevel) << console;
        // A member whose data broke off leaves no file, whole or half, and no temporary file.
        EXPECT_FALSE(std::filesystem::exists(box.host('C', "QARO/BIG.DAT")));
        for (auto& e : fs().list("C:\\QARO\\*.TMP")) ADD_FAILURE() << e.name;
    }
    // A missing named archive is 6, but a wildcard with no match is 10, the same as an empty mask
    // selection.
    EXPECT_EQ(run("winrar x -y NONE.rar"), 6);
    EXPECT_EQ(run("winrar x -y $*.rar"), 10);   // no archive matches the wildcard
}

TEST_F(UnpackerTest, CommandLineErrors) {
    put("$m.rar", test::build_archive(ArchiveFormat::Zip, {{"A.TXT", "a"}}));
    // Each line is a different command-line error, all mapped to errorlevel 7, and no run may
    // extract A.TXT.
    EXPECT_EQ(run("winrar"), 7);
    EXPECT_EQ(run("winrar q $m.rar"), 7);          // unknown command
    EXPECT_EQ(run("winrar x -zz $m.rar"), 7);      // unknown switch
    EXPECT_EQ(run("winrar x -y"), 7);              // no archive
    EXPECT_FALSE(exists_here("A.TXT"));
}

// The unpacking batch as the package delivers it: several archives, one of them missing, run
// through "/C bis.bat > NUL" as the installation does.
TEST_F(UnpackerTest, UnpackingBatch) {
    // The three archives use three different formats under .rar names, and $K.rar is never staged,
    // so its "if exist" line is skipped.
    put("$m.rar", test::build_archive(ArchiveFormat::Zip, {{"EXE/MAST.EXE", "master"}, {"place.dbn", "catalog"}}));
    put("$P.rar", test::build_archive(ArchiveFormat::SevenZip, {{"EXE/PLACE.EXE", "place"}, {"PLACE.DBF", "tab"}}));
    put("$f.rar", test::build_archive(ArchiveFormat::TarGz, {{"MODYFIK/STEP.DBF", "mig"}}));
    put("winrar.exe", "stand-in");
    put("bis.bat",
        "@echo off\r\n"
        "rem unpack what was staged\r\n"
        "if exist $m.rar winrar x -y -o+ -ibck $m.rar\r\n"
        "if exist $P.rar winrar x -y -o+ -ibck $P.rar\r\n"
        "if exist $K.rar winrar x -y -o+ -ibck $K.rar\r\n"
        "if exist $f.rar winrar x -y -o+ -ibck $f.rar\r\n"
        "del $*.rar\r\n"
        "del winrar.exe\r\n");
    std::string console;
    // The "> NUL" redirect must swallow the output of every line of the batch, so the console
    // stays empty.
    EXPECT_EQ(run_command_interpreter("/C bis.bat > NUL", &console), 0);
    EXPECT_EQ(console, "");
    // Only bis.bat and the extracted files remain, which shows the two del lines removed the
    // archives and winrar.exe.
    EXPECT_EQ(all_files(), (std::set<std::string>{"C/QARO/bis.bat", "C/QARO/EXE/MAST.EXE", "C/QARO/place.dbn",
                                                  "C/QARO/EXE/PLACE.EXE", "C/QARO/PLACE.DBF",
                                                  "C/QARO/MODYFIK/STEP.DBF"}));
    EXPECT_EQ(read_here("EXE/PLACE.EXE"), "place");
}

}  // namespace
}  // namespace qaro
