// The faulty disk the crash tests stand on: what a power cut keeps, and that a missing flush
// before a rename is found by stopping a run at each of its operations.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "support/fault_injection_file_system.h"
#include "support/sandbox.h"

namespace qaro::test {
namespace {

using Fault = FaultInjectionFileSystem::Fault;

const char* const kOld = "C:\\T\\OLD.DAT";

// Creates the file, writes the bytes, optionally flushes, then closes. The flush runs even after a
// short write, and the close always runs, so the handle is let go on any failure. The result is
// true only when every step succeeded, and a write shorter than the bytes counts as a failure.
bool put(FileSystem& f, std::string_view path, std::string_view bytes, bool flush) {
    auto file = f.create(path);
    if (!file) return false;
    bool good = file->write(bytes.data(), bytes.size()) == static_cast<long long>(bytes.size());
    if (flush) good = file->flush() && good;
    return file->close() && good;
}

// The temporary-file-then-rename rewrite of a file, with or without the flush before the rename.
bool rewrite(FileSystem& f, std::string_view path, std::string_view bytes, bool flush) {
    // The replace runs only if the whole put succeeded, because of the &&, so a failed write of
    // the temporary file never touches path.
    const std::string tmp = f.temp_name_beside(path);
    return put(f, tmp, bytes, flush) && f.replace(tmp, path);
}

// What a reader finds: "-" when the file is missing.
std::string content(FileSystem& f, std::string_view path) {
    std::string s;
    // A missing file reads as "-" and a failed read as "!". Neither can then be taken for a real
    // content such as "", which is an empty file.
    if (!f.is_file(path)) return "-";
    if (!f.read_all(path, s)) return "!";
    return s;
}

class FaultInjectionTest : public ::testing::Test {
protected:
    // A fresh C:\T holding OLD.DAT = "old", durable, wrapped by the faulty disk.
    FaultInjectionFileSystem& fresh() {
        // By the note, a reference returned by an earlier fresh() must not be used after this
        // call, which is why each case and each loop round asks for its own disk.
        box_.reset();   // it takes the run's file system away when it goes
        box_ = std::make_unique<Sandbox>();
        box_->write_host('C', "T/OLD.DAT", "old");
        // The sandbox's file system is taken out and wrapped. set_fs then owns the wrapper, and
        // disk_ keeps only a plain pointer to it.
        auto w = std::make_unique<FaultInjectionFileSystem>(release_fs());
        disk_ = w.get();
        set_fs(std::move(w));
        return *disk_;
    }
    // Owns the sandbox of the current case and is replaced by each fresh().
    std::unique_ptr<Sandbox> box_;
    // Not owning: points at the wrapper handed to set_fs.
    FaultInjectionFileSystem* disk_ = nullptr;
};

// Each case runs to the end on a fresh disk, then drop_unsynced_data plays the power cut and the
// listed paths are read back. Most operations appear both with and without the flush, to show
// which step makes them survive.
TEST_F(FaultInjectionTest, PowerCutKeepsOnlyWhatWasMadeDurable) {
    struct Case {
        const char* name;
        std::function<bool(FileSystem&)> run;
        std::map<std::string, std::string> after;   // DOS path -> content after the cut
    };
    const std::vector<Case> cases = {
        {"rewrite flushed before the replacement", [](FileSystem& f) { return rewrite(f, kOld, "new", true); },
         {{kOld, "new"}}},
        {"rewrite not flushed before the replacement: the file is left empty",
         [](FileSystem& f) { return rewrite(f, kOld, "new", false); }, {{kOld, ""}}},
        {"the file system's own atomic write", [](FileSystem& f) { return f.write_atomic(kOld, "new"); }, {{kOld, "new"}}},
        {"written in place and flushed",
         [](FileSystem& f) {
             auto file = f.open(kOld, OpenMode::ReadWrite);
             // write_at(1, "LD", 2) overwrites bytes 1 and 2, so "old" becomes "oLD" once flushed.
             return file && file->write_at(1, "LD", 2) && file->flush() && file->close();
         },
         {{kOld, "oLD"}}},
        {"written in place, not flushed",
         [](FileSystem& f) {
             auto file = f.open(kOld, OpenMode::ReadWrite);
             return file && file->write_at(1, "LD", 2) && file->close();
         },
         {{kOld, "old"}}},
        {"written again after a flush: the flushed content stays",
         [](FileSystem& f) {
             auto file = f.open(kOld, OpenMode::ReadWrite);
             // Only the write before the flush, "O" at offset 0, is kept, so the cut leaves "Old"
             // and not "OlD".
             return file && file->write_at(0, "O", 1) && file->flush() && file->write_at(2, "D", 1) && file->close();
         },
         {{kOld, "Old"}}},
        {"truncated, not flushed",
         [](FileSystem& f) {
             auto file = f.open(kOld, OpenMode::ReadWrite);
             // truncate(1) would leave "o", but unflushed, the cut brings back "old".
             return file && file->truncate(1) && file->close();
         },
         {{kOld, "old"}}},
        {"emptied by creating it anew, not flushed", [](FileSystem& f) { return put(f, kOld, "x", false); },
         {{kOld, "old"}}},
        {"a new file flushed, its directory not", [](FileSystem& f) { return put(f, "C:\\T\\NEW.DAT", "n", true); },
         {{"C:\\T\\NEW.DAT", "-"}}},
        {"a new file flushed, then a replacement in its directory",
         [](FileSystem& f) { return put(f, "C:\\T\\NEW.DAT", "n", true) && rewrite(f, kOld, "new", true); },
         {{"C:\\T\\NEW.DAT", "n"}, {kOld, "new"}}},
        {"a new file flushed, then its directory",
         [](FileSystem& f) { return put(f, "C:\\T\\NEW.DAT", "n", true) && f.flush_dir("C:\\T"); },
         {{"C:\\T\\NEW.DAT", "n"}}},
        {"a new file and its directory flushed, not its data",
         [](FileSystem& f) { return put(f, "C:\\T\\NEW.DAT", "n", false) && f.flush_dir("C:\\T\\"); },
         {{"C:\\T\\NEW.DAT", ""}}},
        {"a rename without a directory flush",
         [](FileSystem& f) { return f.rename(kOld, "C:\\T\\REN.DAT"); },
         {{kOld, "old"}, {"C:\\T\\REN.DAT", "-"}}},
        {"a rename, then a replacement in the same directory",
         [](FileSystem& f) { return f.rename(kOld, "C:\\T\\REN.DAT") && rewrite(f, "C:\\T\\X.DAT", "x", true); },
         {{kOld, "-"}, {"C:\\T\\REN.DAT", "old"}}},
        {"a copy over a file, its directory not flushed",
         [](FileSystem& f) { return put(f, "C:\\SRC.DAT", "src", true) && f.copy_file("C:\\SRC.DAT", kOld, true); },
         {{kOld, "old"}}},
        {"a copy over a file, then a replacement in the same directory",
         [](FileSystem& f) {
             // The copied data and its name survive only because of the later rewrite in C:\T. The
             // case before, without that rewrite, keeps "old".
             return put(f, "C:\\SRC.DAT", "src", true) && f.copy_file("C:\\SRC.DAT", kOld, true) &&
                    rewrite(f, "C:\\T\\X.DAT", "x", true);
         },
         {{kOld, "src"}}},
        {"a directory made and filled: the directory holding it was not flushed",
         [](FileSystem& f) { return f.make_dir("C:\\T\\D") && rewrite(f, "C:\\T\\D\\A.DAT", "a", true); },
         {{"C:\\T\\D\\A.DAT", "-"}}},
        {"a directory made and filled, and the directory holding it flushed",
         [](FileSystem& f) {
             // Flushing C:\T, which holds D, is what keeps D itself. The flushed rewrite inside D
             // alone is not enough, as the case before shows.
             return f.make_dir("C:\\T\\D") && rewrite(f, "C:\\T\\D\\A.DAT", "a", true) && f.flush_dir("C:\\T");
         },
         {{"C:\\T\\D\\A.DAT", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultInjectionFileSystem& disk = fresh();
        // ASSERT ends the whole test when a run fails, since what the cut keeps would then mean
        // nothing.
        ASSERT_TRUE(c.run(disk));
        disk.drop_unsynced_data();
        for (const auto& [path, want] : c.after) EXPECT_EQ(content(disk, path), want) << path;
    }
}

// A failing flush is a failing write: the rewrite reports it and the file keeps its content.
TEST_F(FaultInjectionTest, FailingFlushFailsTheAtomicWrite) {
    FaultInjectionFileSystem& disk = fresh();
    std::uint64_t flush_at = 0;
    // Records the number of the first flush seen during a clean atomic write, so the next run can
    // fail exactly that operation.
    disk.set_observer([&](const FaultInjectionFileSystem::Operation& op) {
        if (op.kind == FaultInjectionFileSystem::Kind::Flush && !flush_at) flush_at = op.number;
    });
    ASSERT_TRUE(disk.write_atomic(kOld, "new"));
    ASSERT_GT(flush_at, 0u) << "the atomic write never flushed";

    // A new disk; the test relies on the same rewrite numbering its operations the same way, so
    // flush_at names the same flush.
    FaultInjectionFileSystem& again = fresh();
    again.arm(flush_at, Fault::Fail, doserr::kWriteFault);
    EXPECT_FALSE(again.write_atomic(kOld, "new"));
    EXPECT_EQ(again.last_error(), doserr::kWriteFault);
    // Disarmed before the read-back so that the check cannot hit the armed fault.
    again.disarm();
    EXPECT_EQ(content(again, kOld), "old");
}

// Stopping a rewrite at each of its operations in turn finds the missing flush before the rename:
// some stop leaves the file neither old nor new. With the flush, every stop leaves one of them.
TEST_F(FaultInjectionTest, StopAtEveryOperationFindsAMissingFlushBeforeTheRename) {
    // Thrown by the stop handler so that rewrite is left at the stop point, part done.
    struct Stopped {};
    for (bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "not flushed");
        FaultInjectionFileSystem& reference = fresh();
        ASSERT_TRUE(rewrite(reference, kOld, "new", flush));
        const std::uint64_t total = reference.operations();
        ASSERT_GE(total, 3u);
        std::string torn;
        // Running k to total + 1 adds a round whose stop is never reached. That run completes, and
        // drop_unsynced_data then cuts the power after its last operation. The loop ends at the
        // first torn result.
        for (std::uint64_t k = 1; k <= total + 1 && torn.empty(); ++k) {
            FaultInjectionFileSystem& disk = fresh();
            disk.arm(k, Fault::Stop);
            disk.set_stop_handler([] { throw Stopped{}; });
            try {
                rewrite(disk, kOld, "new", flush);
                disk.drop_unsynced_data();   // the power goes after the last operation
            } catch (const Stopped&) {
            }
            // Disarmed so that reading the content cannot itself trigger a stop.
            disk.disarm();
            const std::string c = content(disk, kOld);
            // Anything other than the two whole versions, "" included, is recorded with its stop
            // point and ends the search.
            if (c != "old" && c != "new") torn = "stop at " + std::to_string(k) + ": \"" + c + "\"";
        }
        if (flush)
            EXPECT_EQ(torn, "");
        else
            EXPECT_NE(torn, "") << "no stop point showed the lost data";
    }
}

}  // namespace
}  // namespace qaro::test
