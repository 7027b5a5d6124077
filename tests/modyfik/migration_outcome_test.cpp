// How a migration ends and what it reports: every problem once, naming the file at fault; a
// warning lets it go on, a stopping problem ends it at once; the ending follows from them.
#include <algorithm>
#include <memory>

#include "migration_fixture.h"
#include "modyfik/modyfik.h"
#include "modyfik/quiet_reporter.h"
#include "support/fault_injection_file_system.h"

namespace qaro::test {
namespace {

class MigrationOutcomeTest : public MigrationTest {
protected:
    void SetUp() override {
        MigrationTest::SetUp();
        std::string err;
        ASSERT_TRUE(sample::write_old_system("C:\\QARO", &err)) << err;
        ASSERT_TRUE(sample::write_migration_material("C:\\QARO", &err)) << err;
    }
    // The problems about `file`, by their first lines.
    static std::vector<std::string> about(const MigrationState& st, const std::string& file) {
        std::vector<std::string> out;
        for (const auto& p : st.problems)
            if (upper(p.file) == upper(file)) out.push_back(p.title());
        return out;
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(MigrationOutcomeTest, SampleCompletesWithoutProblems) {
    MigrationState st;
    EXPECT_EQ(MODYFIK(st).ending, Ending::Completed) << (st.problems.empty() ? "" : st.problems[0].title());
    EXPECT_TRUE(st.problems.empty());
    EXPECT_GT(st.events.size(), 30u);
}

// One damaged dictionary, which five steps open: one message, one problem, the migration goes on.
TEST_F(MigrationOutcomeTest, DamagedTableIsReportedOnceAndTheMigrationGoesOn) {
    sandbox_.write_host('C', "QARO/SLOWNIK.DBF", "to nie jest slownik, tylko tekst");
    MigrationState st;
    const MigrationOutcome o = MODYFIK(st);
    EXPECT_EQ(o.ending, Ending::CompletedWithWarnings);
    EXPECT_EQ(about(st, "SLOWNIK.DBF"), std::vector<std::string>{"Nie mox`na otworzyc` bazy SLOWNIK.DBF"});
    EXPECT_EQ(count(screens(), "Nie można otworzyć bazy SLOWNIK.DBF"), 1u) << screens();
    // Steps after the dictionary's ran.
    EXPECT_TRUE(std::any_of(st.events.begin(), st.events.end(), [](const TableEvent& e) { return e.step == "BADKASA"; }));
}

TEST_F(MigrationOutcomeTest, DirectoryInATablesPlaceAndDamagedStructureFileAreNamed) {
    fs().remove_file("kadry\\MAIN.DBF");
    ASSERT_TRUE(fs().make_dir("kadry\\MAIN.DBF"));
    // A structure file naming one field twice is the structure file's fault, not its table's.
    table("MODYFIK\\KASA.STM", {{"TYP", 'C', 1, 0}, {"KOD", 'C', 6, 0}, {"KOX", 'C', 9, 0}});
    std::string stm = sandbox_.read_host('C', "QARO/MODYFIK/KASA.STM");
    stm.replace(32 + 2 * 32, 3, "KOD");   // the third field's name
    sandbox_.write_host('C', "QARO/MODYFIK/KASA.STM", stm);
    MigrationState st;
    EXPECT_EQ(MODYFIK(st).ending, Ending::CompletedWithWarnings);
    ASSERT_EQ(about(st, "kadry\\MAIN.DBF").size(), 1u) << screens();
    EXPECT_NE(screens().find("kadry\\MAIN.DBF: a directory, not a table"), std::string::npos) << screens();
    EXPECT_EQ(about(st, "MODYFIK\\KASA.STM"), std::vector<std::string>{"Nie mox`na otworzyc` bazy MODYFIK\\KASA.STM"});
    EXPECT_TRUE(about(st, "place\\KASA.DBF").empty());
    EXPECT_NE(screens().find("the name is used twice"), std::string::npos) << screens();
}

// A disk that fills while a table is being replaced stops the migration there: nothing after it
// runs, and every table is old or new.
TEST_F(MigrationOutcomeTest, FullDiskStopsTheMigrationAtOnce) {
    auto faulty = std::make_unique<FaultInjectionFileSystem>(sandbox_.view());
    FaultInjectionFileSystem* f = faulty.get();
    set_fs(std::move(faulty));
    // The disk fills once the restructuring has begun.
    f->set_observer([f](const FaultInjectionFileSystem::Operation& op) {
        if (op.kind == FaultInjectionFileSystem::Kind::Replace && upper(op.path).ends_with("PRZEDS.DBF"))
            f->arm(op.number + 1, FaultInjectionFileSystem::Fault::DiskFull);
    });
    MigrationState st;
    const MigrationOutcome o = MODYFIK(st);
    f->set_observer(nullptr);
    f->disarm();
    EXPECT_EQ(o.ending, Ending::Stopped);
    const auto stops = o.of(Severity::Stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0]->lines.at(1).find("no space left on device"), std::string::npos) << stops[0]->lines.at(1);
    // The steps after the stop never ran.
    for (const auto& e : st.events) EXPECT_NE(e.step, "ZMIEN_SLOWNIK") << e.table;
    EXPECT_TRUE(fs().list("~Q*.*").empty());
    EXPECT_FALSE(work_areas().find("GLOWNA"));
}

TEST(MigrationRun, RepeatedProblemIsKeptOnceAndMayOnlyBecomeWorse) {
    QuietReporter quiet(QuietReporter::Answers::Cautious);
    MigrationState st;
    st.reporter = &quiet;
    EXPECT_EQ(st.outcome().ending, Ending::Completed);
    st.report(Severity::Warning, "A.DBF", {"Nie mox`na otworzyc` bazy A.DBF", "x"});
    st.report(Severity::Warning, "a.dbf", {"Nie mox`na otworzyc` bazy A.DBF", "y"});
    EXPECT_EQ(st.problems.size(), 1u);
    EXPECT_EQ(st.outcome().ending, Ending::CompletedWithWarnings);
    st.report(Severity::Stop, "A.DBF", {"Nie mox`na otworzyc` bazy A.DBF"});
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_EQ(st.problems[0].severity, Severity::Stop);
    EXPECT_EQ(st.outcome().ending, Ending::Stopped);
    st.report(Severity::Warning, "B.DBF", {"Inny problem"});
    EXPECT_EQ(st.outcome().problems.size(), 2u);
}

// A question nobody can answer stops the migration, naming it.
TEST(MigrationRun, UnansweredQuestionStopsTheMigration) {
    QuietReporter none(QuietReporter::Answers::None);
    MigrationState st;
    st.reporter = &none;
    EXPECT_FALSE(st.confirm("Czy zasta`pic` ?", false));
    EXPECT_EQ(st.unanswered, std::vector<std::string>{"Czy zasta`pic` ?"});
    EXPECT_TRUE(st.stopped());
    EXPECT_NE(st.problems.at(0).title().find("Czy zasta`pic` ?"), std::string::npos);
}

}  // namespace
}  // namespace qaro::test
