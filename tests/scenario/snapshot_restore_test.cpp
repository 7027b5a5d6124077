// The copy of a system before its migration through the real qarotool: qarotool migrate takes it,
// qarotool restore puts it back (or says why it cannot), an unfinished migration is dealt with
// before the next one, and qarotool migrate --dry-run changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "scenario.h"
#include "snapshot_tree.h"

namespace qaro::scenario {
namespace {

const std::vector<std::string> kEsc(10, "ESC");   // every question of the migration: its cautious answer

class SnapshotRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // A read-only program: a restore gives attributes back too.
        fsys::permissions(m.c("QARO/EXE/MASTER.EXE"), fsys::perms::owner_write, fsys::perm_options::remove);
        write_file(m.root() + "/main.old", read_file(m.c("QARO/kadry/MAIN.DBF")));
    }
    std::map<std::string, std::string> tree() { return system_tree(m.c("QARO")); }
    Result restore(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {bin("qarotool"), "restore", "C:\\QARO"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return run(argv, m.root(), {{"QARO_DRIVES", "C=" + m.c()}});
    }
    Machine m;
};

TEST_F(SnapshotRestoreTest, RestoreUndoesTheMigration) {
    const auto before = tree();
    auto r = m.migrate("QARO", kEsc);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("the system as it was before: C:\\QARO\\_VOR_KOP\\"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")).substr(0, 15), "state finished\n");
    const auto migrated = tree();
    ASSERT_TRUE(migrated != before);

    r = restore({"--list"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    for (const char* line : {"put back         kadry\\MAIN.DBF (changed)", "put back         FIRMA.ARC\\ARCH_KNT.DBF (missing)",
                             "remove           umzlec\\UZ67.DBF (made by the update)", "by qarotool migrate (the update finished)"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_TRUE(tree() == migrated) << "--list changed the system\n" << tree_differences(migrated, tree());

    r = restore();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("C:\\QARO\\ is again as it was before the update"), std::string::npos) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
    // The restore put the copy's files back themselves: a second one has nothing left to do.
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")).substr(0, 23), "state restored\ncopy no\n");
    r = restore();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("put back from its copy by an earlier restore; nothing is left to put back"), std::string::npos)
        << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
}

TEST_F(SnapshotRestoreTest, RestoreWithoutAUsableCopyChangesNothing) {
    const struct {
        const char* name;
        bool migrated;   // a migration took the copy first
        std::function<void(Machine&)> make;
        std::vector<std::string> extra;
        int exit_code;
        const char* says;
    } cases[] = {
        {"no copy", false, [](Machine&) {}, {}, 1, "there is no copy of the system in C:\\QARO\\_VOR_KOP\\"},
        {"a damaged copy", true,
         [](Machine& m) { write_file(m.c("QARO/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "damaged"); },
         {},
         1,
         "not restored: kadry\\MAIN.DBF: its copy differs from the manifest"},
        {"a damaged copy, listed", true,
         [](Machine& m) { write_file(m.c("QARO/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "damaged"); },
         {"--list"},
         1,
         "damaged copy: kadry\\MAIN.DBF"},
        {"a copy being taken", true,
         [](Machine& m) { write_file(m.c("QARO/_VOR_KOP/STAN.TXT"), "state taking\ncopy yes\n"); },
         {},
         1,
         "is incomplete"},
        {"an unknown option", true, [](Machine&) {}, {"--all"}, 2, "unknown option --all"},
        {"not a system", false, [](Machine& m) { fsys::remove(m.c("QARO/place.dbn")); }, {}, 1,
         "qarotool restore: C:\\QARO: not a system directory (it holds no place.dbn)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(m.c("QARO"));
        ASSERT_EQ(m.sample_system().exit_code, 0);
        if (c.migrated) {
            ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
        }
        c.make(m);
        const auto now = tree();
        auto r = restore(c.extra);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_TRUE(tree() == now) << tree_differences(now, tree());
    }
    // A directory given by its host path is named as it was given.
    auto r = run({bin("qarotool"), "restore", m.c("QARO")}, m.root(), {{"QARO_DRIVES", "C=" + m.c()}});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("qarotool restore: " + m.c("QARO") + ": not a system directory"), std::string::npos) << r.output;
}

// An update that an earlier run left unfinished: qarotool migrate killed at the migration's first
// question, some tables migrated and the rest still old, nothing changed since.
TEST_F(SnapshotRestoreTest, UnfinishedMigrationIsDealtWithFirst) {
    ASSERT_EQ(m.migrate("QARO", kEsc).exit_code, 0);
    const auto migrated = tree();
    const struct {
        const char* name;
        std::vector<std::string> keys;
        int exit_code;
        bool restored;
    } cases[] = {
        {"restore, then the migration from the beginning (the default)", {"ENTER"}, 0, true},
        {"the migration over the data as it is", {"DOWN", "ENTER"}, 0, false},
        {"Esc gives up", {"ESC"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(restore().exit_code, 0);
        auto r = m.migrate("QARO", {"!kill -9 $PPID"});
        ASSERT_EQ(r.exit_code, 128 + 9) << r.output;
        ASSERT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")).substr(0, 14), "state started\n");
        auto interrupted = tree();
        interrupted.erase("_VOR_LCK");   // the killed run's lock file, unlocked; the next run takes it over
        m.clear_screens();
        std::vector<std::string> keys = c.keys;
        keys.insert(keys.end(), kEsc.begin(), kEsc.end());
        r = m.migrate("QARO", keys);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(m.screens().find("Poprzednia aktualizacja nie zostala zakonczona."), std::string::npos) << m.screens();
        EXPECT_NE(m.screens().find("Dane systemu moga byc przeniesione do nowej wersji tylko czesciowo."), std::string::npos)
            << m.screens();
        EXPECT_EQ(r.output.find("undone from its copy") != std::string::npos, c.restored) << r.output;
        // Whatever was chosen, the copy still holds the system from before the first migration.
        EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/KOPIA/kadry/MAIN.DBF")), read_file(m.root() + "/main.old"));
        if (c.restored) {
            EXPECT_TRUE(tree() == migrated) << tree_differences(migrated, tree());
        }
        if (c.exit_code != 0) {
            EXPECT_NE(r.output.find("the last update did not finish"), std::string::npos) << r.output;
            EXPECT_TRUE(tree() == interrupted) << tree_differences(interrupted, tree());
        } else {
            EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")).substr(0, 15), "state finished\n");
        }
    }
}

TEST_F(SnapshotRestoreTest, DryRunReportsWhatTheMigrationDoesAndChangesNothing) {
    const std::string tmp = m.root() + "/tmp";
    fsys::create_directories(tmp);
    write_file(m.root() + "/keys.txt", "ESC\nESC\nESC\nESC\nESC\nESC\n");
    const auto whole = system_tree(m.c(), {});
    auto dry = run({bin("qarotool"), "migrate", "C:\\QARO", "--dry-run"}, m.root(),
                   {{"QARO_DRIVES", "C=" + m.c()}, {"TMPDIR", tmp}, {"QARO_KEYS", m.root() + "/keys.txt"}, {"QARO_TODAY", "20261211"}});
    ASSERT_EQ(dry.exit_code, 0) << dry.output;
    EXPECT_TRUE(system_tree(m.c(), {}) == whole) << tree_differences(whole, system_tree(m.c(), {}));
    EXPECT_TRUE(fsys::is_empty(tmp)) << "the scratch copy is left behind";
    for (const char* line : {"C:\\QARO itself is not changed", "bank\\KONTRAHE.DBF: rebuilt (KONTRAHE.STM)\n",
                             "    records 2 (+1 marked deleted) -> 2\n", "    fields added: TELEX C 20\n",
                             "    fields removed: TLX\n", "    fields widened: KONTO C 30 -> 40\n",
                             "kadry\\KDR_14.DBF: left alone\n", "FIRMA.ARC\\ARCH_PRZ.DBF: removed (MODYFIK)\n    records 1 -> none\n",
                             "umzlec\\UZ67.DBF: copied from the new version (shipped tables)\n    records none -> 1\n",
                             "questions asked:\n  Czas przechowywania danych: -> Esc\n"})
        EXPECT_NE(dry.output.find(line), std::string::npos) << line << "\n" << dry.output;
    // The summary counts the tables each action touched, as the report names them per table.
    {
        std::map<std::string, int> tables;
        std::istringstream report(dry.output);
        for (std::string line; std::getline(report, line);)
            if (line.find(": ") != std::string::npos && line[0] != ' ')
                for (const char* a : {"rebuilt (", "copied from the new version (", "merged or changed (", "removed ("})
                    tables[a] += line.find(a) != std::string::npos;
        const std::regex summary(R"(\nsummary: tables rebuilt (\d+), copied (\d+), changed (\d+), removed (\d+); records (\d+) -> (\d+); values cut by a narrower field 0; warnings \d+\n)");
        std::smatch mt;
        ASSERT_TRUE(std::regex_search(dry.output, mt, summary)) << dry.output;
        EXPECT_EQ(std::stoi(mt[1]), tables["rebuilt ("]);
        EXPECT_EQ(std::stoi(mt[2]), tables["copied from the new version ("]);
        EXPECT_EQ(std::stoi(mt[3]), tables["merged or changed ("]);
        EXPECT_EQ(std::stoi(mt[4]), tables["removed ("]);
        EXPECT_GT(std::stoi(mt[1]), 0);
        EXPECT_GT(std::stoi(mt[5]), 0);
    }

    // Every table the real migration touches is reported by the dry run with the same step.
    auto real = m.migrate("QARO", kEsc);
    ASSERT_EQ(real.exit_code, 0) << real.output;
    std::istringstream lines(real.output);
    const std::regex event(R"(^  (\S+) +(rebuilt|copied from the new version|changed|removed) \((.+)\)$)");
    std::size_t events = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch mt;
        if (!std::regex_match(line, mt, event)) continue;
        ++events;
        std::string what = mt[2] == "changed" ? "merged or changed" : std::string(mt[2]);
        std::string head = "\n" + std::string(mt[1]) + ": ";
        auto at = dry.output.find(head);
        ASSERT_NE(at, std::string::npos) << line;
        std::string reported = dry.output.substr(at, dry.output.find('\n', at + 1) - at);
        EXPECT_NE(reported.find(what + " (" + std::string(mt[3]) + ")"), std::string::npos) << line << " / " << reported;
    }
    EXPECT_GT(events, 20u);
}

// A drive too small for the copy: qarotool migrate says how much room it needs and where, and with
// the default answer gives up; the installer's unattended update, which stages its members first,
// ends as aborted (exit code 2) where the copy would come. Neither writes anything of the
// system's (the installer removes the migration's material, its own, as after every run).
TEST(SnapshotSmallDrive, NoRoomForTheCopy) {
    Machine m;
    SmallDrive drive(m.c(), "2m");
    if (!drive.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    ASSERT_EQ(m.make_cd().exit_code, 0);   // on D:, not on the small drive
    ASSERT_EQ(m.sample_system().exit_code, 0);
    write_file(m.c("QARO/EXE/MAST.EXE"), "MZ program of the previous version");
    // Leave 64 KiB: less than the copy of the system needs.
    const auto space = fsys::space(m.c());
    ASSERT_GT(space.available, 64u * 1024);
    write_file(m.c("filler"), std::string(space.available - 64 * 1024, 'x'));
    const auto whole = system_tree(m.c(), {});

    auto r = m.migrate("QARO", {"ENTER"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("no room for the copy of the system before the update"), std::string::npos) << r.output;
    std::string screens = m.screens();
    EXPECT_NE(screens.find("Brak miejsca na kopie systemu sprzed aktualizacji."), std::string::npos) << screens;
    EXPECT_TRUE(std::regex_search(screens, std::regex(R"(Potrzeba [0-9]+\.[0-9] MB, wolne jest 0\.[01] MB na dysku C:)"))) << screens;
    EXPECT_NE(screens.find("kopia jest zapisywana w kartotece C:\\QARO\\_VOR_KOP\\"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Czy kontynuowac aktualizacje bez kopii systemu ?"), std::string::npos) << screens;
    EXPECT_TRUE(system_tree(m.c(), {}) == whole) << tree_differences(whole, system_tree(m.c(), {}));

    // Room for the staged members (the package on the CD is far smaller), not for the copy.
    fsys::resize_file(m.c("filler"), fsys::file_size(m.c("filler")) - 192 * 1024);
    const auto system = system_tree(m.c("QARO"));
    m.clear_screens();
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, {"ENTER", "ENTER"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("installation aborted: no room for the copy of the system before the update"), std::string::npos)
        << r.output;
    screens = m.screens();
    EXPECT_NE(screens.find("Brak miejsca na kopie systemu sprzed aktualizacji."), std::string::npos) << screens;
    EXPECT_NE(screens.find("zostala przerwana."), std::string::npos) << screens;
    EXPECT_TRUE(system_tree(m.c("QARO")) == system) << tree_differences(system, system_tree(m.c("QARO")));
    EXPECT_FALSE(fsys::exists(m.c("QARO/_VOR_KOP")));
}

}  // namespace
}  // namespace qaro::scenario
