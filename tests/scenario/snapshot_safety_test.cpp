// The copy before an update can never lose data, through the real installer and qarotool: a run
// that ends before its first write leaves the copy and its state alone; a second run of the same
// version keeps the copy of the version change; one update of a system at a time; no link is
// followed; a manifest is trusted only whole; a restore refuses a table in use, a full drive and
// work done after the update, and an interrupted restore is taken up again; after a killed update
// and later work, no rerun and no restore puts the old data back over that work.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "scenario.h"
#include "snapshot_tree.h"

namespace qaro::scenario {
namespace {

std::vector<std::string> enters(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "ENTER"); }
const std::vector<std::string> kEsc(10, "ESC");   // every question of the migration: its cautious answer

// The keys of an interactive update of C:\QARO from the CD up to the network question (answered no).
std::vector<std::string> interactive_until_network() {
    return {"# Latin 2, licence", "ENTER", "ENTER", "\"T\"", "# the system directory", "CTRL-Y", "\"C:\\QARO\"", "ENTER",
            "# backup made", "\"T\"", "# modules", "ENTER", "CTRL-W", "# conditions, install", "ENTER", "ENTER",
            "# network", "\"N\""};
}

bool waited_for(const std::string& file, int seconds = 30) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (fsys::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SnapshotSafetyTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> tree() { return system_tree(m.c("QARO")); }
    // The copy's state, manifest, journal and files: what a run that wrote nothing must leave alone.
    std::map<std::string, std::string> copy_dir() { return system_tree(m.c("QARO/_VOR_KOP"), {}); }
    Result tool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {bin("qarotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, m.root(), {{"QARO_DRIVES", "C=" + m.c()}});
    }
    Result unattended_update(int keys = 40) { return m.install({"K", "B", "C:\\QARO", "", "PBK"}, enters(keys)); }
    std::string state() { return read_file(m.c("QARO/_VOR_KOP/STAN.TXT")); }

    // The previous version installed from its CD into C:\QARO, the current version's CD in D:.
    void install_previous_version() { ASSERT_EQ(m.install_previous_version(), ""); }
    // A sample system of the previous version that the installer updates, with the new version's
    // material for qarotool migrate.
    void sample_system() {
        ASSERT_EQ(m.sample_system().exit_code, 0);
        write_file(m.c("QARO/EXE/MAST.EXE"), "MZ program of the previous version");
    }
    // qarotool migrate killed at the migration's first question: part of the tables migrated.
    void killed_migration() {
        auto r = m.migrate("QARO", {"!kill -9 $PPID"});
        ASSERT_EQ(r.exit_code, 128 + SIGKILL) << r.output;
        ASSERT_EQ(state().substr(0, 14), "state started\n");
    }

    // A program started in the background with the machine's drives and a key script.
    pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& keys) {
        std::string script;
        for (auto& k : keys) script += k + "\n";
        write_file(m.root() + "/background-keys.txt", script);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(m.root().c_str()) != 0) ::_exit(127);
            if (!std::freopen((m.root() + "/background-out.txt").c_str(), "w", stdout)) ::_exit(127);
            ::dup2(::fileno(stdout), 2);
            ::setenv("QARO_DRIVES", ("C=" + m.c() + ";D=" + m.cd()).c_str(), 1);
            ::setenv("QARO_KEYS", (m.root() + "/background-keys.txt").c_str(), 1);
            ::setenv("QARO_TODAY", "20261211", 1);
            ::unsetenv("QARO_SCREEN");
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    }
    static int finished(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Machine m;
};

// Seen: an update refused or given up before it wrote anything took a copy all the same and left
// it marked "started"; the next unattended update restored that stale copy over the data entered
// since. Now such a run leaves the copy of the last real update and its state exactly as they were,
// says nothing about restoring, and the next update never puts the old data back.
TEST_F(SnapshotSafetyTest, RunsEndingBeforeTheirFirstWriteLeaveTheCopyAlone) {
    install_previous_version();
    auto r = unattended_update();
    ASSERT_EQ(r.exit_code, 1) << r.output;
    ASSERT_EQ(state().substr(0, 15), "state finished\n");
    const auto copy = copy_dir();
    const std::string record = read_file(m.c("QARO/EXE/wersja.xpf"));
    const std::string catalog = read_file(m.c("QARO/place.dbn"));

    auto interactive = [](std::vector<std::string> tail) {
        std::vector<std::string> keys = {"ENTER", "ENTER", "\"T\"", "CTRL-Y", "\"C:\\QARO\"", "ENTER", "\"T\""};
        keys.insert(keys.end(), tail.begin(), tail.end());
        return keys;
    };
    const struct {
        const char* name;
        std::vector<std::string> args, keys;
        std::function<void(Machine&)> prepare;
        const char* reason;
    } cases[] = {
        {"Esc in the module menu", {}, interactive({"ESC", "ENTER", "ENTER"}), [](Machine&) {}, "no module was chosen"},
        {"Rezygnacja in the install-or-give-up menu", {}, interactive({"ENTER", "CTRL-W", "ENTER", "DOWN", "ENTER", "ENTER"}),
         [](Machine&) {}, "the user gave up the installation"},
        {"the installed system too old", {"K", "B", "C:\\QARO", "", "PBK"}, enters(5),
         [](Machine& m) {
             std::string c = read_file(m.c("QARO/place.dbn"));
             c.replace(c.find("Konwersja ok"), 12, "Konwersja ??");
             write_file(m.c("QARO/place.dbn"), c);
         },
         "the installed system is too old for this update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(m.c("QARO/place.dbn"), catalog);
        c.prepare(m);
        const auto before = tree();
        m.clear_screens();
        r = m.install(c.args, c.keys);
        EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("restored"), std::string::npos) << r.output;
        EXPECT_TRUE(copy_dir() == copy) << tree_differences(copy, copy_dir());
        EXPECT_EQ(read_file(m.c("QARO/EXE/wersja.xpf")), record);   // no installation was made
        EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
    }
    write_file(m.c("QARO/place.dbn"), catalog);

    // The company works on: the next update of this version keeps the copy of the version change,
    // restores nothing, and the work stays.
    write_file(m.c("QARO/kadry/NOTATKI.TXT"), "entered after the update");
    m.clear_screens();
    r = unattended_update();
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_EQ(read_file(m.c("QARO/kadry/NOTATKI.TXT")), "entered after the update");
    EXPECT_NE(m.screens().find("Zachowana kopia systemu sprzed aktualizacji do tej wersji:"), std::string::npos) << m.screens();
    const auto kept = copy_dir();
    for (const auto& [path, bytes] : copy) {
        if (path.rfind("KOPIA/", 0) == 0) {
            EXPECT_EQ(kept.at(path), bytes) << path;
        }
    }
    // Restoring the copy now would lose that work: refused, and named.
    r = tool({"restore", "C:\\QARO", "--list"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("changed since  kadry\\NOTATKI.TXT"), std::string::npos) << r.output;
}

// Seen: a second qarotool migrate of the same version replaced the copy of the old version with a
// copy of the migrated one.
TEST_F(SnapshotSafetyTest, MigratingTheSameVersionAgainKeepsTheCopy) {
    sample_system();
    const auto before = tree();
    auto r = m.migrate("QARO", kEsc);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string listed = tool({"restore", "C:\\QARO", "--list"}).output;
    const std::string counts = listed.substr(listed.rfind('\n', listed.size() - 2) + 1);
    ASSERT_NE(counts.find(" to put back"), std::string::npos) << listed;

    r = m.migrate("QARO", kEsc);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("the copy from before that update is kept: C:\\QARO\\_VOR_KOP\\"), std::string::npos) << r.output;
    const std::string again = tool({"restore", "C:\\QARO", "--list"}).output;
    EXPECT_EQ(again.substr(again.rfind('\n', again.size() - 2) + 1), counts) << again;
    r = tool({"restore", "C:\\QARO"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// Seen: two updates of one system at once both reported success while the copy was lost or
// incomplete. Now the second refuses at once and changes nothing; the first completes, and its
// copy gives back the original system byte for byte.
TEST_F(SnapshotSafetyTest, OneUpdateOfASystemAtATime) {
    sample_system();
    ASSERT_EQ(m.make_cd().exit_code, 0);
    const auto before = tree();
    const std::string ready = m.root() + "/first-ready", release = m.root() + "/first-release";
    // The first update waits at the migration's first question, its lock held.
    std::vector<std::string> keys = {"!touch '" + ready + "'; while [ ! -e '" + release + "' ]; do sleep 0.05; done"};
    keys.insert(keys.end(), kEsc.begin(), kEsc.end());
    const pid_t first = start({bin("qarotool"), "migrate", "C:\\QARO"}, keys);
    ASSERT_TRUE(waited_for(ready)) << read_file(m.root() + "/background-out.txt");
    const auto during = tree();
    const auto copy = copy_dir();

    const struct {
        const char* name;
        std::function<Result()> run;
        int exit_code;
    } second[] = {
        {"qarotool migrate", [&] { return m.migrate("QARO", kEsc); }, 1},
        {"qarotool restore", [&] { return tool({"restore", "C:\\QARO"}); }, 1},
        {"the installer", [&] { return unattended_update(); }, 2},
    };
    for (const auto& s : second) {
        SCOPED_TRACE(s.name);
        Result r = s.run();
        EXPECT_EQ(r.exit_code, s.exit_code) << r.output;
        EXPECT_NE(r.output.find("another update of this system is running"), std::string::npos) << r.output;
        EXPECT_TRUE(tree() == during) << tree_differences(during, tree());
        EXPECT_TRUE(copy_dir() == copy) << tree_differences(copy, copy_dir());
    }
    write_file(release, "go");
    EXPECT_EQ(finished(first), 0) << read_file(m.root() + "/background-out.txt");
    EXPECT_FALSE(fsys::exists(m.c("QARO/_VOR_LCK")));
    auto r = tool({"restore", "C:\\QARO"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// Seen: the copy's directories as links were emptied or written outside the system; a directory
// link added after an update had its target emptied by a restore.
TEST_F(SnapshotSafetyTest, NoLinkIsFollowed) {
    sample_system();
    ASSERT_EQ(m.make_cd().exit_code, 0);
    const std::string outside = m.root() + "/outside";
    auto make_outside = [&] {
        fsys::remove_all(outside);
        write_file(outside + "/KOPIA/KEEP.DBF", "another company's table");
        write_file(outside + "/KEEP.DBF", "another company's table");
    };
    auto outside_intact = [&] {
        return read_file(outside + "/KEEP.DBF") == "another company's table" &&
               read_file(outside + "/KOPIA/KEEP.DBF") == "another company's table" &&
               std::distance(fsys::recursive_directory_iterator(outside), fsys::recursive_directory_iterator()) == 3;
    };
    const struct {
        const char* name;
        const char* link;
    } cases[] = {{"the copy a link", "QARO/_VOR_KOP/KOPIA"}, {"the copy's directory a link", "QARO/_VOR_KOP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_outside();
        fsys::remove_all(m.c("QARO/_VOR_KOP"));
        fsys::create_directories(m.c(c.link).substr(0, m.c(c.link).rfind('/')));
        fsys::create_directory_symlink(outside, m.c(c.link));
        const auto before = tree();
        auto r = m.migrate("QARO", kEsc);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("links are in the way"), std::string::npos) << r.output;
        r = unattended_update(5);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("links are in the way"), std::string::npos) << r.output;
        EXPECT_TRUE(outside_intact());
        EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
        fsys::remove(m.c(c.link));
    }

    // A directory link added to the system after its update: the restore refuses, naming it.
    fsys::remove_all(m.c("QARO/_VOR_KOP"));
    make_outside();
    ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
    fsys::create_directory_symlink(outside, m.c("QARO/kadry/ARCHIWUM"));
    auto r = tool({"restore", "C:\\QARO"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("C:\\QARO\\kadry\\ARCHIWUM"), std::string::npos) << r.output;
    EXPECT_TRUE(outside_intact());
}

// Seen: a manifest path with "/" made a restore overwrite another company's catalog; a manifest
// line removed by hand made a restore delete that live table.
TEST_F(SnapshotSafetyTest, ADamagedManifestChangesNothing) {
    sample_system();
    write_file(m.c("OTHERSYS/place.dbn"), "another company's catalog");
    ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
    const std::string manifest = read_file(m.c("QARO/_VOR_KOP/SPIS.TXT"));
    const auto line_of = [&](const std::string& path) {
        const std::size_t at = manifest.find(" " + path + "\n");
        const std::size_t start = manifest.rfind('\n', at) + 1;
        return std::make_pair(start, manifest.find('\n', at) + 1 - start);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a path leading outside",
         [&] {
             std::string t = manifest;
             auto [at, n] = line_of("place.dbn");
             t.replace(at, n, t.substr(at, n - 10) + "x/../../OTHERSYS/place.dbn\n");
             return t;
         }()},
        {"a line removed",
         [&] {
             std::string t = manifest;
             auto [at, n] = line_of("kadry\\MAIN.DBF");
             t.erase(at, n);
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(m.c("QARO/_VOR_KOP/SPIS.TXT"), c.text);
        const auto now = tree();
        auto r = tool({"restore", "C:\\QARO"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("is damaged"), std::string::npos) << r.output;
        EXPECT_TRUE(tree() == now) << tree_differences(now, tree());
        EXPECT_EQ(read_file(m.c("OTHERSYS/place.dbn")), "another company's catalog");
    }
}

// Seen: a restore replaced a table another program held open; killed midway it left the state
// "finished", so that the next update copied the mixed system.
TEST_F(SnapshotSafetyTest, TheRestoreIsItselfSafe) {
    sample_system();
    // A large file of the company, so that a restore of it takes long enough to be killed.
    write_file(m.c("QARO/ARCHIWUM.BIN"), std::string(96 << 20, 'a'));
    const auto before = tree();
    ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
    const auto migrated = tree();

    // A table open in the suite on another workstation.
    const std::string ready = m.root() + "/lock-ready", release = m.root() + "/lock-release";
    const pid_t holder = start({bin("qaro_hold_lock"), m.c(), "C:\\QARO\\kadry\\MAIN.DBF", ready, release, "shared"}, {});
    ASSERT_TRUE(waited_for(ready));
    auto r = tool({"restore", "C:\\QARO"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("tables of C:\\QARO\\ are open in another program (kadry\\MAIN.DBF)"), std::string::npos) << r.output;
    EXPECT_TRUE(tree() == migrated) << tree_differences(migrated, tree());
    write_file(release, "go");
    EXPECT_EQ(finished(holder), 0);

    // Killed while it puts the large file back: "restoring", and the next run takes it up again
    // instead of copying the mixed system.
    write_file(m.c("QARO/ARCHIWUM.BIN"), std::string(96 << 20, 'b'));
    const pid_t restore = start({bin("qarotool"), "restore", "C:\\QARO", "--force"}, {});
    bool killed = false;
    for (int i = 0; i < 20000 && !killed; ++i) {
        if (state().rfind("state restoring\n", 0) == 0) {
            ::kill(restore, SIGKILL);
            killed = true;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const int code = finished(restore);
    if (!killed || code == 0) GTEST_SKIP() << "the restore ended before it could be killed";
    ASSERT_EQ(state().substr(0, 16), "state restoring\n");
    const auto copy = copy_dir();
    m.clear_screens();
    r = m.migrate("QARO", {"ESC", "ESC"});
    EXPECT_NE(m.screens().find("Poprzednia aktualizacja nie zostala zakonczona."), std::string::npos) << m.screens();
    EXPECT_TRUE(copy_dir() == copy) << tree_differences(copy, copy_dir());
    r = tool({"restore", "C:\\QARO", "--force"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// A drive too full for the restore: it says how much it needs and changes nothing.
TEST(SnapshotSafetySmallDrive, NoRoomForTheRestore) {
    Machine m;
    SmallDrive drive(m.c(), "3m");
    if (!drive.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    ASSERT_EQ(m.sample_system().exit_code, 0);
    ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
    const auto space = fsys::space(m.c());
    write_file(m.c("filler"), std::string(space.available - 16 * 1024, 'x'));
    const auto whole = system_tree(m.c(), {});
    auto r = run({bin("qarotool"), "restore", "C:\\QARO"}, m.root(), {{"QARO_DRIVES", "C=" + m.c()}});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("nothing restored: the drive of C:\\QARO\\ has"), std::string::npos) << r.output;
    EXPECT_TRUE(system_tree(m.c(), {}) == whole) << tree_differences(whole, system_tree(m.c(), {}));
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")).substr(0, 15), "state finished\n");
}

// An update killed midway, then the suite used: no rerun, unattended or interactive, and no
// qarotool restore puts the data from before the update back over that work unasked.
TEST_F(SnapshotSafetyTest, WorkAfterAKilledUpdateSurvivesEveryRerun) {
    install_previous_version();
    const std::string mast = read_file(m.c("QARO/EXE/MAST.EXE"));
    // The update: the new version's material unpacked (as the installer unpacks it), then the
    // migration killed at its first question.
    ASSERT_EQ(m.sample_system("MATERIAL").exit_code, 0);
    fsys::rename(m.c("MATERIAL/MODYFIK"), m.c("QARO/MODYFIK"));
    killed_migration();
    write_file(m.c("QARO/kadry/NOTATKI.TXT"), "entered after the update stopped");
    auto survives = [&] { return read_file(m.c("QARO/kadry/NOTATKI.TXT")) == "entered after the update stopped"; };
    auto used = tree();
    used.erase("_VOR_LCK");   // the killed run's lock file, unlocked: the next run takes it over

    // Unattended: stops, names the file and says how to restore deliberately.
    auto r = unattended_update();
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("kadry\\NOTATKI.TXT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("qarotool restore --force C:\\QARO\\"), std::string::npos) << r.output;
    EXPECT_TRUE(survives());
    EXPECT_TRUE(tree() == used) << tree_differences(used, tree());

    // qarotool restore: refuses, naming the file; --list shows it.
    r = tool({"restore", "C:\\QARO"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("changed since  kadry\\NOTATKI.TXT (made after the copy, not by the update)"), std::string::npos)
        << r.output;
    EXPECT_TRUE(tree() == used) << tree_differences(used, tree());

    // Interactive: the default goes on with the data as it is.
    m.clear_screens();
    auto keys = interactive_until_network();
    keys.push_back("# the data changed after the interrupted update: not restored (the default)");
    keys.push_back("ENTER");
    auto more = enters(30);
    keys.insert(keys.end(), more.begin(), more.end());
    r = m.install({}, keys);
    EXPECT_EQ(r.exit_code, 1) << r.output << m.screens();
    const std::string screens = m.screens();
    EXPECT_NE(screens.find("Dane systemu zostaly zmienione po przerwanej aktualizacji."), std::string::npos) << screens;
    EXPECT_NE(screens.find("kadry\\NOTATKI.TXT"), std::string::npos) << screens;
    EXPECT_TRUE(survives());
    EXPECT_NE(read_file(m.c("QARO/EXE/MAST.EXE")), mast);   // the update went on

    r = tool({"restore", "C:\\QARO"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(survives());
}

}  // namespace
}  // namespace qaro::scenario
