// What keeps the copy of a system from doing harm: a restore never overwrites work the suite did
// after the update (the journal tells the update's writes from later ones), never puts back over
// a table in use, on a full drive or through a link, and an interrupted restore is finished by the
// next; a run that migrates the same version again keeps the copy of the version change; one update
// of a system at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "screen/key_codes.h"
#include "snapshot_fixture.h"
#include "tools/system_lock.h"

namespace qaro {
namespace {

namespace fsys = std::filesystem;
using snapshot::State;
using Stop = snapshot::RestoreResult::Stop;
using test::GuardTest;
using test::kSys;
using test::SnapshotTest;

std::vector<std::string> paths_of(const std::vector<snapshot::Newer>& newer) {
    std::vector<std::string> out;
    for (const auto& n : newer) out.push_back(n.path);
    return out;
}

// After the update, the suite (another program, past the run's file system) changes files.
TEST_F(SnapshotTest, LaterWorkIsToldFromTheUpdatesWrites) {
    const struct {
        const char* name;
        std::function<void(SnapshotTest&)> later;
        std::vector<std::string> newer;
        const char* why;
    } cases[] = {
        {"nothing since the update", [](SnapshotTest&) {}, {}, ""},
        {"a file the update never wrote", [](SnapshotTest& t) { t.put("kadry/STALA.DBF", "constant no more"); },
         {"kadry\\STALA.DBF"}, "changed, though the update never wrote it"},
        {"a file the update wrote, written again", [](SnapshotTest& t) { t.put("kadry/MAIN.DBF", "EMPLOYEES, ONE MORE ROW"); },
         {"kadry\\MAIN.DBF"}, "changed after the update wrote it"},
        {"a file the update wrote, removed", [](SnapshotTest& t) { fsys::remove(t.box_.host('C', "FIRMA/kadry/MAIN.DBF")); },
         {"kadry\\MAIN.DBF"}, "removed after the update wrote it"},
        // Gone from both the copy and the system: a restore does not touch it.
        {"a file the update made, removed", [](SnapshotTest& t) { fsys::remove(t.box_.host('C', "FIRMA/kadry/NOWA.DBF")); },
         {}, ""},
        {"a file the update removed, made again", [](SnapshotTest& t) { t.put("place.dbn", "catalog again"); },
         {"place.dbn"}, "made again after the update removed it"},
        {"a new file", [](SnapshotTest& t) { t.put("kadry/ZMIANY.DBF", "new work"); }, {"kadry\\ZMIANY.DBF"},
         "made after the copy, not by the update"},
        {"a file the update never touched, removed", [](SnapshotTest& t) { fsys::remove(t.box_.host('C', "FIRMA/kadry/STALA.DBF")); },
         {"kadry\\STALA.DBF"}, "removed, though the update never removed it"},
        {"our temporary file, the installer's own files", [](SnapshotTest& t) {
             t.put("kadry/~Q777777.TMP", "torn");
             t.put("MODYFIK/MORE.STM", "material");
         },
         {}, ""},
        {"the file the update was writing when it stopped", [](SnapshotTest& t) {
             std::string j = t.box_.read_host('C', "FIRMA/_VOR_KOP/DZIENNIK.TXT");
             t.box_.write_host('C', "FIRMA/_VOR_KOP/DZIENNIK.TXT", j + snapshot::journal_intent("SPEC\\ZAS.ZUS"));
             t.put("SPEC/ZAS.ZUS", "half written");
         },
         {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        put("kadry/STALA.DBF", "constant");   // a table the update leaves alone
        ASSERT_TRUE(take());
        journaled_update();
        c.later(*this);
        const auto now = tree();
        std::string error;
        auto plan = snapshot::plan_restore(kSys, {}, &error);
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(paths_of(plan->newer), c.newer);
        if (!plan->newer.empty()) {
            EXPECT_EQ(plan->newer[0].why, c.why);
        }
        auto r = snapshot::restore(kSys, *plan);
        if (c.newer.empty()) {
            EXPECT_TRUE(r.done());
            continue;
        }
        // Refused, changing nothing; forced, it restores.
        EXPECT_EQ(r.stop, Stop::NewerData);
        EXPECT_EQ(tree(), now);
        EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Started);
        snapshot::RestoreOptions force;
        force.force = true;
        EXPECT_TRUE(snapshot::restore(kSys, *plan, force).done());
        EXPECT_EQ(get("kadry/MAIN.DBF"), "employees, old structure");
    }
}

// Without a journal the update's writes cannot be told from later ones: every difference counts
// as later work.
TEST_F(SnapshotTest, WithoutItsJournalEveryDifferenceIsLaterWork) {
    for (const char* journal : {"", "not a journal\n"}) {
        SCOPED_TRACE(journal);
        fresh_system();
        ASSERT_TRUE(take());
        journaled_update();
        if (*journal)
            box_.write_host('C', "FIRMA/_VOR_KOP/DZIENNIK.TXT", journal);
        else
            fsys::remove(box_.host('C', "FIRMA/_VOR_KOP/DZIENNIK.TXT"));
        auto plan = snapshot::plan_restore(kSys, {}, nullptr);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->newer.size(), 6u);   // every file that differs from the copy, our temporary files aside
        EXPECT_EQ(snapshot::restore(kSys, *plan).stop, Stop::NewerData);
    }
}

TEST_F(SnapshotTest, RestoreRefusesATableInUseAndAFullDrive) {
    ASSERT_TRUE(take());
    journaled_update();
    const auto updated = tree();
    auto plan = snapshot::plan_restore(kSys, {}, nullptr);
    ASSERT_TRUE(plan && plan->newer.empty());
    {
        // The suite has a table open on another workstation.
        auto held = fs().open("C:\\FIRMA\\kadry\\NOWA.DBF", OpenMode::ReadWrite);
        ASSERT_TRUE(held && held->lock(LockMode::Shared));
        auto r = snapshot::restore(kSys, *plan);
        EXPECT_EQ(r.stop, Stop::TableInUse);
        EXPECT_EQ(r.files, std::vector<std::string>{"kadry\\NOWA.DBF"});
        EXPECT_EQ(tree(), updated);
    }
    faulty()->set_free_space(10);
    auto r = snapshot::restore(kSys, *plan);
    EXPECT_EQ(r.stop, Stop::NoRoom);
    EXPECT_GE(r.needed, plan->bytes());
    EXPECT_EQ(tree(), updated);
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Started);
}

// A restore stopped part-way (a drive taken away) leaves the state "restoring": the system is
// mixed, and the next restore (or the next update's recovery) completes it.
TEST_F(GuardTest, InterruptedRestoreIsCompletedNeverCopied) {
    const auto before = tree();
    auto f = faulty();
    ASSERT_TRUE(take());
    journaled_update();
    auto plan = snapshot::plan_restore(kSys, {}, nullptr);
    ASSERT_TRUE(plan);
    const std::uint64_t start = f->operations();
    f->arm(start + 6, FaultInjectionFileSystem::Fault::Fail, doserr::kWriteFault);
    auto r = snapshot::restore(kSys, *plan);
    f->disarm();
    ASSERT_EQ(r.stop, Stop::Failed);
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Restoring);
    EXPECT_TRUE(snapshot::read_status(kSys).update_unfinished());

    // The next update restores again, with nothing changed since: no question asked unattended.
    keys({});
    GuardResult g = guard(true);
    EXPECT_TRUE(g.proceed);
    EXPECT_TRUE(g.restored);
    auto without_own = [](std::map<std::string, std::string> t) {
        std::erase_if(t, [](const auto& kv) { return kv.first.rfind("MODYFIK", 0) == 0 || kv.first.find("~Q") != std::string::npos; });
        return t;
    };
    EXPECT_EQ(without_own(tree()), without_own(before));
    EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "employees, old structure");
}

TEST_F(GuardTest, RecoveryNeverRestoresOverLaterWorkUnasked) {
    const struct {
        const char* name;
        bool unattended;
        std::vector<int> keys;
        bool proceed, restored;
    } cases[] = {
        {"unattended stops", true, {key::kEnter}, false, false},
        {"the default migrates the data as it is", false, {key::kEnter}, true, false},
        {"restoring is a deliberate choice", false, {key::kUp, key::kEnter}, true, true},
        {"Esc gives up", false, {key::kEsc}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        ASSERT_TRUE(guard(true).proceed);   // the copy of this update, the journal started
        update();
        snapshot::stop_journal();            // the run is killed here
        put("kadry/NOWA.DBF", "a row entered after the update stopped");
        const auto changed = tree();
        keys(c.keys);
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        EXPECT_EQ(r.restored, c.restored);
        const std::string s = shown();
        EXPECT_NE(s.find("Dane systemu zostały zmienione po przerwanej aktualizacji."), std::string::npos) << s;
        EXPECT_NE(s.find("Liczba zmienionych plików: 1"), std::string::npos) << s;
        EXPECT_NE(s.find("kadry\\NOWA.DBF"), std::string::npos) << s;
        if (c.unattended) {
            EXPECT_NE(s.find("qarotool restore --force C:\\FIRMA\\"), std::string::npos) << s;
            EXPECT_NE(r.reason.find("kadry\\NOWA.DBF"), std::string::npos) << r.reason;
            EXPECT_NE(r.reason.find("qarotool restore --force C:\\FIRMA\\"), std::string::npos) << r.reason;
        }
        if (c.restored) {
            EXPECT_EQ(get("kadry/MAIN.DBF"), "employees, old structure");
            EXPECT_FALSE(fsys::exists(box_.host('C', "FIRMA/kadry/NOWA.DBF")));
        } else {
            EXPECT_EQ(tree(), changed);
        }
        EXPECT_TRUE(snapshot::read_status(kSys).update_unfinished());
        snapshot::stop_journal();
    }
}

TEST_F(GuardTest, SameVersionAgainKeepsTheCopyOfTheVersionChange) {
    const struct {
        const char* name;
        std::string package;      // the package of the second run ("" as qarotool migrate)
        bool new_programs;        // the programs changed after the first update
        bool kept;
    } cases[] = {
        {"the same package", "PKG-A", false, true},
        {"qarotool migrate (no package)", "", false, true},
        {"another package", "PKG-B", false, false},
        {"other programs installed since", "PKG-A", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        ASSERT_TRUE(guard(true, "PKG-A").proceed);
        update();
        ASSERT_TRUE(update_finished(kSys, "PKG-A"));
        EXPECT_EQ(snapshot::read_status(kSys).marker.package, "PKG-A");
        put("kadry/NOWA.DBF", "used for a while with the new version");
        if (c.new_programs) put("EXE/MAST.EXE", "a program copied in by hand");
        GuardResult r = guard(true, c.package);
        ASSERT_TRUE(r.proceed);
        EXPECT_EQ(r.kept, c.kept);
        // A kept copy is still the one of the old version; a new one holds the system as it is now.
        EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"),
                  c.kept ? "employees, old structure" : "EMPLOYEES, NEW STRUCTURE");
        EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Started);
        snapshot::stop_journal();
    }
}

TEST(SnapshotVersion, TheProgramsMakeTheVersion) {
    test::Sandbox box("C");
    box.write_host('C', "FIRMA/EXE/MAST.EXE", "program 27.10");
    box.write_host('C', "FIRMA/EXE/PLACE.EXE", "program 27.10");
    const std::string v = snapshot::installed_version(kSys);
    EXPECT_EQ(v.substr(0, 6), "EXE-2-");
    box.write_host('C', "FIRMA/EXE/wersja.xpf", "installation record");   // no program
    box.write_host('C', "FIRMA/kadry/MAIN.DBF", "data");
    EXPECT_EQ(snapshot::installed_version(kSys), v);
    box.write_host('C', "FIRMA/EXE/PLACE.EXE", "program 27.11 ");
    EXPECT_NE(snapshot::installed_version(kSys), v);
}

// ---- links ----

// A directory outside the system with a file in it, and a link to it (skipped where the host
// cannot make links).
class LinkTest : public GuardTest {
protected:
    bool link(const std::string& rel, bool to_directory = true) {
        fsys::create_directories(box_.host('C', "OUTSIDE"));
        box_.write_host('C', "OUTSIDE/KEEP.DBF", "another company's table");
        std::error_code ec;
        const fsys::path at = box_.host('C', "FIRMA/" + rel);
        fsys::create_directories(at.parent_path());
        if (to_directory)
            fsys::create_directory_symlink(box_.host('C', "OUTSIDE"), at, ec);
        else
            fsys::create_symlink(box_.host('C', "OUTSIDE/KEEP.DBF"), at, ec);
        return !ec;
    }
    std::string outside() { return box_.read_host('C', "OUTSIDE/KEEP.DBF"); }
    std::size_t outside_files() {
        std::size_t n = 0;
        for (auto& e : fsys::recursive_directory_iterator(box_.host('C', "OUTSIDE"))) n += e.is_regular_file();
        return n;
    }
};

TEST_F(LinkTest, TheCopyRefusesLinksAndWritesNothingOutside) {
    const struct {
        const char* name;
        const char* link;
        bool to_directory;
        const char* named;
    } cases[] = {
        {"a directory link in the system", "kadry/ARCHIWUM", true, "C:\\FIRMA\\kadry\\ARCHIWUM"},
        {"a file link in the system", "SPEC/ZAS2.ZUS", false, "C:\\FIRMA\\SPEC\\ZAS2.ZUS"},
        {"the copy itself a link", "_VOR_KOP/KOPIA", true, "C:\\FIRMA\\_VOR_KOP\\KOPIA"},
        {"the copy's directory a link", "_VOR_KOP", true, "C:\\FIRMA\\_VOR_KOP"},
        {"a link inside the copy", "_VOR_KOP/KOPIA/kadry/X", true, "C:\\FIRMA\\_VOR_KOP\\KOPIA\\kadry\\X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(box_.host('C', "OUTSIDE"));
        fresh_system();
        if (!link(c.link, c.to_directory)) GTEST_SKIP() << "links cannot be made here";
        snapshot::Failure f;
        EXPECT_FALSE(snapshot::take(kSys, {}, "test", &f));
        EXPECT_TRUE(f.link);
        EXPECT_EQ(f.file, c.named);
        keys({key::kEnter});
        GuardResult g = guard(true);
        EXPECT_FALSE(g.proceed);
        EXPECT_NE(g.reason.find(c.named), std::string::npos) << g.reason;
        EXPECT_NE(shown().find("W kartotece systemu są dowiązania (linki) do innych miejsc:"), std::string::npos) << shown();
        snapshot::discard(kSys);   // never what a link points to
        EXPECT_EQ(outside(), "another company's table");
        EXPECT_EQ(outside_files(), 1u);
    }
}

TEST_F(LinkTest, TheRestoreRefusesALinkMadeAfterTheUpdate) {
    ASSERT_TRUE(take());
    journaled_update();
    if (!link("NOWY/ARCHIWUM")) GTEST_SKIP() << "links cannot be made here";
    std::string error;
    EXPECT_FALSE(snapshot::plan_restore(kSys, {}, &error));
    EXPECT_NE(error.find("C:\\FIRMA\\NOWY\\ARCHIWUM"), std::string::npos) << error;
    EXPECT_EQ(outside_files(), 1u);
    // Removing the tree the link is in removes the link, never what it points to.
    snapshot::stop_journal();
    EXPECT_TRUE(fs().remove_file("C:\\FIRMA\\NOWY\\ARCHIWUM"));
    EXPECT_EQ(outside(), "another company's table");
}

// ---- one update at a time ----

TEST(SystemLock, OneHolderAtATime) {
    test::Sandbox box("C");
    box.write_host('C', "FIRMA/place.dbn", "catalog");
    SystemLock first, second;
    ASSERT_EQ(first.take(kSys), SystemLock::Result::Held);
    EXPECT_EQ(second.take(kSys), SystemLock::Result::Busy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(fs().stat("C:\\FIRMA\\_VOR_LCK")->attributes & attr::kHidden, attr::kHidden);
    first.release();
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_LCK"));   // the holder removes it when it lets go
    EXPECT_EQ(second.take(kSys), SystemLock::Result::Held);
    // A run killed while it held the lock leaves the file, unlocked: the next run takes it over.
    second.release();
    box.write_host('C', "FIRMA/_VOR_LCK", "12345\r\n");
    EXPECT_EQ(first.take(kSys), SystemLock::Result::Held);
    // The lock file is one of the installer's own: never copied, restored or removed.
    EXPECT_TRUE(snapshot::is_installer_own("_vor_lck"));

    SystemLock linked;
    std::error_code ec;
    fsys::create_directories(box.host('C', "OTHER"));
    fsys::create_symlink(box.host('C', "ELSEWHERE"), box.host('C', "OTHER/_VOR_LCK"), ec);
    if (!ec) {
        EXPECT_EQ(linked.take("C:\\OTHER\\"), SystemLock::Result::Link);
    }
    EXPECT_FALSE(fsys::exists(box.host('C', "ELSEWHERE")));
}

}  // namespace
}  // namespace qaro
