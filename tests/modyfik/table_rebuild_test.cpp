// The table rebuild: records carried by field name into a new structure, put in place so that the
// old table and its memo texts survive until the new one is complete.
#include "modyfik/table_rebuild.h"

#include "migration_fixture.h"
#include "platform/file_system.h"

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
    RebuildPlan plan;
    plan.table = "kadry\\T.DBF";
    // NAZWA narrowed, KWOTA now text, NR widened, a new field with a default.
    plan.structure = {{"NR", 'C', 8, 0}, {"NAZWA", 'C', 4, 0}, {"KWOTA", 'C', 12, 0}, {"UWAGI", 'M', 10, 0}, {"NOWE", 'L', 1, 0}};
    plan.after_carry = [](WorkArea& from, WorkArea& to) {
        to.put("NOWE", Value(from.get("NR").text() == "00003"));
    };
    plan.step = "TEST";
    ASSERT_EQ(rebuild_table(st, plan), RebuildOutcome::Rebuilt);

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
    // No temporary file stays beside the table.
    EXPECT_TRUE(fs().list("kadry\\~Q*.*").empty());
}

}  // namespace
}  // namespace qaro::test
