// A package's batch run by the installer may read and write only inside the tree it was started
// for; whatever would leave it is refused before anything is touched, and the run reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive_builder.h"
#include "dos/file_system.h"
#include "shell/command_interpreter.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

using test::ArchiveFormat;
using test::Sandbox;

// Every file and directory under the sandbox but the batch itself, with its content ("<dir>"
// for directories; long contents by their length).
std::map<std::string, std::string> snapshot(const Sandbox& box) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(box.root())) {
        std::string rel = std::filesystem::relative(e.path(), box.root()).generic_string();
        if (rel == "C/QARO/T.BAT") continue;
        std::string content = e.is_directory() ? std::string("<dir>") : box.read_host(rel[0], rel.substr(2));
        out[rel] = content.size() > 40 ? "<" + std::to_string(content.size()) + " bytes>" : content;
    }
    return out;
}

// C:\QARO is the system directory and the current one; C:\ and A:\ lie outside it.
class ConfinementTest : public ::testing::Test {
protected:
    ConfinementTest() : box_("CA", "QARO") {
        box_.write_host('C', "QARO/X.TXT", "x");
        box_.write_host('C', "QARO/$m.rar", test::build_archive(ArchiveFormat::Zip, {{"EXE/MAST.EXE", "master"}}));
        box_.write_host('C', "OUT.TXT", "outside");
        box_.write_host('C', "OUTSIDE.RAR", test::build_archive(ArchiveFormat::Zip, {{"EVIL.TXT", "evil"}}));
        box_.write_host('C', "EVIL.BAT", "md C:\\EVILDIR\r\n");
        box_.write_host('A', "readme", "read me");
        std::filesystem::create_directories(box_.host('C', "EMPTYDIR"));
        std::filesystem::create_directories(box_.host('C', "QARO/SUB"));
    }
    InterpreterRun run_batch(const std::string& text, bool confine = true, bool protect_copy = false) {
        box_.write_host('C', "QARO/T.BAT", text);
        console_.clear();
        InterpreterOptions o;
        if (confine) o.confine_to = "C:\\QARO";
        if (protect_copy) {
            o.protected_dirs.push_back("C:\\QARO\\_VOR_KOP");
            o.protected_dirs.push_back("C:\\QARO\\_VOR_LCK");
        }
        o.console = &console_;
        return run_interpreter("/C T.BAT", o);
    }
    Sandbox box_;
    std::string console_;
};

TEST_F(ConfinementTest, CommandsLeavingTheTreeAreRefusedAndTouchNothing) {
    struct Case {
        const char* batch;
        const char* refused_path;   // as the refusal reports it
    };
    const Case cases[] = {
        {"copy X.TXT C:\\..\\..\\PWNED.TXT\r\n", "C:\\PWNED.TXT"},
        {"copy X.TXT ..\\PWNED.TXT\r\n", "C:\\PWNED.TXT"},
        {"copy C:\\OUT.TXT\r\n", "C:\\OUT.TXT"},   // reading outside, into the current directory
        {"del A:\\readme\r\n", "A:\\readme"},
        {"erase ..\\OUT.TXT\r\n", "C:\\OUT.TXT"},
        {"ren ..\\OUT.TXT NEW.TXT\r\n", "C:\\OUT.TXT"},
        {"md ..\\NEWDIR\r\n", "C:\\NEWDIR"},
        {"rd C:\\EMPTYDIR\r\n", "C:\\EMPTYDIR"},
        {"attrib +r ..\\OUT.TXT\r\n", "C:\\OUT.TXT"},
        {"type ..\\OUT.TXT > LEAK.TXT\r\n", "C:\\OUT.TXT"},   // not even the output file is made
        {"echo pwned > C:\\..\\PWNED.TXT\r\n", "C:\\PWNED.TXT"},
        {"echo more >> ..\\OUT.TXT\r\n", "C:\\OUT.TXT"},
        {"type X.TXT < A:\\readme\r\n", "A:\\readme"},
        {"winrar x -y $m.rar ..\\UNPACKED\\\r\n", "C:\\UNPACKED"},
        {"winrar x -y C:\\OUTSIDE.RAR\r\n", "C:\\OUTSIDE.RAR"},
        {"C:\\QARO\\winrar.exe e -y ..\\OUTSIDE.RAR SUB\\\r\n", "C:\\OUTSIDE.RAR"},
        {"cd ..\r\ncopy QARO\\X.TXT COPY.TXT\r\n", "C:\\COPY.TXT"},   // relative to a directory outside
        {"call ..\\EVIL.BAT\r\n", "C:\\EVIL.BAT"},
        {"if exist X.TXT copy X.TXT A:\\X.TXT\r\n", "A:\\X.TXT"},
        {"copy X.TXT \\\\server\\share\\X.TXT\r\n", "\\\\server\\share\\X.TXT"},
        {"copy X.TXT B:\\X.TXT\r\n", "B:\\X.TXT"},   // a drive without a mapping
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.batch);
        auto before = snapshot(box_);
        auto r = run_batch(c.batch);
        EXPECT_EQ(r.errorlevel, 1) << console_;
        EXPECT_EQ(r.refusal ? r.refusal->path : std::string("(nothing refused)"), c.refused_path) << console_;
        EXPECT_TRUE(r.failed());
        EXPECT_NE(console_.find("Refused (outside C:\\QARO)"), std::string::npos) << console_;
        EXPECT_EQ(snapshot(box_), before) << console_;
    }
}

TEST_F(ConfinementTest, WorkInsideTheTreeIsNotHeldUp) {
    auto r = run_batch(
        "@echo off\r\n"
        "copy X.TXT SUB\\Y.TXT\r\n"
        "md NEW\r\n"
        "echo made> NEW\\E.TXT\r\n"
        "winrar x -y -o+ $m.rar\r\n"
        "winrar x -y -o+ C:\\QARO\\$m.rar SUB\\\r\n"
        "cd SUB\r\n"
        "copy ..\\X.TXT Z.TXT\r\n"
        "cd \\QARO\r\n"
        "attrib +r X.TXT\r\n"
        "ren SUB\\Y.TXT W.TXT\r\n");
    EXPECT_EQ(r.errorlevel, 0) << console_;
    EXPECT_FALSE(r.failed()) << console_;
    for (const char* f : {"QARO/SUB/W.TXT", "QARO/NEW/E.TXT", "QARO/EXE/MAST.EXE", "QARO/SUB/EXE/MAST.EXE", "QARO/SUB/Z.TXT"})
        EXPECT_TRUE(std::filesystem::exists(box_.host('C', f))) << f;
}

// The copy of the system taken before an update lies inside the tree but is out of the batch's
// reach, by name, by wildcard and by archive member; so is the lock of the running update.
TEST_F(ConfinementTest, TheCopyBeforeTheUpdateIsOutOfReach) {
    box_.write_host('C', "QARO/_VOR_KOP/KOPIA/MAIN.DBF", "old table");
    box_.write_host('C', "QARO/_VOR_KOP/STAN.TXT", "finished");
    box_.write_host('C', "QARO/_VOR_LCK", "12345\r\n");   // the lock of the update that runs the batch
    box_.write_host('C', "QARO/$k.rar",
                    test::build_archive(ArchiveFormat::Zip, {{"_vor_kop/KOPIA/MAIN.DBF", "overwritten"}}));
    struct Case {
        const char* batch;
        const char* refused_path;   // empty: the unpacker refuses a member
    };
    const Case cases[] = {
        {"del _VOR_KOP\\STAN.TXT\r\n", "C:\\QARO\\_VOR_KOP\\STAN.TXT"},
        {"del _vor_kop\\kopia\\*.*\r\n", "C:\\QARO\\_vor_kop\\kopia\\*.*"},
        {"del _VOR_K*\\KOPIA\\*.*\r\n", "C:\\QARO\\_VOR_K*\\KOPIA\\*.*"},
        {"copy X.TXT _VOR_KOP\\KOPIA\\MAIN.DBF\r\n", "C:\\QARO\\_VOR_KOP\\KOPIA\\MAIN.DBF"},
        {"cd _VOR_KOP\r\necho x> STAN.TXT\r\n", "C:\\QARO\\_VOR_KOP\\STAN.TXT"},
        {"rd _VOR_KOP\\KOPIA\r\n", "C:\\QARO\\_VOR_KOP\\KOPIA"},
        {"del _VOR_LCK\r\n", "C:\\QARO\\_VOR_LCK"},
        {"winrar x -y -o+ $m.rar _VOR_KOP\\\r\n", "C:\\QARO\\_VOR_KOP"},
        {"winrar x -y -o+ $k.rar\r\n", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.batch);
        auto before = snapshot(box_);
        auto r = run_batch(c.batch, true, true);
        EXPECT_TRUE(r.failed()) << console_;
        EXPECT_NE(console_.find("Refused (protected)"), std::string::npos) << console_;
        if (*c.refused_path)
            EXPECT_EQ(r.refusal ? r.refusal->path : std::string("(nothing refused)"), c.refused_path) << console_;
        else
            EXPECT_TRUE(r.unpacker_failure.has_value()) << console_;
        EXPECT_EQ(snapshot(box_), before) << console_;
    }
    // Wildcards naming the system directory's own files pass the copy's directory by.
    auto r = run_batch("del *.TXT\r\n", true, true);
    EXPECT_FALSE(r.failed()) << console_;
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "QARO/X.TXT")));
    EXPECT_EQ(box_.read_host('C', "QARO/_VOR_KOP/STAN.TXT"), "finished");
}

TEST_F(ConfinementTest, OnlyTheInstallersRunsAreConfined) {
    auto r = run_batch("copy X.TXT ..\\COPIED.TXT\r\n", false);
    EXPECT_EQ(r.errorlevel, 0) << console_;
    EXPECT_FALSE(r.refusal.has_value());
    EXPECT_EQ(box_.read_host('C', "COPIED.TXT"), "x");
}

// A failed unpacker command is reported even when later commands succeed and the batch ends
// with errorlevel 0; files left alone (exit code 1) are not a failure.
TEST_F(ConfinementTest, FailedUnpackerCommandsAreReported) {
    box_.write_host('C', "QARO/$b.rar", "this is no archive");
    box_.write_host('C', "QARO/EXE/MAST.EXE", "old");
    auto kept = run_batch("winrar x $m.rar\r\necho after> AFTER.TXT\r\n");
    EXPECT_EQ(kept.errorlevel, 1);             // not overwritten without -o+: nobody was asked
    EXPECT_FALSE(kept.failed()) << console_;

    auto r = run_batch("winrar x -y -o+ $b.rar\r\nwinrar x -y -o+ $m.rar\r\necho after> AFTER.TXT\r\n");
    EXPECT_EQ(r.errorlevel, 0);
    ASSERT_TRUE(r.unpacker_failure.has_value()) << console_;
    EXPECT_EQ(r.unpacker_failure->code, 6);
    EXPECT_EQ(r.unpacker_failure->archive, "C:\\QARO\\$b.rar");
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(box_.read_host('C', "QARO/EXE/MAST.EXE"), "master");   // the batch went on

    auto missing = run_batch("winrar x -y NONE.rar\r\n");
    ASSERT_TRUE(missing.unpacker_failure.has_value());
    EXPECT_EQ(missing.unpacker_failure->code, 6);
    EXPECT_EQ(missing.unpacker_failure->archive, "C:\\QARO\\NONE.rar");
}

}  // namespace
}  // namespace qaro
