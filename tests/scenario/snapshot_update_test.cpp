// The copy of a system before its update through the real installer: taken before the update's
// first write (interactive, unattended with the legacy conversion, the diskette set's second
// stage), named in the closing box, put back whole by qarotool restore; an update killed halfway
// is recovered by the next run of the installer.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "scenario.h"
#include "snapshot_tree.h"
#include "xinstal/mem_builder.h"

namespace qaro::scenario {
namespace {

// Bytes only: the copy's files are never read-only, so that the next update can replace them.
std::map<std::string, std::string> bytes_of(std::map<std::string, std::string> t) {
    for (auto& [k, v] : t) v = v.substr(v.find('|') + 1);
    return t;
}

std::vector<std::string> enters(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "ENTER"); }

class SnapshotUpdateTest : public ::testing::Test {
protected:
    // The previous version installed from its CD into C:\QARO, the current version's CD in D:.
    void install_previous_version() { ASSERT_EQ(m.install_previous_version(), ""); }
    std::map<std::string, std::string> tree() { return system_tree(m.c("QARO")); }
    std::map<std::string, std::string> copy() { return bytes_of(system_tree(m.c("QARO/_VOR_KOP/KOPIA"), {})); }
    Result restore() { return run({bin("qarotool"), "restore", "C:\\QARO"}, m.root(), {{"QARO_DRIVES", "C=" + m.c()}}); }
    std::string state() { return read_file(m.c("QARO/_VOR_KOP/STAN.TXT")); }

    Machine m;
};

// Unattended: the copy comes before the conversion of the legacy variable files.
TEST_F(SnapshotUpdateTest, UnattendedUpdateIsCopiedFirstAndRestoredWhole) {
    ASSERT_EQ(m.install_previous_version(), "");
    write_file(m.c("QARO/konfig.mem"), test::mem_file(test::mem_text("FIRMA", "Alfa")));
    const auto before = tree();
    auto r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, enters(40));
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    const std::string screens = m.screens();
    EXPECT_NE(screens.find("Kopia systemu sprzed aktualizacji:"), std::string::npos) << screens;
    EXPECT_NE(screens.find("C:\\QARO\\_VOR_KOP\\"), std::string::npos) << screens;
    EXPECT_EQ(state().substr(0, 15), "state finished\n");
    EXPECT_FALSE(fsys::exists(m.c("QARO/konfig.mem")));   // converted by the update
    EXPECT_TRUE(fsys::exists(m.c("QARO/KONFIG.XPF")));
    EXPECT_TRUE(copy() == bytes_of(before)) << tree_differences(bytes_of(before), copy());

    r = restore();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// Interactive: the directory entry's scratch directory is no part of the copy.
TEST_F(SnapshotUpdateTest, InteractiveUpdateIsCopiedFirst) {
    ASSERT_EQ(m.install_previous_version(), "");
    const auto before = tree();
    std::vector<std::string> keys = {"# Latin 2, licence", "ENTER", "ENTER", "\"T\"",
                                     "# the system directory", "CTRL-Y", "\"C:\\QARO\"", "ENTER",
                                     "# backup made", "\"T\"", "# modules", "ENTER", "CTRL-W",
                                     "# conditions, install", "ENTER", "ENTER", "# network", "\"N\""};
    auto more = enters(30);
    keys.insert(keys.end(), more.begin(), more.end());
    auto r = m.install({}, keys);
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_NE(m.screens().find("Kopia systemu sprzed aktualizacji:"), std::string::npos) << m.screens();
    EXPECT_EQ(state().substr(0, 15), "state finished\n");
    EXPECT_TRUE(copy() == bytes_of(before)) << tree_differences(bytes_of(before), copy());
    r = restore();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// A migration that stops is a failed update, not a completed one. The suite is started on
// another workstation while the installer asks its last question: it holds kadry\MAIN.DBF
// shared, so the migration cannot have it alone; asked, the user gives up. The update is undone
// at once from its copy, once the other program let go (asked again before the restore, which
// never puts files back under a program that holds a table): the system is again the old one and
// the copy's state says so.
TEST_F(SnapshotUpdateTest, MigrationThatStopsIsAnAbortedUpdate) {
    ASSERT_EQ(m.install_previous_version(), "");
    const auto before = tree();
    const std::string ready = m.root() + "/lock-ready", release = m.root() + "/lock-release";
    // Interactive: the network question comes after the version check and before the migration.
    const std::string hold = "!'" + test::program("qaro_hold_lock") + "' '" + m.c() + "' 'C:\\QARO\\kadry\\MAIN.DBF' '" +
                             ready + "' '" + release + "' shared & sleep 1";
    std::vector<std::string> keys = {"# Latin 2, licence", "ENTER", "ENTER", "\"T\"",
                                     "# the system directory", "CTRL-Y", "\"C:\\QARO\"", "ENTER",
                                     "# backup made", "\"T\"", "# modules", "ENTER", "CTRL-W",
                                     "# conditions, install", "ENTER", "ENTER", hold, "# network", "\"N\"",
                                     "# the table is in use: give up", "RIGHT", "ENTER",
                                     "# the undo finds it held still: it is let go, try again", "!touch '" + release + "'; sleep 1",
                                     "ENTER"};
    auto more = enters(30);
    keys.insert(keys.end(), more.begin(), more.end());
    auto r = m.install({}, keys);
    write_file(release, "go");
    ASSERT_TRUE(fsys::exists(ready)) << "the second program did not take its lock";
    EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
    EXPECT_NE(m.screens().find("Plik kadry\\MAIN.DBF jest uzywany przez inny program."), std::string::npos) << m.screens();
    EXPECT_NE(m.screens().find("zostala przerwana."), std::string::npos) << m.screens();
    EXPECT_NE(m.screens().find("Dane systemu przywrocono do stanu sprzed aktualizacji."), std::string::npos) << m.screens();
    EXPECT_NE(r.output.find("the migration of the company's data stopped"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("was restored as it was before the update"), std::string::npos) << r.output;
    EXPECT_EQ(state().substr(0, 15), "state restored\n");
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// The catalog in use is found before the copy is taken: held by the suite on another workstation
// while the installer asks its last question, it is asked about right before the copy; given up,
// the run ends with nothing copied or changed.
TEST_F(SnapshotUpdateTest, CatalogInUseIsFoundBeforeTheCopy) {
    ASSERT_EQ(m.install_previous_version(), "");
    const auto before = tree();
    const bool had_copy = fsys::exists(m.c("QARO/_VOR_KOP"));
    const std::string ready = m.root() + "/lock-ready", release = m.root() + "/lock-release";
    const std::string hold = "!'" + test::program("qaro_hold_lock") + "' '" + m.c() + "' 'C:\\QARO\\place.dbn' '" +
                             ready + "' '" + release + "' shared & sleep 1";
    std::vector<std::string> keys = {"# Latin 2, licence", "ENTER", "ENTER", "\"T\"",
                                     "# the system directory", "CTRL-Y", "\"C:\\QARO\"", "ENTER",
                                     "# backup made", "\"T\"", "# modules", "ENTER", "CTRL-W",
                                     "# conditions, install", "ENTER", "ENTER", hold, "# network", "\"N\"",
                                     "# the catalog is in use: give up", "RIGHT", "ENTER"};
    auto more = enters(30);
    keys.insert(keys.end(), more.begin(), more.end());
    auto r = m.install({}, keys);
    write_file(release, "go");
    ASSERT_TRUE(fsys::exists(ready)) << "the second program did not take its lock";
    EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
    EXPECT_NE(m.screens().find("Plik C:\\QARO\\place.dbn jest uzywany przez inny program."), std::string::npos)
        << m.screens();
    EXPECT_NE(r.output.find("is in use by another program (the suite on another workstation); nothing was changed"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(fsys::exists(m.c("QARO/_VOR_KOP")), had_copy) << "no copy is taken for a run that wrote nothing";
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// A diskette set over an installed system: the first stage writes nothing of the system's (not
// even the installation record) and takes no copy; the second stage asks its questions, then
// takes the copy, and only then replaces reklama.cfg and czytaj.txt from the first diskette. The
// hand-over file and the installer are no part of the copy.
TEST_F(SnapshotUpdateTest, DisketteSecondStageIsCopiedFirst) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    auto r = m.install({"K", "B", "C:\\QARO", "", "P"}, {"\"Biuro Rachunkowe\"", "ENTER", "ENTER"});
    ASSERT_EQ(r.exit_code, 1) << r.output;
    write_file(m.c("QARO/reklama.cfg"), "the old advertisement");
    write_file(m.c("QARO/czytaj.txt"), "the old notes");
    write_file(m.root() + "/with/czytaj.txt", "notes of the new version");
    write_file(m.root() + "/with/$sh.exe", "installer program");
    write_file(m.root() + "/with/reklama.cfg", "reklama");
    write_file(m.root() + "/with/licencja.txt", "Licencja systemu qaroVORANTA\r\n");
    r = run({bin("qarotool"), "split", m.cd("QAROVOR.DAT"), m.root() + "/set", "2", "--with", m.root() + "/with"}, m.root());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto insert = [&](int n) {
        return "!rm -rf '" + m.a() + "'/* && cp '" + m.root() + "/set/" + std::to_string(n) + "'/* '" + m.a() + "'/";
    };
    ASSERT_EQ(std::system(insert(1).substr(1).c_str()), 0);
    const auto before = tree();

    m.set_cwd(m.a());
    r = m.install({}, {"UP", "ENTER", "ENTER", "\"T\"", "CTRL-Y", "\"C:\\QARO\"", "ENTER", "# backup made", "\"T\""});
    ASSERT_EQ(r.exit_code, 0) << r.output << m.screens();
    ASSERT_TRUE(fsys::exists(m.c("QARO/instal.xpf"))) << r.output << m.screens();
    EXPECT_FALSE(fsys::exists(m.c("QARO/_VOR_KOP")));
    auto handed_over = tree();
    // The hand-over and the directory entry's scratch directory are the installer's.
    std::erase_if(handed_over, [](const auto& kv) {
        return kv.first == "instal.xpf" || kv.first == "$sh.exe" || std::regex_match(kv.first, std::regex(R"([0-9]+\.[0-9]{2})"));
    });
    EXPECT_TRUE(handed_over == before) << tree_differences(before, handed_over);
    m.clear_screens();
    m.set_cwd(m.c("QARO"));
    std::vector<std::string> keys = {insert(2), "\"T\"", "# the first diskette again", insert(1), "ENTER",
                                     "# modules, install, network", "ENTER", "CTRL-W", "ENTER", "ENTER", "\"N\""};
    auto more = enters(30);
    keys.insert(keys.end(), more.begin(), more.end());
    r = m.install({"second", "A:"}, keys);
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_EQ(read_file(m.c("QARO/reklama.cfg")), "reklama");
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/KOPIA/reklama.cfg")), "the old advertisement");
    EXPECT_EQ(read_file(m.c("QARO/czytaj.txt")), "notes of the new version");
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/KOPIA/czytaj.txt")), "the old notes");
    EXPECT_EQ(state().substr(0, 15), "state finished\n");
    auto copied = copy();
    copied.erase(".qaro-run-output");   // the test harness's output file in the second stage's directory
    EXPECT_TRUE(copied == bytes_of(before)) << tree_differences(bytes_of(before), copied);
}

// A kill -9 of qarotool migrate at several moments, then the installer in unattended mode over
// the directory: it undoes the unfinished migration from its copy, updates from the beginning
// and leaves exactly the system an uninterrupted update leaves.
TEST_F(SnapshotUpdateTest, KilledMigrationIsRecoveredByTheInstaller) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    // A sample system the installer updates (it holds EXE\MAST.EXE), with the new version's
    // material for qarotool migrate.
    auto prepare = [&] {
        fsys::remove_all(m.c("QARO"));
        ASSERT_EQ(m.sample_system().exit_code, 0);
        write_file(m.c("QARO/EXE/MAST.EXE"), "MZ program of the previous version");
    };
    prepare();
    const auto old_system = bytes_of(tree());
    auto r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, enters(40));
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    const auto expected = tree();

    // The moments: a kill at the migration's question (from the key script, so certainly in the
    // middle of the migration), and kills as soon as the marker shows the copy being taken, the
    // copy complete, and after a few milliseconds of migration.
    enum class When { AtTheQuestion, WhileCopying, CopyComplete, AfterOneMs, AfterFiveMs };
    const struct {
        const char* name;
        When when;
    } moments[] = {{"at the question", When::AtTheQuestion},
                   {"while the copy is taken", When::WhileCopying},
                   {"as soon as the copy is complete", When::CopyComplete},
                   {"1 ms into the migration", When::AfterOneMs},
                   {"5 ms into the migration", When::AfterFiveMs}};
    int killed = 0;
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        prepare();
        std::string script = moment.when == When::AtTheQuestion ? "!kill -9 $PPID\n" : "";
        for (int i = 0; i < 10; ++i) script += "ESC\n";
        write_file(m.root() + "/kill-keys.txt", script);
        const std::string out = m.root() + "/kill-out.txt";
        const std::string marker = m.c("QARO/_VOR_KOP/STAN.TXT");
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(m.root().c_str()) != 0) ::_exit(127);
            if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(127);
            ::dup2(::fileno(stdout), 2);
            ::setenv("QARO_DRIVES", ("C=" + m.c()).c_str(), 1);
            ::setenv("QARO_KEYS", (m.root() + "/kill-keys.txt").c_str(), 1);
            ::setenv("QARO_TODAY", "20261211", 1);
            ::unsetenv("QARO_SCREEN");
            ::execl(bin("qarotool").c_str(), "qarotool", "migrate", "C:\\QARO", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        auto seen = [&](const char* what) { return read_file(marker).find(what) != std::string::npos; };
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        bool ended = false;
        while (moment.when != When::AtTheQuestion && !ended) {
            bool now = false;
            switch (moment.when) {
            case When::WhileCopying: now = seen("state taking"); break;
            case When::CopyComplete: now = seen("state started"); break;
            case When::AfterOneMs:
            case When::AfterFiveMs:
                if (seen("state started")) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(moment.when == When::AfterOneMs ? 1 : 5));
                    now = true;
                }
                break;
            case When::AtTheQuestion: break;
            }
            if (now) {
                ::kill(pid, SIGKILL);
                break;
            }
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) ::kill(pid, SIGKILL);
        }
        if (!ended) ::waitpid(pid, &status, 0);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            // The migration ended before the moment came: nothing to recover here.
            std::printf("kill %s: qarotool migrate ended first (exit %d)\n", moment.name, WEXITSTATUS(status));
            std::fflush(stdout);
            ASSERT_NE(moment.when, When::AtTheQuestion) << read_file(out);
            continue;
        }
        ++killed;
        const std::string left = read_file(marker);
        std::printf("kill %s: marker %s\n", moment.name, left.empty() ? "none" : left.substr(0, left.find('\n')).c_str());
        std::fflush(stdout);

        m.clear_screens();
        r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, enters(40));
        ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
        EXPECT_EQ(state().substr(0, 15), "state finished\n");
        const auto now = tree();
        EXPECT_TRUE(now == expected) << tree_differences(expected, now);
        // The copy is still the one of the system before the killed migration: the installer put it
        // back instead of copying the half-migrated system.
        EXPECT_TRUE(copy() == old_system) << tree_differences(old_system, copy());
    }
    EXPECT_GE(killed, 2);
}

}  // namespace
}  // namespace qaro::scenario
