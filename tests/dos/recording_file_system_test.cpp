// The recording wrapper tells its recorder about every change before and after it, with the full
// path, and about nothing else; the wrapped file system's error numbers come through unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "dos/recording_file_system.h"
#include "support/sandbox.h"

namespace qaro {
namespace {

// Recorder that appends a line for each call to a string the fixture owns. It writes "W path" for
// intent and "C path" for done, so a test can check the whole order of calls with one string
// comparison.
struct Log : RecordingFileSystem::Recorder {
    std::string* out;
    explicit Log(std::string* o) : out(o) {}
    void intent(const std::string& path) override { *out += "W " + path + "\n"; }
    void done(const std::string& path) override { *out += "C " + path + "\n"; }
};

// Each test gets two tables under C:\SYS. The working directory is set there before wrapping, so
// the relative names used in the cases come out as C:\SYS\... in the recorded paths. The wrapper
// then becomes the active file system, with Log writing into log_.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        box_.write_host('C', "SYS/A.DBF", "table");
        box_.write_host('C', "SYS/B.DBF", "other");
        fs().change_dir("C:\\SYS");
        auto w = std::make_unique<RecordingFileSystem>(release_fs());
        // The raw pointer is taken before the unique_ptr moves into set_fs, so the test can still
        // swap the recorder afterwards. It stays valid only while the installed file system owns
        // the wrapper.
        wrapper_ = w.get();
        set_fs(std::move(w));
        wrapper_->set_recorder(std::make_unique<Log>(&log_));
    }
    test::Sandbox box_{"C"};
    RecordingFileSystem* wrapper_ = nullptr;
    std::string log_;
};

// The cases run in order and build on each other. The copy makes C.DBF, the rename turns it into
// D.DBF, and the replacement moves D.DBF onto B.DBF. Reordering them breaks the later cases. A
// rename or replacement tells both intents before either completion.
TEST_F(RecordingTest, EveryChangeIsToldBeforeAndAfter) {
    const struct {
        const char* name;
        std::function<void()> change;
        const char* told;
    } cases[] = {
        {"attributes", [] { fs().set_attributes("A.DBF", attr::kArchive); }, "W C:\\SYS\\A.DBF\nC C:\\SYS\\A.DBF\n"},
        {"time", [] { fs().set_file_time("A.DBF", {Date::from_ymd(2026, 1, 1), 0}); }, "W C:\\SYS\\A.DBF\nC C:\\SYS\\A.DBF\n"},
        {"a directory made", [] { fs().make_dir("C:\\SYS\\NEW"); }, "W C:\\SYS\\NEW\nC C:\\SYS\\NEW\n"},
        {"a copy", [] { fs().copy_file("A.DBF", "C.DBF", false); }, "W C:\\SYS\\C.DBF\nC C:\\SYS\\C.DBF\n"},
        {"a rename", [] { fs().rename("C.DBF", "D.DBF"); }, "W C:\\SYS\\C.DBF\nW C:\\SYS\\D.DBF\nC C:\\SYS\\C.DBF\nC C:\\SYS\\D.DBF\n"},
        {"a replacement", [] { fs().replace("D.DBF", "B.DBF"); },
         "W C:\\SYS\\D.DBF\nW C:\\SYS\\B.DBF\nC C:\\SYS\\D.DBF\nC C:\\SYS\\B.DBF\n"},
        {"a removal", [] { fs().remove_file("B.DBF"); }, "W C:\\SYS\\B.DBF\nC C:\\SYS\\B.DBF\n"},
        {"a file written in place, flushed and closed",
         [] {
             // Two writes, a flush and a close still give a single W/C pair. The case after this
             // one shows that opening for writing alone is not told.
             auto f = fs().open("A.DBF", OpenMode::ReadWrite);
             f->write_at(0, "T", 1);
             f->write_at(1, "A", 1);
             f->flush();
             f->close();
         },
         "W C:\\SYS\\A.DBF\nC C:\\SYS\\A.DBF\n"},
        {"a file created", [] { fs().create("E.DBF")->close(); }, "W C:\\SYS\\E.DBF\nC C:\\SYS\\E.DBF\n"},
        {"a file opened for writing, never written", [] { fs().open("A.DBF", OpenMode::ReadWrite)->close(); }, ""},
        {"reading", [] {
             std::string s;
             fs().read_all("A.DBF", s);
             fs().list("*.*");
             fs().stat("A.DBF");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared before each case, so each expectation covers only that case's calls.
        log_.clear();
        c.change();
        EXPECT_EQ(log_, c.told);
    }
    // Without a recorder nothing is told.
    wrapper_->set_recorder(nullptr);
    log_.clear();
    // E.DBF was made by the "a file created" case above.
    fs().remove_file("E.DBF");
    EXPECT_EQ(log_, "");
}

// The calls fail, yet each one is still told before and after, with the same pairing and order as
// a successful remove or rename. The recorder does not mask or replace the wrapped file system's
// error number.
TEST_F(RecordingTest, ErrorsComeThroughUnchanged) {
    EXPECT_FALSE(fs().remove_file("NONE.DBF"));
    EXPECT_EQ(fs().last_error(), doserr::kFileNotFound);
    EXPECT_FALSE(fs().rename("NONE.DBF", "X.DBF"));
    EXPECT_EQ(fs().last_error(), doserr::kFileNotFound);
    EXPECT_EQ(log_, "W C:\\SYS\\NONE.DBF\nC C:\\SYS\\NONE.DBF\nW C:\\SYS\\NONE.DBF\nW C:\\SYS\\X.DBF\nC C:\\SYS\\NONE.DBF\nC C:\\SYS\\X.DBF\n");
}

}  // namespace
}  // namespace qaro
