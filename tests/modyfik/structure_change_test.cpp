// A structure change as a value: worked out from a structure file (its structure is the target,
// field order aside) or from a step's rules applied in order, and the records carried into it.
#include <gtest/gtest.h>

#include "modyfik/record_carry.h"
#include "modyfik/structure_change.h"
#include "migration_fixture.h"

namespace qaro::test {
namespace {

using K = FieldChange::Kind;

std::string kinds(const StructureChange& c) {
    std::string s;
    for (const auto& f : c.changes) {
        const char* k = f.kind == K::Add ? "+" : f.kind == K::Widen ? ">" : f.kind == K::Redefine ? "~" : "-";
        s += std::string(s.empty() ? "" : " ") + k + f.field.name;
    }
    return s;
}

TEST(StructureChange, FromAStructureFile) {
    const Structure installed = {{"NR", 'C', 5, 0}, {"KWOTA", 'N', 8, 2}, {"TLX", 'C', 10, 0}, {"DATA", 'D', 8, 0}};
    const struct {
        const char* name;
        Structure wanted;
        const char* changes;
    } cases[] = {
        {"the same fields in another order need no change",
         {{"DATA", 'D', 8, 0}, {"TLX", 'C', 10, 0}, {"NR", 'C', 5, 0}, {"KWOTA", 'N', 8, 2}}, ""},
        {"added, widened, dropped",
         {{"NR", 'C', 8, 0}, {"KWOTA", 'N', 10, 2}, {"TELEX", 'C', 20, 0}, {"DATA", 'D', 8, 0}}, ">NR >KWOTA +TELEX -TLX"},
        {"narrowed or of another type is redefined",
         {{"NR", 'C', 4, 0}, {"KWOTA", 'C', 8, 0}, {"TLX", 'C', 10, 0}, {"DATA", 'D', 8, 0}}, "~NR ~KWOTA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StructureChange change = change_to(installed, c.wanted);
        EXPECT_EQ(kinds(change), c.changes);
        EXPECT_EQ(change.target, c.wanted);
    }
}

TEST(StructureChange, FromRulesAppliedInOrder) {
    const Structure installed = {{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 144, 0}, {"FLAGA", 'L', 1, 0}};
    const StructureChange c = change_by(
        installed, {FieldChange::widen({"WARTOSCI", 'C', 480, 0}), FieldChange::add({"NR_LIST", 'C', 240, 0}, "WARTOSCI"),
                    FieldChange::add({"NR_BIEZ", 'C', 2, 0}, "MIES_BIEZ"),          // no such field: at the end
                    FieldChange::add({"NR_PRAC", 'C', 9, 0}),                       // there: not added again
                    FieldChange::widen({"FLAGA", 'C', 2, 0}, false),                // a logical field is not widened
                    FieldChange::widen({"NR_PRAC", 'C', 3, 0})});                   // never cut
    EXPECT_EQ(kinds(c), ">WARTOSCI +NR_LIST +NR_BIEZ");
    EXPECT_EQ(c.target, (Structure{{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 480, 0}, {"NR_LIST", 'C', 240, 0},
                                   {"FLAGA", 'L', 1, 0}, {"NR_BIEZ", 'C', 2, 0}}));
    EXPECT_TRUE(change_by(c.target, {FieldChange::widen({"WARTOSCI", 'C', 480, 0})}).empty());
}

class RecordCarryTest : public MigrationTest {};

// Equal fields keep their bytes, changed ones take their value, a padded one keeps its old bytes
// and is filled with the padding byte, a new one stays blank.
TEST_F(RecordCarryTest, EveryKindOfFieldIsCarried) {
    const Structure from = {{"A", 'C', 3, 0}, {"B", 'C', 2, 0}, {"N", 'N', 5, 1}, {"W", 'C', 4, 0}, {"GONE", 'C', 1, 0}};
    const Structure to = {{"A", 'C', 3, 0}, {"B", 'C', 2, 0}, {"N", 'C', 6, 0}, {"W", 'C', 7, 0}, {"NEW", 'C', 2, 0}};
    table("F.DBF", from, {{{"A", Value("abc")}, {"B", Value("de")}, {"N", Value(12.5)}, {"W", Value("wxyz")}, {"GONE", Value("g")}}});
    table("T.DBF", to);
    Status s;
    auto f = DbfTable::open("F.DBF", {}, s);
    auto t = DbfTable::open("T.DBF", {}, s);
    ASSERT_TRUE(f && t) << s.text();
    RecordCarry carry(from, to, false);
    carry.pad("W", '\0');
    ASSERT_TRUE(f->go(1));
    ASSERT_TRUE(t->append_blank());
    std::vector<std::uint64_t> cut;
    ASSERT_TRUE(carry.carry(*f, *t, cut));
    EXPECT_EQ(cut, std::vector<std::uint64_t>(to.size(), 0u));   // nothing narrower
    EXPECT_EQ(std::string(t->record_bytes() + 1, 3 + 2 + 6 + 7 + 2), std::string("abcde12.5  wxyz\0\0\0  ", 20));
}

}  // namespace
}  // namespace qaro::test
