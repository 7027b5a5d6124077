// The table rebuild: records carried by field name into a new structure, put in place so that the
// old table and its memo texts survive until the new one is complete.
#include "modyfik/staged_table.h"

#include "migration_fixture.h"

#include "support/fault_injection_file_system.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

class TableRebuildTest : public MigrationTest {};

const Structure kOld = {{"NR", 'C', 5, 0}, {"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}};

TEST_F(TableRebuildTest, CarriesRecordsByNameIntoChangedFieldsAndDropsDeletedOnes) {
    table("kadry\\T.DBF", kOld,
          {{{"NR", Value("00001")}, {"NAZWA", Value("Kowalski12")}, {"KWOTA", Value(1234.5)}, {"UWAGI", Value("pierwszy")}},
           {{"NR", Value("00002")}, {"NAZWA", Value("Nowak")}, {"KWOTA", Value(7.25)}, {"*", Value(true)}},
           {{"NR", Value("00003")}, {"NAZWA", Value("Zet")}, {"KWOTA", Value(-3.0)}, {"UWAGI", Value("trzeci")}}});
    MigrationState st = state();
    Rebuild plan;
    plan.table = "kadry\\T.DBF";
    // NAZWA narrowed, KWOTA now text, NR widened, a new field with a default.
    plan.structure = {{"NR", 'C', 8, 0}, {"NAZWA", 'C', 4, 0}, {"KWOTA", 'C', 12, 0}, {"UWAGI", 'M', 10, 0}, {"NOWE", 'L', 1, 0}};
    plan.fill.after_carry = [](WorkArea& from, WorkArea& to) {
        to.put("NOWE", Value(from.get("NR").text() == "00003"));
    };
    plan.step = "TEST";
    ASSERT_TRUE(rebuild_table(st, plan).ok());

    TableContent t = read_table("kadry\\T.DBF");
    EXPECT_EQ(t.structure, plan.structure);
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[0].text("NR"), "00001   ");
    EXPECT_EQ(t.records[0].text("NAZWA"), "Kowa");
    EXPECT_EQ(t.records[0].text("KWOTA"), "1234.5      ");
    EXPECT_EQ(t.records[0].text("UWAGI"), "pierwszy");
    EXPECT_FALSE(t.records[0]["NOWE"].logical());
    EXPECT_EQ(t.records[1].text("UWAGI"), "trzeci");
    EXPECT_EQ(t.records[1].text("KWOTA"), "-3          ");
    EXPECT_TRUE(t.records[1]["NOWE"].logical());
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].action, TableAction::Rebuilt);
    EXPECT_EQ(st.cut_values, (std::map<std::string, std::uint64_t>{{"kadry\\T.DBF", 1}}));   // Kowalski12
    // No temporary file stays beside the table.
    EXPECT_TRUE(fs().list("kadry\\~Q*.*").empty());
}

// Values a narrower field cuts are counted: longer texts, numbers that overflow a numeric field or
// turn to asterisks in a character field; values that fit, and deleted records, are not.
// A text a narrower field cuts is cut and counted; a number never becomes asterisks: its field
// keeps the installed width for this table. Each is a warning naming the field and the records.
TEST_F(TableRebuildTest, NarrowerFieldsCutTextsAndKeepNumbers) {
    table("T.DBF", {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 8, 2}, {"ILE", 'N', 6, 0}},
          {{{"NAZWA", Value("Kowalski12")}, {"KWOTA", Value(1234.5)}, {"ILE", Value(123456.0)}},
           {{"NAZWA", Value("Zet       ")}, {"KWOTA", Value(-3.0)}, {"ILE", Value(7.0)}},
           {{"NAZWA", Value("Nowak")}, {"KWOTA", Value(99.99)}, {"ILE", Value(0.0)}},
           {{"NAZWA", Value("Usunietyyy")}, {"KWOTA", Value(99999.0)}, {"*", Value(true)}}});
    MigrationState st = state();
    Rebuild plan;
    plan.table = "T.DBF";
    plan.structure = {{"NAZWA", 'C', 5, 0}, {"KWOTA", 'N', 5, 2}, {"ILE", 'C', 3, 0}};
    ASSERT_TRUE(rebuild_table(st, plan).ok());
    TableContent t = read_table("T.DBF");
    EXPECT_EQ(t.structure, (Structure{{"NAZWA", 'C', 5, 0}, {"KWOTA", 'N', 8, 2}, {"ILE", 'C', 6, 0}}));
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[0].text("NAZWA"), "Kowal");
    EXPECT_EQ(t.records[0]["KWOTA"].number(), 1234.5);
    EXPECT_EQ(t.records[0].text("ILE"), "123456");
    EXPECT_EQ(t.records[2]["KWOTA"].number(), 99.99);
    EXPECT_EQ(st.cut_values, (std::map<std::string, std::uint64_t>{{"T.DBF", 1}}));
    std::vector<std::string> warnings;
    for (const auto& p : st.problems) warnings.push_back(p.title());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Baza T.DBF, pole NAZWA: 1 rekord(y) z wartos`cia` dl`uz`sza` niz` nowe pole (5)",
                            "Baza T.DBF, pole KWOTA: 1 rekord(y) z liczba` dl`uz`sza` niz` nowe pole",
                            "Baza T.DBF, pole ILE: 1 rekord(y) z liczba` dl`uz`sza` niz` nowe pole"}));
}

// The memo texts of `dbf` read through `dbt` (the pair a crash between the two renames leaves;
// host paths below C:).
std::vector<std::string> memo_texts_with(const std::string& dbf, const std::string& dbt, const Sandbox& box) {
    // Pair the table with the memo file under a scratch name and read every memo field.
    box.copy_host('C', dbf, "PAIR.DBF");
    box.copy_host('C', dbt, "PAIR.DBT");
    std::vector<std::string> out;
    std::string err;
    auto t = DbfTable::open("C:\\PAIR.DBF", {true, true}, err);
    EXPECT_TRUE(t) << err;
    if (!t) return out;
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        t->go(r);
        for (std::size_t i = 0; i < t->structure().size(); ++i)
            if (t->structure()[i].type == 'M') out.push_back(t->get(static_cast<int>(i)).text());
    }
    return out;
}

TEST_F(TableRebuildTest, OldTableStillReadsItsTextsFromTheNewMemoFile) {
    // A crash after the memo file's rename and before the table's leaves the old table with the new
    // memo file: every text of the old table must still be there.
    table("T.DBF", {{"NR", 'C', 3, 0}, {"UWAGI", 'M', 10, 0}},
          {{{"NR", Value("1")}, {"UWAGI", Value(std::string(700, 'a'))}}, {{"NR", Value("2")}, {"UWAGI", Value("krotki")}}});
    sandbox_.copy_host('C', "QARO/T.DBF", "OLD.DBF");
    MigrationState st = state();
    Rebuild plan;
    plan.table = "T.DBF";
    plan.structure = {{"NR", 'C', 5, 0}, {"UWAGI", 'M', 10, 0}};
    // A conversion that rewrites a text must not overwrite the old text's blocks.
    plan.fill.after_carry = [](WorkArea&, WorkArea& to) { to.put("UWAGI", Value(to.get("UWAGI").text() + "!")); };
    ASSERT_TRUE(rebuild_table(st, plan).ok());
    EXPECT_EQ(memo_texts_with("OLD.DBF", "QARO/T.DBT", sandbox_),
              (std::vector<std::string>{std::string(700, 'a'), "krotki"}));
    EXPECT_EQ(memo_texts_with("QARO/T.DBF", "QARO/T.DBT", sandbox_),
              (std::vector<std::string>{std::string(700, 'a') + "!", "krotki!"}));
}

TEST_F(TableRebuildTest, NewMemoFieldsBringAMemoFileAndDroppedOnesLeaveNone) {
    table("A.DBF", {{"NR", 'C', 3, 0}}, {{{"NR", Value("1")}}});
    table("B.DBF", {{"NR", 'C', 3, 0}, {"UWAGI", 'M', 10, 0}}, {{{"NR", Value("1")}, {"UWAGI", Value("tekst")}}});
    MigrationState st = state();
    Rebuild a;
    a.table = "A.DBF";
    a.structure = {{"NR", 'C', 3, 0}, {"OPIS", 'M', 10, 0}};
    a.fill.after_carry = [](WorkArea&, WorkArea& to) { to.put("OPIS", Value("nowy")); };
    ASSERT_TRUE(rebuild_table(st, a).ok());
    EXPECT_EQ(read_table("A.DBF").records.at(0).text("OPIS"), "nowy");
    Rebuild b;
    b.table = "B.DBF";
    b.structure = {{"NR", 'C', 3, 0}};
    ASSERT_TRUE(rebuild_table(st, b).ok());
    EXPECT_FALSE(exists("B.DBT"));
    EXPECT_EQ(read_table("B.DBF").records.at(0).text("NR"), "1  ");
}

TEST_F(TableRebuildTest, ConversionMayTurnOneRecordIntoSeveralOrNone) {
    table("P.DBF", {{"NR", 'C', 2, 0}, {"ILE", 'N', 2, 0}},
          {{{"NR", Value("a")}, {"ILE", Value(2)}}, {{"NR", Value("b")}, {"ILE", Value(0)}}, {{"NR", Value("c")}, {"ILE", Value(1)}}});
    MigrationState st = state();
    Rebuild plan;
    plan.table = "P.DBF";
    plan.structure = {{"NR", 'C', 2, 0}, {"K", 'N', 2, 0}};
    plan.fill.convert = [](RecordTarget& to) {
        int n = static_cast<int>(to.old_area().get("ILE").number());
        for (int k = 1; k <= n; ++k) {
            ASSERT_TRUE(to.append_carried());
            to.area().put("K", Value(k));
        }
    };
    ASSERT_TRUE(rebuild_table(st, plan).ok());
    auto t = read_table("P.DBF");
    std::vector<std::string> got;
    for (auto& r : t.records) got.push_back(alltrim(r.text("NR")) + std::to_string(static_cast<int>(r["K"].number())));
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "a2", "c1"}));
}

TEST_F(TableRebuildTest, TablesThatCannotBeRebuiltStayAsTheyWere) {
    MigrationState st = state();
    Rebuild plan;
    plan.structure = {{"NR", 'C', 9, 0}};

    plan.table = "BRAK.DBF";   // missing: nothing shown
    EXPECT_EQ(rebuild_table(st, plan).kind, StatusKind::NotFound);
    EXPECT_EQ(waits(), 0u);

    table("ZAJETA.DBF", {{"NR", 'C', 3, 0}}, {{{"NR", Value("1")}}});
    std::string before = sandbox_.read_host('C', "QARO/ZAJETA.DBF");
    {
        std::string err;
        auto held = DbfTable::open("ZAJETA.DBF", {}, err);   // another program holds it
        ASSERT_TRUE(held) << err;
        plan.table = "ZAJETA.DBF";
        EXPECT_EQ(rebuild_table(st, plan).kind, StatusKind::InUse);
    }
    EXPECT_TRUE(shown("ZAJETA.DBF"));
    EXPECT_EQ(sandbox_.read_host('C', "QARO/ZAJETA.DBF"), before);

    sandbox_.write_host('C', "QARO/ZLA.DBF", "to nie jest tabela");
    plan.table = "ZLA.DBF";
    EXPECT_EQ(rebuild_table(st, plan).kind, StatusKind::Damaged);
    EXPECT_TRUE(shown("ZLA.DBF"));

    table("RO.DBF", {{"NR", 'C', 3, 0}}, {{{"NR", Value("1")}}});
    before = sandbox_.read_host('C', "QARO/RO.DBF");
    ASSERT_TRUE(fs().set_attributes("RO.DBF", attr::kReadOnly));
    plan.table = "RO.DBF";
    EXPECT_EQ(rebuild_table(st, plan).kind, StatusKind::AccessDenied);
    EXPECT_TRUE(shown("RO.DBF"));
    EXPECT_EQ(sandbox_.read_host('C', "QARO/RO.DBF"), before);
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(st.problems.size(), 3u);
}

TEST_F(TableRebuildTest, FullDiskLeavesTheTableAndNoTemporaryFiles) {
    std::vector<sample::Row> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({{"NR", Value(std::to_string(i))}});
    table("DUZA.DBF", {{"NR", 'C', 200, 0}}, rows);
    const std::string before = sandbox_.read_host('C', "QARO/DUZA.DBF");
    // The disk fills after a few writes of the new table.
    auto faulty = std::make_unique<FaultInjectionFileSystem>(sandbox_.view());
    FaultInjectionFileSystem* f = faulty.get();
    f->arm(4, FaultInjectionFileSystem::Fault::DiskFull);
    set_fs(std::move(faulty));

    MigrationState st = state();
    Rebuild plan;
    plan.table = "DUZA.DBF";
    plan.structure = {{"NR", 'C', 250, 0}};
    EXPECT_EQ(rebuild_table(st, plan).kind, StatusKind::NoSpace);
    f->disarm();
    EXPECT_TRUE(shown("DUZA.DBF"));
    EXPECT_EQ(sandbox_.read_host('C', "QARO/DUZA.DBF"), before);
    EXPECT_TRUE(fs().list("~Q*.*").empty());
    EXPECT_TRUE(st.events.empty());
}

}  // namespace
}  // namespace qaro::test
