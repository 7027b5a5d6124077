// An unpacking run that failed is a failed installation: RUN_PRG names the archive and the reason
// (or the command refused for leaving the system directory), cleans up and leaves the sequence.
// The run log records the steps and messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/leave_sequence.h"
#include "services/unpacker_run.h"
#include "dos/file_system.h"
#include "screen/run_log.h"
#include "support/kit_fixture.h"
#include "shell/archive_builder.h"
#include "shell/full_disk.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

// C:\QARO is the system directory with its staging directory _VOR_BAZ and a scratch directory ROB.
class UnpackingFailureTest : public test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The .rar name holds a Zip archive, yet the successful run below still extracts it. Its
        // member of 4096 bytes is also what the disk-space case overflows.
        box_.write_host('C', "QARO/_VOR_BAZ/$m.rar",
                        test::build_archive(test::ArchiveFormat::Zip, {{"EXE/MAST.EXE", std::string(4096, 'm')}}));
        // ROB/SCRATCH exists so that the clean-up after a failure can be seen as ROB disappearing.
        box_.write_host('C', "QARO/ROB/SCRATCH", "x");
        box_.write_host('C', "OTHER/DATA.DBF", "company data elsewhere");
        ASSERT_TRUE(fs().change_dir("C:\\"));
    }
    void batch(const std::string& text) { box_.write_host('C', "QARO/_VOR_BAZ/bis.bat", text); }
    // Runs the batch expecting it to leave the sequence; returns the reason and the message shown.
    std::string run_failing(std::string& shown) {
        // A single Enter acknowledges the one expected message. A second message would find no key
        // and would also fail the snapshot count.
        keys({key::kEnter});
        try {
            RUN_PRG("C:\\QARO\\_VOR_BAZ\\", "C:\\QARO\\", "C:\\QARO\\ROB\\", "bis", "", "Rozpakowywanie ...", false, ".bat");
        } catch (const LeaveSequence& e) {
            EXPECT_EQ(con_->snapshots.size(), 1u);   // one message
            // The screen is read only when a snapshot exists, so a run that showed nothing yields
            // an empty string.
            shown = con_->snapshots.empty() ? "" : screen_at_wait(0);
            EXPECT_FALSE(std::filesystem::exists(box_.host('C', "QARO/ROB")));   // cleaned up as for a failed start
            return e.what();
        }
        // Reached only if RUN_PRG returned normally, which these cases count as a failure.
        ADD_FAILURE() << "the sequence was not left";
        return "";
    }
    test::Sandbox box_{"C", "QARO"};
};

TEST_F(UnpackingFailureTest, FailedUnpackerNamesTheArchiveAndTheReason) {
    struct Case {
        const char* what;
        const char* batch;
        const char* screen_reason;
        const char* why;   // in the reason LeaveSequence carries
    };
    // The missing-archive case has a command after the failing line. The failure must still end
    // the run with LeaveSequence.
    const Case cases[] = {
        {"damaged archive", "winrar x -y -o+ _VOR_BAZ\\$d.rar\r\n", "brak archiwum lub nie można go odczytać",
         "C:\\QARO\\_VOR_BAZ\\$d.rar"},
        {"archive missing", "@echo off\r\nwinrar x -y -o+ _VOR_BAZ\\$x.rar\r\necho done\r\n",
         "brak archiwum lub nie można go odczytać", "C:\\QARO\\_VOR_BAZ\\$x.rar"},
        {"escaping member", "winrar x -y -o+ _VOR_BAZ\\$e.rar\r\n", "archiwum jest uszkodzone lub zawiera niedozwolony plik",
         "member path refused"},
    };
    box_.write_host('C', "QARO/_VOR_BAZ/$d.rar", "not an archive at all");
    box_.write_host('C', "QARO/_VOR_BAZ/$e.rar", test::build_archive(test::ArchiveFormat::Tar, {{"../../EVIL.TXT", "x"}}));
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recreated for every case because each failure removes ROB.
        box_.write_host('C', "QARO/ROB/SCRATCH", "x");
        batch(c.batch);
        std::string shown;
        std::string why = run_failing(shown);
        EXPECT_NE(shown.find("Błąd rozpakowania archiwum"), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.screen_reason), std::string::npos) << shown;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // EVIL.TXT is checked at the sandbox root, where "../../" from the system directory would
        // reach.
        EXPECT_FALSE(std::filesystem::exists(box_.root() + "/EVIL.TXT"));
    }
}

TEST_F(UnpackingFailureTest, MemberLargerThanTheFreeSpace) {
    auto& disk = test::install_full_disk(box_, "C");
    // The free space of 1000 bytes is below the member's 4096, so the message quotes both numbers
    // and the full destination path.
    disk.set_free_space(1000);
    batch("winrar x -y -o+ _VOR_BAZ\\$m.rar\r\n");
    std::string shown;
    std::string why = run_failing(shown);
    EXPECT_NE(shown.find("Za mało miejsca na dysku przy rozpakowaniu archiwum"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"C:\\QARO\\EXE\\MAST.EXE\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("potrzeba 4096 bajtów, wolne 1000 bajtów."), std::string::npos) << shown;
    EXPECT_NE(why.find("not enough disk space"), std::string::npos) << why;
    // The member must not be left behind partly written.
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "QARO/EXE/MAST.EXE")));
}

TEST_F(UnpackingFailureTest, CommandOutsideTheSystemDirectoryIsRefused) {
    // Only the winrar line stays inside the system directory. The del line outside it is the first
    // refusal, and the copy line to C:\..\.. after it must not run either.
    batch("@echo off\r\nwinrar x -y -o+ _VOR_BAZ\\$m.rar\r\ndel C:\\OTHER\\DATA.DBF\r\ncopy bis.bat C:\\..\\..\\PWNED.TXT\r\n");
    std::string shown;
    std::string why = run_failing(shown);
    EXPECT_NE(shown.find("Plik wsadowy instalacji sięga poza swój katalog:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("del C:\\OTHER\\DATA.DBF"), std::string::npos) << shown;   // the first refusal
    EXPECT_NE(why.find("del C:\\OTHER\\DATA.DBF"), std::string::npos) << why;
    EXPECT_EQ(box_.read_host('C', "OTHER/DATA.DBF"), "company data elsewhere");
    EXPECT_FALSE(std::filesystem::exists(box_.host('C', "PWNED.TXT")));
    // Lines before the refused one have already run, so MAST.EXE exists.
    EXPECT_TRUE(std::filesystem::exists(box_.host('C', "QARO/EXE/MAST.EXE")));   // what it may do, it did
}

TEST_F(UnpackingFailureTest, SuccessfulRunGoesOn) {
    // The unknown command does not fail the run, so no message appears and ROB/SCRATCH survives.
    batch("@echo off\r\nwinrar x -y -o+ _VOR_BAZ\\$m.rar\r\nunknowncommand\r\n");
    keys({});
    RUN_PRG("C:\\QARO\\_VOR_BAZ\\", "C:\\QARO\\", "C:\\QARO\\ROB\\", "bis", "", "Rozpakowywanie ...", false, ".bat");
    EXPECT_TRUE(con_->snapshots.empty());
    EXPECT_TRUE(std::filesystem::exists(box_.host('C', "QARO/EXE/MAST.EXE")));
    EXPECT_TRUE(std::filesystem::exists(box_.host('C', "QARO/ROB/SCRATCH")));   // no clean-up after success
}

TEST_F(UnpackingFailureTest, RunLogHoldsStepsAndMessagesAsUtf8) {
    std::string log = box_.root() + "/run.log";
    // Logging stays on only around the failing run. Switching it off with an empty path keeps the
    // later KOM3 message out of the file.
    set_run_log(log);
    batch("winrar x -y -o+ _VOR_BAZ\\$nothere.rar\r\n");
    std::string shown;
    run_failing(shown);
    set_run_log("");
    keys({key::kEnter});
    KOM3("Nie zapisane");   // after the log was switched off
    // The log was written at the sandbox root, one level above drive C's host directory.
    std::string text = box_.read_host('C', "../run.log");
    EXPECT_NE(text.find(" step: unpacking batch bis.bat in C:\\QARO\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" message: Błąd rozpakowania archiwum \"C:\\QARO\\_VOR_BAZ\\$nothere.rar\": / "), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Nie zapisane"), std::string::npos);
    // Every line begins with the date and time.
    std::size_t lines = 0;
    // The loop steps to one past each newline and checks the separators of "YYYY-MM-DD HH:" at
    // offsets 4, 7, 10 and 13. Exactly two lines are expected: the step and the message.
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++lines)
        EXPECT_TRUE(text[at + 4] == '-' && text[at + 7] == '-' && text[at + 10] == ' ' && text[at + 13] == ':')
            << text.substr(at, 30);
    EXPECT_EQ(lines, 2u) << text;
}

}  // namespace
}  // namespace qaro
