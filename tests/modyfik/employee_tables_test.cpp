// The employee master tables and the contracts module's tables: the path list's contracts
// directory, employee 0 removed from contracts tables, the employee number of a contract list,
// the date of birth and the dictionary code of the employees.
#include "migration_fixture.h"
#include "modyfik/employee_tables.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

class EmployeeTablesTest : public MigrationTest {
protected:
    // Maps the DOS-style relative path to a host path on drive C under QARO/, so
    // "umzlec\\UMOWY.DBF" is read as "QARO/umzlec/UMOWY.DBF"; the raw bytes let tests prove a
    // table was not rewritten at all.
    std::string bytes(const std::string& rel) {
        std::string h = rel;
        for (auto& c : h)
            if (c == '\\') c = '/';
        return sandbox_.read_host('C', "QARO/" + h);
    }
};

// ---------------------------------------------------------------- path list

struct PathListCase {
    int records;              // records of the path list before
    std::uint32_t position;   // record the list stands on when the step is called
    // Whether the step is expected to append the contracts directory to the list.
    bool added;
};

class PlaceDbpTest : public EmployeeTablesTest, public ::testing::WithParamInterface<PathListCase> {};

// Fills the list with "kat1\\" to "katN\\", puts it on the given record and checks that the step
// leaves it on that same record.
TEST_P(PlaceDbpTest, ContractsDirectoryBecomesTheEighthDirectoryAtMost) {
    const PathListCase& c = GetParam();
    std::vector<Row> rows;
    for (int i = 1; i <= c.records; ++i) rows.push_back({{"PATH_TEXT", Value("kat" + std::to_string(i) + "\\")}});
    table("place.dbp", {{"PATH_TEXT", 'C', 40, 0}}, rows);
    ASSERT_TRUE(work_areas().open("place.dbp", "PLACE", false));
    WorkArea& place = *work_areas().find("PLACE");
    place.go_to(c.position);
    MigrationState st = state();
    MOD_PLACE_DBP(st);
    EXPECT_EQ(place.recno(), c.position);
    // For example, 7 records become 8 and 3 become 4, while 8 or 9 records are left at 8 or 9.
    EXPECT_EQ(place.record_count(), static_cast<std::uint32_t>(c.records + (c.added ? 1 : 0)));
    if (c.added) {
        // The appended entry is expected as the last record.
        place.go_to(place.record_count());
        EXPECT_EQ(rtrim(place.get("PATH_TEXT").text()), "umzlec\\");
    }
    ASSERT_TRUE(place.close());
}

// Lists shorter than eight records get the entry whatever record they stand on; lists of eight or
// more are left alone.
INSTANTIATE_TEST_SUITE_P(Lengths, PlaceDbpTest,
                         ::testing::Values(PathListCase{7, 1, true}, PathListCase{7, 4, true}, PathListCase{3, 1, true},
                                           PathListCase{8, 1, false}, PathListCase{9, 2, false}));

// ---------------------------------------------------------------- employee 0

TEST_F(EmployeeTablesTest, ContractsTablesLoseEmployeeZeroAndArePackedOnlyThen) {
    const Structure s = {{"NR_PRAC", 'C', 5, 0}, {"KWOTA", 'N', 8, 2}};
    auto rec = [](const char* nr, double kwota) { return Row{{"NR_PRAC", Value(nr)}, {"KWOTA", Value(kwota)}}; };
    Row old_deleted = rec("   44", 4);
    // The "*" column marks the row as already deleted before the step runs.
    old_deleted.push_back({"*", Value(true)});
    // Only right-aligned "    0" counts as employee 0; the left-aligned "0    " is expected to
    // stay, and the deleted 44 goes only because the table gets packed.
    table("umzlec\\UMOWY.DBF", s, {rec("    0", 1), rec("0    ", 2), rec("   12", 3), rec("    0", 5), old_deleted});
    // RACHUNKI has no employee 0, only an old deleted record, and its bytes must not change: a
    // table is packed only when a record was removed from it.
    table("umzlec\\RACHUNKI.DBF", s, {rec("   12", 1), old_deleted});
    table("INNA.DBF", s, {rec("    0", 1)});   // not a contracts table
    const std::string rachunki = bytes("umzlec\\RACHUNKI.DBF");
    const std::string inna = bytes("INNA.DBF");

    // Catalog names padded with blanks still match; BRAK is catalogued without a file and must
    // raise no problem; INNA is not in the contracts directory.
    MigrationState st = state({{"INNA", path::kSystem, "INNA"},
                               {"RACHUNKI    ", path::kUmzlec, "UMZLEC    "},
                               {"BRAK", path::kUmzlec, "UMZLEC"},   // catalogued but missing
                               {"UMOWY", path::kUmzlec, "UMZLEC"}});
    // An area selected beforehand, so the test can check that the step restores the selection
    // afterwards.
    ASSERT_TRUE(work_areas().open("INNA.DBF", "WYBRANA", true, true));
    const int selected = work_areas().selected();
    UZUSUN0PRAC(st);

    auto t = read_table("umzlec\\UMOWY.DBF");
    ASSERT_EQ(t.records.size(), 2u);   // packed: the old deleted record goes too
    EXPECT_EQ(t.records[0].text("NR_PRAC"), "0    ");
    EXPECT_EQ(t.records[1].text("NR_PRAC"), "   12");
    EXPECT_FALSE(t.records[0].deleted || t.records[1].deleted);
    EXPECT_EQ(bytes("umzlec\\RACHUNKI.DBF"), rachunki);
    EXPECT_EQ(bytes("INNA.DBF"), inna);
    EXPECT_EQ(work_areas().selected(), selected);
    EXPECT_TRUE(st.problems.empty());
    // Only UMOWY was changed, so it is the only event.
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].table, "umzlec\\UMOWY.DBF");
}

// ---------------------------------------------------------------- employee number of a list

const Structure kNagNew = {{"KOD_LISTY", 'C', 8, 0}, {"OPIS", 'C', 10, 0}, {"NR_PRAC", 'C', 5, 0}};
const Structure kList = {{"KOD_LISTY", 'C', 8, 0}, {"NR_PRAC", 'C', 5, 0}};

struct ListCase {
    const char* kod_listy;
    // A number already present is kept, and no list table is opened for it.
    const char* nr_prac;   // already in the record being rebuilt
    const char* result;
};

class UzwypnrpracTest : public EmployeeTablesTest, public ::testing::WithParamInterface<ListCase> {
protected:
    // The cases pair lists beginning with A, B, C and D with UZ65, UZ66, UZ67 and UZ68. UZ67 does
    // not exist and UZ68 holds bytes that cannot be opened.
    void SetUp() override {
        EmployeeTablesTest::SetUp();
        // "A0" and "A001X" check that only an exact code matches; of the two "A001" rows the first
        // one, "   12", is the one expected.
        table("umzlec\\UZ65.DBF", kList,
              {{{"KOD_LISTY", Value("A0")}, {"NR_PRAC", Value("   99")}},   // a longer code is another list
               {{"KOD_LISTY", Value("A001X")}, {"NR_PRAC", Value("   98")}},
               {{"KOD_LISTY", Value("A001")}, {"NR_PRAC", Value("   12")}},
               {{"KOD_LISTY", Value("A001")}, {"NR_PRAC", Value("   13")}}});
        table("umzlec\\UZ66.DBF", kList, {{{"KOD_LISTY", Value("B009")}, {"NR_PRAC", Value("    7")}}});
        sandbox_.write_host('C', "QARO/umzlec/UZ68.DBF", "damaged");
        table("MODYFIK\\UZ_NAG.STM", kNagNew);
    }
    // The new UZ_NAG as the restructuring holds it: open as TYMCZ, current, on its copied record.
    void rebuilding(const char* kod, const char* nr) {
        // Opens the new header structure under the alias TYMCZ and appends the record being
        // rebuilt, then makes TYMCZ current, as the step expects.
        ASSERT_TRUE(work_areas().open("MODYFIK\\UZ_NAG.STM", "TYMCZ", false));
        WorkArea& t = *work_areas().find("TYMCZ");
        ASSERT_TRUE(t.append_blank());
        t.put("KOD_LISTY", Value(kod));
        t.put("NR_PRAC", Value(nr));
        work_areas().select("TYMCZ");
    }
    // UZ67 is not catalogued, and UZ68 is catalogued but unreadable.
    MigrationState st_ = state({{"UZ65", path::kUmzlec, "UMZLEC"},
                                {"UZ66", path::kUmzlec, "UMZLEC"},
                                {"UZ68", path::kUmzlec, "UMZLEC"}});
};

TEST_P(UzwypnrpracTest, FindsTheEmployeeOfTheListInItsListTable) {
    rebuilding(GetParam().kod_listy, GetParam().nr_prac);
    const std::string uz65 = bytes("umzlec\\UZ65.DBF");
    const int tymcz = work_areas().selected();
    EXPECT_EQ(UZWYPNRPRAC(st_), GetParam().result);
    // The step must give back the selected area and must close the list table it opened.
    EXPECT_EQ(work_areas().selected(), tymcz);
    EXPECT_EQ(work_areas().find("umzlec"), nullptr);
    EXPECT_EQ(bytes("umzlec\\UZ65.DBF"), uz65);   // searched, never written
    // A record that already has its number never opens a list table (UZ68 would not open).
    EXPECT_TRUE(st_.problems.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, UzwypnrpracTest,
                         ::testing::Values(ListCase{"A001", "", "   12"},     // first match in UZ65
                                           ListCase{"A001", "    5", "    5"},  // keeps its own number
                                           ListCase{"B002", "", "     "},   // UZ66 lacks the list
                                           ListCase{"C003", "", "     "},   // no UZ67
                                           ListCase{"D001", "    4", "    4"}));

// Called twice for the same list: the damaged UZ68 is expected to be reported, and waited on, only
// once.
TEST_F(UzwypnrpracTest, ListTableThatDoesNotOpenIsReportedOnceAndGivesNoNumber) {
    rebuilding("D001", "");
    EXPECT_EQ(alltrim(UZWYPNRPRAC(st_)), "");
    EXPECT_EQ(alltrim(UZWYPNRPRAC(st_)), "");   // the next record of the same list
    ASSERT_EQ(st_.problems.size(), 1u);
    EXPECT_NE(st_.problems[0].title().find("UZ68.DBF"), std::string::npos);
    EXPECT_EQ(waits(), 1u);
}

// ---------------------------------------------------------------- MAIN

const Structure kMain = {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 20, 0}, {"DATA_UR", 'D', 8, 0}, {"DK303220", 'C', 3, 0}};
const Structure kMain2 = {{"NR_PRAC", 'C', 5, 0}, {"DATA_UR", 'D', 8, 0}};

// The surname embeds the number, so a test can tell that a record's other fields survived the
// rewrite.
Row employee(const char* nr, Date born, const char* code = "") {
    return {{"NR_PRAC", Value(nr)}, {"NAZWISKO", Value(std::string("pracownik ") + nr)}, {"DATA_UR", Value(born)},
            {"DK303220", Value(code)}};
}

// MAIN: 1 without a date, 2 and 3 with one, 4 with one; MAIN_2: 2 and 1 with other dates, 4 with
// an empty one, 7 not in MAIN. An empty date is never copied; MAIN's own date gives way only in
// the update that brings MAIN_2.
TEST_F(EmployeeTablesTest, DateOfBirthComesFromMain2OnlyWhereItIsAnImprovement) {
    const Date d1 = Date::from_ymd(1970, 3, 1), d2 = Date::from_ymd(1985, 12, 24), d9 = Date::from_ymd(1999, 1, 9),
               d4 = Date::from_ymd(1980, 5, 17);
    struct Case {
        const char* name;
        // Set when this update is the one that introduces MAIN_2.
        bool main2_introduced;
        std::vector<Date> dates;   // MAIN's dates afterwards, in record order
    };
    // Traced by employee, first case: 1 has no date, so it gets d1; 2 has d9, but MAIN_2's d2
    // wins; 3 is not in MAIN_2 and keeps d9; 4 gets an empty date from MAIN_2, so it keeps d4. In
    // the second case only employee 1 is filled.
    const std::vector<Case> cases = {
        {"the update that brings MAIN_2: its dates win", true, {d1, d2, d9, d4}},
        {"a later update: only the empty date is filled", false, {d1, d9, d9, d4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table("kadry\\MAIN.DBF", kMain, {employee("    1", Date()), employee("    2", d9), employee("    3", d9), employee("    4", d4)});
        table("kadry\\MAIN_2.DBF", kMain2,
              {{{"NR_PRAC", Value("    2")}, {"DATA_UR", Value(d2)}},
               {{"NR_PRAC", Value("    1")}, {"DATA_UR", Value(d1)}},
               {{"NR_PRAC", Value("    4")}, {"DATA_UR", Value(Date())}},
               {{"NR_PRAC", Value("    7")}, {"DATA_UR", Value(d9)}}});   // no such employee in MAIN
        MigrationState st = state({{"MAIN", path::kKadry, "MAIN"}, {"MAIN_2", path::kKadry, "MAIN_2"}});
        st.main2_introduced = c.main2_introduced;
        MOD_MAIN_UR(st);

        auto t = read_table("kadry\\MAIN.DBF");
        ASSERT_EQ(t.records.size(), 4u);
        for (std::size_t i = 0; i < c.dates.size(); ++i) EXPECT_EQ(t.records[i]["DATA_UR"].date(), c.dates[i]) << i;
        EXPECT_EQ(rtrim(t.records[0].text("NAZWISKO")), "pracownik     1");
        // The temporary index built for the match must be removed.
        EXPECT_FALSE(exists("MODYFIK\\main.ntx"));

        const std::string once = bytes("kadry\\MAIN.DBF");
        // A second run must leave the bytes as they are and add no event.
        MOD_MAIN_UR(st);
        EXPECT_EQ(bytes("kadry\\MAIN.DBF"), once);
        EXPECT_EQ(st.events.size(), 1u);
    }
}

// No MAIN_2 for the first call, then no MAIN for the next two; neither step may report, wait or
// create a file.
TEST_F(EmployeeTablesTest, MainStepsPassOverMissingTablesSilently) {
    table("MAIN.DBF", kMain, {employee("    1", Date())});
    const std::string before = bytes("MAIN.DBF");
    MigrationState st = state();
    MOD_MAIN_UR(st);   // no MAIN_2
    EXPECT_EQ(bytes("MAIN.DBF"), before);
    fs().remove_file("MAIN.DBF");
    table("MAIN_2.DBF", kMain2, {{{"NR_PRAC", Value("    1")}, {"DATA_UR", Value(Date::from_ymd(1970, 1, 1))}}});
    MOD_MAIN_UR(st);
    MOD_MAIN_PLEC(st);
    EXPECT_FALSE(exists("MAIN.DBF"));
    EXPECT_TRUE(st.problems.empty());
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(waits(), 0u);
}

// The mere presence of KADRY.EXE makes the step leave MAIN untouched. Without it, both empty and
// blank codes become "$ $", and an existing code such as "K01" is kept.
TEST_F(EmployeeTablesTest, EmptyDictionaryCodeIsFilledOnlyWithoutThePersonnelModule) {
    table("MAIN.DBF", kMain, {employee("    1", Date()), employee("    2", Date(), "K01"), employee("    3", Date(), "   ")});
    const std::string before = bytes("MAIN.DBF");
    sandbox_.write_host('C', "QARO/EXE/KADRY.EXE", "MZ");
    MigrationState st = state();
    MOD_MAIN_PLEC(st);
    EXPECT_EQ(bytes("MAIN.DBF"), before);

    fs().remove_file("EXE\\KADRY.EXE");
    MOD_MAIN_PLEC(st);
    auto t = read_table("MAIN.DBF");
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[0].text("DK303220"), "$ $");
    EXPECT_EQ(t.records[1].text("DK303220"), "K01");
    EXPECT_EQ(t.records[2].text("DK303220"), "$ $");
}

}  // namespace
}  // namespace qaro::test
