// An update stopped at any file operation (a power cut, a kill) can always be undone, and a plain
// rerun finishes it with the result of an uninterrupted update.
//
// The update is what qarotool migrate does: deal with an unfinished earlier update, take the copy
// of the system, migrate, mark the update finished. A reference run through the fault-injecting
// file system counts its operations and gives the result of an uninterrupted update. Then the
// update of a fresh copy of the sample system is stopped in a child process at operation k, for k
// over the whole run (every operation unless QARO_CRASH_POINTS sets a smaller budget) as a kill
// (the host keeps every write), and at every other one of them as a power cut (what was not
// flushed is lost), and
//  - a restore of a copy of the stopped state gives back the system byte for byte (and attribute
//    for attribute) as it was before the update; a stop before the copy was complete left the
//    system untouched and the restore says that it has no complete copy. After a power cut the
//    journal may lack its last lines (it is flushed when it is closed, not with every file): a
//    file so left out is one the restore names as later work and asks about, never one it skips
//    without saying;
//  - a rerun over the stopped state itself, answering the recovery question with restore (then
//    the update from the beginning), leaves exactly the uninterrupted result.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "host/environment.h"
#include "migration_fixture.h"
#include "scratch_dir.h"
#include "modyfik/modyfik.h"
#include "support/fault_injection_file_system.h"
#include "dos/host_file_system.h"
#include "tools/snapshot.h"
#include "tools/snapshot_guard.h"

namespace qaro::test {
namespace {

namespace fsys = std::filesystem;

constexpr const char* kSys = "C:\\QARO\\";

// A copy of a drive with everything a restore must give back: bytes, dates, permissions and the
// extended attribute holding the DOS attributes.
void copy_drive(const fsys::path& from, const fsys::path& to) {
    std::error_code ec;
    fsys::remove_all(to, ec);
    const std::string cmd = "cp -a --reflink=auto '" + from.string() + "' '" + to.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class UpdateUndoTest : public MigrationTest {
protected:
    // Real directories: the runs are checked by reading them with the host's own calls.
    UpdateUndoTest() : MigrationTest(SandboxHost::Real) {}
    // Drive C: is `c_root`, holding the system in C:\QARO, through the fault-injecting wrapper
    // when `wrapper` is given.
    void use_drive(const fsys::path& c_root, FaultInjectionFileSystem** wrapper = nullptr) {
        auto host = HostFileSystem::mapped({{'C', c_root.string()}}, (c_root / "QARO").string());
        if (!wrapper) {
            set_fs(std::move(host));
            return;
        }
        auto f = std::make_unique<FaultInjectionFileSystem>(std::move(host));
        *wrapper = f.get();
        set_fs(std::move(f));
    }
    void start_run() {
        work_areas().close_all();
        work_areas().set_hide_deleted(true);
        reset_screen_kit();
        variables().clear();
        con_->keys.clear();   // every migration question gets the cautious answer, in every run alike
    }
    // The update as qarotool migrate carries it out. False when the guard gave up.
    bool update(bool restore_over_newer = false) {
        UpdateGuardOptions o;
        o.by = "test";
        // The recovery question gets its default answer (restore); nothing else is asked before
        // the migration. Where the restore would overwrite what looks like later work, the
        // question says so and defaults to migrating the data as it is: `restore_over_newer`
        // answers restore (the first choice) there.
        if (snapshot::read_status(kSys).update_unfinished()) {
            con_->keys.push_front(key::kEnter);
            if (restore_over_newer) con_->keys.push_front(key::kHome);
        }
        if (!guard_update(kSys, o).proceed) return false;
        MigrationState st;
        MODYFIK(st);
        work_areas().close_all();
        update_finished(kSys);
        return true;
    }

    // Every file and directory of the system (not the copy, not the migration's material) with its
    // bytes and DOS attributes, as fs() sees C:\QARO.
    static std::map<std::string, std::string> system_tree(const fsys::path& c_root) {
        std::map<std::string, std::string> out;
        const fsys::path root = c_root / "QARO";
        for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
            std::string rel = fsys::relative(it->path(), root).generic_string();
            std::string top = upper(rel.substr(0, rel.find('/')));
            if (top == "_VOR_KOP" || top == "MODYFIK") {
                it.disable_recursion_pending();
                continue;
            }
            std::string dos = kSys + rel;
            for (auto& c : dos)
                if (c == '/') c = '\\';
            auto st = fs().stat(dos);
            std::string v = (st ? attr::to_letters(st->attributes) : std::string("?")) + "|";
            if (it->is_regular_file()) {
                std::ifstream in(it->path(), std::ios::binary);
                v += std::string(std::istreambuf_iterator<char>(in), {});
            }
            out[rel] = v;
        }
        return out;
    }

    static std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
        std::string s;
        for (auto& [k, v] : a)
            if (!b.count(k)) s += "  only before: " + k + "\n";
            else if (b.at(k) != v) s += "  differs: " + k + "\n";
        for (auto& [k, v] : b)
            if (!a.count(k)) s += "  only after: " + k + "\n";
        return s;
    }
};

TEST_F(UpdateUndoTest, StoppedAnywhereTheUpdateIsUndoneOrFinishedAlike) {
    const ScratchDir scratch("qaro-undo", sandbox_.root());
    const fsys::path& base = scratch.path();
    const fsys::path pristine = base / "pristine";
    fsys::create_directories(pristine / "QARO");
    use_drive(pristine);
    std::string err;
    ASSERT_TRUE(sample::write_old_system(kSys, &err)) << err;
    ASSERT_TRUE(sample::write_migration_material(kSys, &err)) << err;
    // A read-only program and a hidden settings file: a restore gives attributes back too.
    ASSERT_TRUE(fs().set_attributes("C:\\QARO\\EXE\\MASTER.EXE", attr::kReadOnly | attr::kArchive));
    ASSERT_TRUE(fs().set_attributes("C:\\QARO\\SPEC\\ZAS.ZUS", attr::kHidden | attr::kArchive));
    const auto before = system_tree(pristine);

    // The uninterrupted update.
    const fsys::path ref = base / "reference";
    copy_drive(pristine, ref);
    FaultInjectionFileSystem* wrapper = nullptr;
    use_drive(ref, &wrapper);
    std::uint64_t copy_done = 0;   // the operation that made the copy usable (marker "started")
    wrapper->set_observer([&](const FaultInjectionFileSystem::Operation& op) {
        if (!copy_done && op.kind == FaultInjectionFileSystem::Kind::Replace && upper(op.path).ends_with("\\STAN.TXT") &&
            snapshot::read_status(kSys).update_unfinished())
            copy_done = op.number;
    });
    start_run();
    ASSERT_TRUE(update());
    const std::uint64_t total = wrapper->operations();
    wrapper->set_observer(nullptr);
    const auto expected = system_tree(ref);
    ASSERT_TRUE(expected != before) << "the sample update changed nothing";
    ASSERT_GT(copy_done, 20u);
    ASSERT_GT(total, copy_done + 50);

    std::size_t budget = total;
    if (auto e = environment().get("QARO_CRASH_POINTS")) budget = static_cast<std::size_t>(std::atoi(e->c_str()));
    std::set<std::uint64_t> points;
    const std::uint64_t step = std::max<std::uint64_t>(1, total / std::max<std::size_t>(budget, 1));
    for (std::uint64_t k = 1; k <= total; k += step) points.insert(k);
    for (std::uint64_t k : {copy_done - 1, copy_done, copy_done + 1, total}) points.insert(k);

    const fsys::path run = base / "run";
    const fsys::path undo = base / "undo";
    std::size_t incomplete = 0, restored = 0;
    using Fault = FaultInjectionFileSystem::Fault;
    // A kill at every point; a power cut at every other one and around the copy's completion.
    std::set<std::uint64_t> cuts;
    for (std::uint64_t k : points)
        if (k % 2 == 1 || (k + 1 >= copy_done && k <= copy_done + 1) || k == total) cuts.insert(k);
    std::size_t cut = 0;
    for (std::uint64_t k : points)
    for (Fault how : {Fault::Kill, Fault::Stop}) {
        if (how == Fault::Stop && !cuts.count(k)) continue;
        cut += how == Fault::Stop;
        copy_drive(pristine, run);
        pid_t pid = ::fork();
        if (pid == 0) {
            FaultInjectionFileSystem* w = nullptr;
            use_drive(run, &w);
            w->arm(k, how);
            w->set_stop_handler([] { ::_exit(0); });
            start_run();
            update();
            ::_exit(3);   // the stop point was never reached
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "stop at operation " << k << ": the child crashed";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "stop at operation " << k << " was not reached";
        const std::string at = std::string(how == Fault::Kill ? "kill" : "power cut") + " at operation " +
                               std::to_string(k) + " of " + std::to_string(total) + " (copy complete at " +
                               std::to_string(copy_done) + ")";

        // The restore, on a copy of the stopped state.
        copy_drive(run, undo);
        use_drive(undo);
        std::string error;
        auto plan = snapshot::plan_restore(kSys, {}, &error);
        if (k <= copy_done) {
            // Until the marker says "started" the system is untouched and there is nothing to put back.
            EXPECT_FALSE(plan) << at;
            EXPECT_TRUE(error.find("no copy") != std::string::npos || error.find("incomplete") != std::string::npos)
                << at << ": " << error;
            ++incomplete;
        }
        if (k > copy_done) {
            ASSERT_TRUE(plan) << at << ": " << error;
            // After a kill nothing is asked; after a power cut what the restore asks about is put
            // back too, as the user answering the question would.
            if (how == Fault::Kill) {
                EXPECT_TRUE(plan->newer.empty()) << at << ": " << plan->newer.front().path << " " << plan->newer.front().why;
            }
            snapshot::RestoreOptions o;
            o.force = how == Fault::Stop;
            auto result = snapshot::restore(kSys, *plan, o);
            EXPECT_TRUE(result.done()) << at << ": " << (result.files.empty() ? "" : result.files.front());
            ++restored;
        }
        auto now = system_tree(undo);
        EXPECT_TRUE(now == before) << at << ": not as before the update\n" << differences(before, now);

        // The rerun over the stopped state; after a power cut the files the journal lost count as
        // later work, and the user answers that they go back too.
        use_drive(run);
        start_run();
        EXPECT_TRUE(update(how == Fault::Stop)) << at;
        now = system_tree(run);
        EXPECT_TRUE(now == expected) << at << ": the rerun differs from the uninterrupted update\n" << differences(expected, now);
        EXPECT_EQ(snapshot::read_status(kSys).marker.state, snapshot::State::Finished) << at;
        if (HasFailure()) return;
    }
    std::printf("update undo: %zu kills and %zu power cuts over %llu operations (copy complete at %llu): %zu before the copy, %zu restored\n",
                points.size(), cut, static_cast<unsigned long long>(total), static_cast<unsigned long long>(copy_done), incomplete,
                restored);
}

// A restore that spends the copy (its files renamed back into the system, as qarotool restore and
// the rollback of a stopped migration do) stopped at any file operation: the marker still says
// "finished" only while nothing of the system has changed, and the next restore finishes the work,
// giving back the system byte for byte as it was before the update.
TEST_F(UpdateUndoTest, SpendingRestoreStoppedAnywhereIsFinishedByTheNextOne) {
    const ScratchDir scratch("qaro-undo", sandbox_.root());
    const fsys::path& base = scratch.path();
    const fsys::path pristine = base / "pristine";
    fsys::create_directories(pristine / "QARO");
    use_drive(pristine);
    std::string err;
    ASSERT_TRUE(sample::write_old_system(kSys, &err)) << err;
    ASSERT_TRUE(sample::write_migration_material(kSys, &err)) << err;
    ASSERT_TRUE(fs().set_attributes("C:\\QARO\\EXE\\MASTER.EXE", attr::kReadOnly | attr::kArchive));
    const auto before = system_tree(pristine);
    start_run();
    ASSERT_TRUE(update());
    const auto migrated = system_tree(pristine);
    ASSERT_TRUE(migrated != before);

    auto spend = [] {
        std::string error;
        auto plan = snapshot::plan_restore(kSys, {}, &error);
        if (!plan) return error;
        snapshot::RestoreOptions o;
        o.spend_copy = true;
        auto r = snapshot::restore(kSys, *plan, o);
        return r.done() ? std::string() : "not restored: " + (r.files.empty() ? std::string("?") : r.files.front());
    };
    // The uninterrupted restore, counted.
    const fsys::path ref = base / "reference";
    copy_drive(pristine, ref);
    FaultInjectionFileSystem* wrapper = nullptr;
    use_drive(ref, &wrapper);
    ASSERT_EQ(spend(), "");
    const std::uint64_t total = wrapper->operations();
    ASSERT_TRUE(system_tree(ref) == before) << differences(before, system_tree(ref));
    ASSERT_GT(total, 20u);

    const fsys::path run = base / "run";
    for (std::uint64_t k = 1; k <= total; ++k) {
        copy_drive(pristine, run);
        pid_t pid = ::fork();
        if (pid == 0) {
            FaultInjectionFileSystem* w = nullptr;
            use_drive(run, &w);
            w->arm(k, FaultInjectionFileSystem::Fault::Stop);
            w->set_stop_handler([] { ::_exit(0); });
            spend();
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stop at operation " << k << " was not reached";
        const std::string at = "stop at operation " + std::to_string(k) + " of " + std::to_string(total);
        use_drive(run);
        const auto state = snapshot::read_status(kSys).marker.state;
        if (state == snapshot::State::Finished) {
            EXPECT_TRUE(system_tree(run) == migrated) << at << ": changed while still marked finished\n"
                                                      << differences(migrated, system_tree(run));
        }
        EXPECT_EQ(spend(), "") << at;
        EXPECT_TRUE(system_tree(run) == before) << at << ": not as before the update\n" << differences(before, system_tree(run));
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace qaro::test
