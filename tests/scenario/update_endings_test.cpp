// How an update ends, through the real installer and qarotool: completed with warnings when the
// migration left something as it was and said so; stopped and undone at once (every file of the
// system byte for byte as before the update) when it could not go on: an unreadable path list, a
// disk that fills while the archive is rebuilt, a table another program keeps; the backup
// question's reason; the dry run without a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "scenario.h"
#include "snapshot_tree.h"

namespace qaro::scenario {
namespace {

std::vector<std::string> enters(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "ENTER"); }

// Little-endian 16- and 32-bit numbers of a table header.
std::uint32_t u32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
           static_cast<unsigned char>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

class UpdateEndingsTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> tree() { return system_tree(m.c("QARO")); }
    std::string state() { return read_file(m.c("QARO/_VOR_KOP/STAN.TXT")); }
    Result update(const std::vector<std::string>& keys, const std::map<std::string, std::string>& env = {}) {
        return m.install({"K", "B", "C:\\QARO", "", "PBK"}, keys, env);
    }
    // The update stopped and was undone: aborted, the data as before, the copy's state restored.
    void expect_undone(const Result& r, const std::map<std::string, std::string>& before, const char* cause) {
        EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
        const std::string screens = m.screens();
        EXPECT_NE(screens.find("zostala przerwana."), std::string::npos) << screens;
        EXPECT_NE(screens.find("Dane systemu przywrocono do stanu sprzed aktualizacji."), std::string::npos) << screens;
        EXPECT_NE(r.output.find("installation aborted: the migration of the company's data stopped"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(cause), std::string::npos) << cause << "\n" << r.output;
        EXPECT_EQ(state().substr(0, 15), "state restored\n");
        EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
    }

    Machine m;
};

TEST_F(UpdateEndingsTest, DamagedOptionalTableCompletesWithAWarning) {
    ASSERT_EQ(m.install_previous_version(), "");
    const std::string damaged = "to nie jest tabela funkcji";
    write_file(m.c("QARO/place/FUNCTION.DBF"), damaged);
    const std::string log = m.root() + "/update.log";
    auto r = update(enters(40), {{"QARO_LOG", log}});
    EXPECT_EQ(r.exit_code, 5) << r.output << m.screens();
    const std::string screens = m.screens();
    EXPECT_NE(screens.find("zostala zakonczona z ostrzezeniami."), std::string::npos) << screens;
    EXPECT_NE(screens.find("Ostrzezenia modyfikacji danych: 1"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Nie mozna otworzyc bazy place\\FUNCTION.DBF"), std::string::npos) << screens;
    EXPECT_NE(r.output.find("installation completed in C:\\QARO\\ with 1 warning: Nie mozna otworzyc bazy place\\FUNCTION.DBF"),
              std::string::npos)
        << r.output;
    EXPECT_NE(read_file(log).find("warning: Nie mozna otworzyc bazy place\\FUNCTION.DBF (place\\FUNCTION.DBF)"),
              std::string::npos)
        << read_file(log);
    // The update counts as finished: its copy is the backup of the old version; the damaged table
    // is as it was.
    EXPECT_EQ(state().substr(0, 15), "state finished\n");
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/KOPIA/place/FUNCTION.DBF")), damaged);
    EXPECT_EQ(read_file(m.c("QARO/place/FUNCTION.DBF")), damaged);
    EXPECT_FALSE(fsys::exists(m.c("QARO/MODYFIK")));
}

TEST_F(UpdateEndingsTest, UnreadablePathListStopsAndTheUpdateIsUndone) {
    ASSERT_EQ(m.install_previous_version(), "");
    write_file(m.c("QARO/place.dbp"), "uszkodzona lista katalogow");
    const auto before = tree();
    auto r = update(enters(40));
    expect_undone(r, before, "place.dbp");
    EXPECT_NE(m.screens().find("Nie mozna otworzyc bazy place.dbp"), std::string::npos) << m.screens();
}

TEST_F(UpdateEndingsTest, TableHeldByAnotherProgramIsWaitedForThenTheUpdateIsUndone) {
    ASSERT_EQ(m.install_previous_version(), "");
    const auto before = tree();
    const std::string ready = m.root() + "/lock-ready", release = m.root() + "/lock-release";
    const std::string hold = "'" + test::program("qaro_hold_lock") + "' '" + m.c() + "' 'C:\\QARO\\kadry\\MAIN.DBF' '" + ready +
                             "' '" + release + "' &";
    ASSERT_EQ(std::system(hold.c_str()), 0);
    for (int i = 0; i < 200 && !fsys::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fsys::exists(ready)) << "the second program did not take its lock";
    // The other program lets go once the update is being undone: the undo waits for it (the
    // restore never puts files back while a table is held elsewhere), then puts everything back.
    const std::string log = m.root() + "/update.log";
    const std::string let_go = "(for i in $(seq 400); do grep -q 'undoing the update' '" + log +
                               "' 2>/dev/null && break; sleep 0.05; done; touch '" + release + "') &";
    ASSERT_EQ(std::system(let_go.c_str()), 0);
    const auto started = std::chrono::steady_clock::now();
    auto r = update(enters(40), {{"QARO_LOCK_WAIT", "2"}, {"QARO_LOG", log}});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    write_file(release, "go");
    expect_undone(r, before, "kadry\\MAIN.DBF");
    EXPECT_GE(took.count(), 2.0) << "the unattended run gave up without waiting";
    EXPECT_NE(m.screens().find("Baza jest uzywana przez inny program."), std::string::npos) << m.screens();
}

TEST_F(UpdateEndingsTest, DiskThatFillsDuringTheArchiveRebuildStopsAndTheUpdateIsUndone) {
    SmallDrive drive(m.c(), "24m");
    if (!drive.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    ASSERT_EQ(m.install_previous_version(), "");
    // A larger archive: its record repeated, so that the ten-year rebuild needs a few megabytes.
    const std::string archive_path = m.c("QARO/FIRMA.ARC/ARCHIW.DBF");
    std::string archive = read_file(archive_path);
    const std::uint32_t header = static_cast<unsigned char>(archive[8]) | static_cast<unsigned char>(archive[9]) << 8;
    const std::uint32_t length = static_cast<unsigned char>(archive[10]) | static_cast<unsigned char>(archive[11]) << 8;
    ASSERT_GE(u32(archive, 4), 1u);
    const std::string record = archive.substr(header, length);
    std::string grown = archive.substr(0, header);
    const std::uint32_t records = 6000;
    for (std::uint32_t i = 0; i < records; ++i) grown += record;
    grown += '\x1A';
    for (int i = 0; i < 4; ++i) grown[4 + i] = static_cast<char>(records >> (8 * i));
    write_file(archive_path, grown);
    const auto before = tree();
    // At the retention question the disk is filled but for 1 MiB: enough to put back any file the
    // update changed, too little for the archive widened to ten years.
    const std::string fill = "!python3 -c \"import shutil; f = shutil.disk_usage('" + m.c() +
                             "').free; open('" + m.c("filler") + "', 'wb').write(b'x' * max(0, f - 1048576))\"";
    std::vector<std::string> keys = {fill, "DOWN", "ENTER"};
    auto more = enters(40);
    keys.insert(keys.end(), more.begin(), more.end());
    auto r = update(keys);
    ASSERT_TRUE(fsys::exists(m.c("filler")));
    expect_undone(r, before, "FIRMA.ARC\\ARCHIW.DBF");
    EXPECT_NE(m.screens().find("Blad zapisu podczas modyfikacji bazy FIRMA.ARC\\ARCHIW.DBF"), std::string::npos) << m.screens();
}

TEST_F(UpdateEndingsTest, SystemNotBackedUpEndsTheRunWithThatReason) {
    ASSERT_EQ(m.install_previous_version(), "");
    const auto before = tree();
    const std::string log = m.root() + "/update.log";
    const std::vector<std::string> keys = {"# Latin 2, licence", "ENTER", "ENTER", "\"T\"", "# the system directory",
                                           "CTRL-Y", "\"C:\\QARO\"", "ENTER", "# not backed up", "\"N\"", "ENTER"};
    auto r = m.install({}, keys, {{"QARO_LOG", log}});
    EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
    EXPECT_NE(m.screens().find("Czy system zostal skopiowany ?"), std::string::npos) << m.screens();
    EXPECT_NE(r.output.find("installation aborted: the installed system was not backed up"), std::string::npos) << r.output;
    EXPECT_NE(read_file(log).find("installation aborted: the installed system was not backed up"), std::string::npos);
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

// Without a terminal the dry run answers as an unattended update would: the retention question has
// no such answer, so it stops naming it (qarotool's exit code 1, never 4); its scratch copy is
// removed, and so is a stale one an earlier run left; a run ended by a signal removes its own.
TEST_F(UpdateEndingsTest, DryRunWithoutATerminal) {
    ASSERT_EQ(m.sample_system().exit_code, 0);
    const std::string tmp = m.root() + "/tmp";
    fsys::create_directories(tmp + "/qaro-dry-run-0a0b0c");
    write_file(tmp + "/qaro-dry-run-0a0b0c/DRYRUN.LCK", "");
    write_file(tmp + "/qaro-dry-run-0a0b0c/PLACE.DBN", "left by a run that was killed");
    const auto whole = system_tree(m.c(), {});
    const std::map<std::string, std::string> env = {{"QARO_DRIVES", "C=" + m.c()}, {"TMPDIR", tmp}, {"QARO_TODAY", "20261211"}};
    auto r = run({bin("qarotool"), "migrate", "C:\\QARO", "--dry-run"}, m.root(), env);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("the question \"Czas przechowywania danych:\" has no answer without a terminal"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("the migration stopped"), std::string::npos) << r.output;
    EXPECT_TRUE(fsys::is_empty(tmp)) << "a scratch copy is left behind";
    EXPECT_TRUE(system_tree(m.c(), {}) == whole) << tree_differences(whole, system_tree(m.c(), {}));

    // Ended by a signal at its first question.
    write_file(m.root() + "/keys.txt", "!kill -TERM $PPID\nESC\n");
    auto env_keys = env;
    env_keys["QARO_KEYS"] = m.root() + "/keys.txt";
    r = run({bin("qarotool"), "migrate", "C:\\QARO", "--dry-run"}, m.root(), env_keys);
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fsys::is_empty(tmp)) << "the scratch copy of a run ended by a signal is left behind";
}

// A scratch directory without its lock is being made by another dry run unless it is older than a
// minute: an old one is removed as abandoned, a fresh one is left alone.
TEST_F(UpdateEndingsTest, DryRunRemovesOnlyOldScratchCopiesWithoutALock) {
    ASSERT_EQ(m.sample_system().exit_code, 0);
    const std::string tmp = m.root() + "/tmp";
    const std::string old_one = tmp + "/qaro-dry-run-0000aa", fresh = tmp + "/qaro-dry-run-0000bb";
    for (const auto& d : {old_one, fresh}) {
        fsys::create_directories(d);
        write_file(d + "/PLACE.DBN", "a copy");
    }
    fsys::last_write_time(old_one, fsys::file_time_type::clock::now() - std::chrono::hours(2));
    auto r = run({bin("qarotool"), "migrate", "C:\\QARO", "--dry-run"}, m.root(),
                 {{"QARO_DRIVES", "C=" + m.c()}, {"TMPDIR", tmp}, {"QARO_TODAY", "20261211"}});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_FALSE(fsys::exists(old_one)) << "an abandoned scratch copy is left behind";
    EXPECT_TRUE(fsys::exists(fresh + "/PLACE.DBN")) << "a scratch copy another run is making was removed";
}

// A temporary directory inside the system directory would put the scratch copy into the tree it
// copies: the dry run refuses, leaves the system as it was and removes its scratch directory.
TEST_F(UpdateEndingsTest, DryRunRefusesAScratchCopyInsideTheSystem) {
    ASSERT_EQ(m.sample_system().exit_code, 0);
    const auto whole = system_tree(m.c(), {});
    const std::string tmp = m.c() + "/QARO/TMP";
    fsys::create_directories(tmp);
    auto r = run({bin("qarotool"), "migrate", "C:\\QARO", "--dry-run"}, m.root(),
                 {{"QARO_DRIVES", "C=" + m.c()}, {"TMPDIR", tmp}, {"QARO_TODAY", "20261211"}});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("lies inside the system directory"), std::string::npos) << r.output;
    EXPECT_TRUE(fsys::is_empty(tmp)) << "the scratch directory is left behind";
    fsys::remove(tmp);
    EXPECT_TRUE(system_tree(m.c(), {}) == whole) << tree_differences(whole, system_tree(m.c(), {}));
}

}  // namespace
}  // namespace qaro::scenario
