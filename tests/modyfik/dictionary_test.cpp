// The dictionary migration: shipped entries merged in with free codes of their groups, system
// names refreshed, duplicate codes removed; bad dictionaries handled without losing an entry.
#include "dictionary_fixture.h"
#include "modyfik/dictionary.h"
#include "modyfik/migration_tables.h"

namespace qaro::test {
namespace {

class DictionaryMergeTest : public DictionaryTest {};

TEST_F(DictionaryMergeTest, NextFreeCodeOfAGroup) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        char group;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"a group without entries", {"B 1|B1"}, 'A', "A  "},
        {"above the highest, whatever the order", {"A 5|X1", "A 1|X2", "A 3|X3"}, 'A', "A 6"},
        {"higher ordinals of other groups do not count", {"B z|X1", "A 1|X2"}, 'A', "A 2"},
        {"a blank ordinal is above the start", {"A|X1"}, 'A', "A !"},
        {"a deleted entry does not count", {"A 1|X1", "*A 9|X2"}, 'A', "A 2"},
        {"the last ordinal left", {"A \xFE|X1"}, 'A', "A \xFF"},
        {"a full group", {"A \xFF|X1", "A 1|X2"}, 'A', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary(c.entries);
        ASSERT_TRUE(work_areas().open("SLOWNIK.DBF", "_slownik", false));
        WorkArea& a = *work_areas().find("_slownik");
        // An order other than the codes', and a position that must be kept.
        ASSERT_TRUE(a.create_index("MODYFIK\\_sl.ntx", "SKROT"));
        a.go_to(1);
        MigrationState st = dictionary_state();
        EXPECT_EQ(USTAL_KOD(st, c.group), c.code);
        EXPECT_EQ(a.recno(), 1u);
        work_areas().close_all();
    }
}

// One installed dictionary and one shipped dictionary covering what the merge tells apart.
TEST_F(DictionaryMergeTest, ShippedEntriesAreAddedWithFreeCodesAndSystemNamesRefreshed) {
    dictionary({"# \"|UWYP", "# #|UZAD", "A 1|KIER", "A 5|KSIEG", "9 1|SYS1", "9 2|SYS2"});
    leave_types();
    auto rows = entry_rows({"A 1|KIER",
                            "A 7|KSIEG",                 // known by its short name under another code
                            "A 2|DYREK", "A 3|SEKR",     // missing: the next two ordinals of group A
                            "*A 4|USUN",                 // marked deleted: never read
                            "# \"|UWYP|_op", "# #|UZAD|_uw",   // the installed entries of these codes get the marks
                            "# 9|UMAC|_um",              // a missing suite entry: the next code of its group
                            "K 1|ZAKL|_ak2",             // "_ak" entries take the fixed code
                            "9 1|SYS1", "9 3|SYS3"});    // system entries: names refreshed, never added
    rows[9].push_back({"MNEMO", Value("nowa")});
    rows[9].push_back({"NAZWA", Value("Nowa nazwa")});
    table("MODYFIK\\SL.NEW", dictionary_structure(), rows);
    MigrationState st = dictionary_state();
    ZMIEN_SLOWNIK(st);

    EXPECT_EQ(entries(), (std::vector<std::string>{"# \"|UWYP|_op", "# #|UZAD|_uw", "A 1|KIER", "A 5|KSIEG", "9 1|SYS1",
                                                   "9 2|SYS2", "A 6|DYREK", "A 7|SEKR", "# $|UMAC|_um", ", K|ZAKL|_ak2"}));
    auto t = read_table("SLOWNIK.DBF");
    EXPECT_EQ(t.records[4].text("MNEMO"), "nowa      ");
    EXPECT_EQ(rtrim(t.records[4].text("NAZWA")), "Nowa nazwa");
    EXPECT_EQ(rtrim(t.records[5].text("MNEMO")), "");   // a system entry SL.NEW does not name stays
    // The leave types are pointed at the finished dictionary at the end (no entry is marked "_au").
    EXPECT_EQ(leave_codes(), (std::vector<std::string>{"# \"", "# #", "   "}));
    EXPECT_FALSE(exists("MODYFIK\\_sl.ntx"));
    EXPECT_TRUE(fs().list("~Q*.*").empty());
    EXPECT_TRUE(st.problems.empty()) << st.problems.front().title();
}

// Without SL.NEW only the clean-up runs. Of entries with equal codes the first in code order keeps
// the code; an exact copy of it goes, a distinct entry gets the next free code of its group and a
// warning. Entries without a code are no duplicates of each other; the packed table keeps no
// marked record.
TEST_F(DictionaryMergeTest, OfEqualCodesTheFirstInCodeOrderKeepsTheCode) {
    struct Case {
        const char* name;
        std::vector<std::string> dictionary;
        std::vector<std::string> entries;
        std::vector<std::string> warnings;   // the first line of each
    };
    const std::vector<Case> cases = {
        {"distinct entries get free codes",
         {"B 2|X1", "B 1|Y", "B 2|X2", "*C 1|OLD", "B 2|X3", "|BL1", "   |BL2", "A|SH1", "A  |SH2"},
         {"B 2|X1", "B 1|Y", "B 3|X2", "B 4|X3", "|BL1", "|BL2", "A|SH1", "A !|SH2"},
         {"Pozycje sl`ownika \"A  \" SH1 i \"A  \" SH2 maja` ten sam kod.",
          "Pozycje sl`ownika \"B 2\" X1 i \"B 2\" X2 maja` ten sam kod.",
          "Pozycje sl`ownika \"B 2\" X1 i \"B 2\" X3 maja` ten sam kod."}},
        {"exact copies are merged", {"B 2|X1", "B 1|Y", "B 2|X1", "B 2|X1"}, {"B 2|X1", "B 1|Y"}, {}},
        {"a copy and a distinct entry", {"B 2|X1", "B 2|X1", "B 2|X2"}, {"B 2|X1", "B 3|X2"},
         {"Pozycje sl`ownika \"B 2\" X1 i \"B 2\" X2 maja` ten sam kod."}},
        {"a full group keeps both", {"A \xFF|FULL", "A \xFF|FULL2"}, {"A \xFF|FULL", "A \xFF|FULL2"},
         {"Pozycje sl`ownika \"A \xFF\" FULL i \"A \xFF\" FULL2 maja` ten sam kod."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary(c.dictionary);
        leave_types();
        MigrationState st = dictionary_state();
        ZMIEN_SLOWNIK(st);
        EXPECT_EQ(entries(), c.entries);
        std::vector<std::string> got;
        for (const auto& p : st.problems) {
            EXPECT_EQ(p.severity, Severity::Warning);
            got.push_back(p.title());
        }
        EXPECT_EQ(got, c.warnings);
        // The full group's entries stay as they were: nothing to write.
        EXPECT_EQ(st.events.size(), c.entries == c.dictionary ? 0u : 1u);
        // A second run finds nothing more to do (a full group is named again: it still is one).
        const std::string once = bytes("SLOWNIK.DBF");
        MigrationState again = dictionary_state();
        ZMIEN_SLOWNIK(again);
        EXPECT_EQ(bytes("SLOWNIK.DBF"), once);
        EXPECT_EQ(again.problems.size(), c.entries == c.dictionary ? c.warnings.size() : 0u);
    }
}

TEST_F(DictionaryMergeTest, FullGroupIsNamedOnceAndItsEntriesLeftOut) {
    dictionary({"A \xFF|FULL", "B 1|B1"});
    shipped({"A 1|NEW1", "A 2|NEW2", "B 7|NEW3"});
    leave_types();
    MigrationState st = dictionary_state();
    ZMIEN_SLOWNIK(st);
    EXPECT_EQ(entries(), (std::vector<std::string>{"A \xFF|FULL", "B 1|B1", "B 2|NEW3"}));
    EXPECT_EQ(waits(), 1u);
    EXPECT_TRUE(shown("Brak wolnego kodu w grupie \"A\" słownika.")) << screens();
    EXPECT_EQ(st.problems.size(), 1u);
}

TEST_F(DictionaryMergeTest, SecondRunChangesNothing) {
    dictionary({"# \"|UWYP", "# #|UZAD", "A 1|KIER", "A 1|DUP", "9 1|SYS1"});
    shipped({"A 2|DYREK", "# \"|UWYP|_op", "# 9|UMAC|_um", "K 1|ZAKL|_ak", "9 1|SYS1"});
    leave_types();
    MigrationState first = dictionary_state();
    ZMIEN_SLOWNIK(first);
    const std::string dict = bytes("SLOWNIK.DBF"), leave = bytes("kadry\\URLOPY.DBF"), settings = bytes("kadry\\kadry_pp.xpf");
    ASSERT_EQ(entries().size(), 8u);   // DUP under a code of its own

    MigrationState second = dictionary_state();
    ZMIEN_SLOWNIK(second);
    EXPECT_EQ(bytes("SLOWNIK.DBF"), dict);
    EXPECT_EQ(bytes("kadry\\URLOPY.DBF"), leave);
    EXPECT_EQ(bytes("kadry\\kadry_pp.xpf"), settings);
    EXPECT_TRUE(second.events.empty());
}

// Bad dictionaries: no crash, no installed entry lost.
TEST_F(DictionaryMergeTest, BadInputLosesNoInstalledEntry) {
    struct Case {
        const char* name;
        Structure installed;
        std::vector<std::string> installed_entries;
        Structure shipped;
        std::vector<std::string> shipped_entries;
        std::vector<std::string> expected;
        std::size_t messages;
    };
    Structure no_mark = dictionary_structure();
    no_mark.erase(no_mark.begin() + 4);
    Structure narrow_code = dictionary_structure();
    narrow_code[0].width = 2;
    const std::vector<Case> cases = {
        {"codes short, empty and blank; shipped entries without a group are left out",
         dictionary_structure(),
         {"A|S1", "|S2", "   |S3", "|S4", "A 1|S5"},
         dictionary_structure(),
         {"|N1", " 1|N2", "A|N3", "|N4|_x"},
         {"A|S1", "|S2", "|S3", "|S4", "A 1|S5", "A 2|N3"},
         0},
        {"SL.NEW without marks: every entry taken for an ordinary one",
         dictionary_structure(),
         {"A 1|S1", "9 1|SYS"},
         no_mark,
         {"A 1|S1", "A 5|N1", "9 1|SYS", "9 2|SYS2"},
         {"A 1|S1", "9 1|SYS", "A 2|N1"},
         0},
        {"a dictionary whose codes cannot hold three characters is left alone",
         narrow_code,
         {"A|S1", "A|S2"},
         dictionary_structure(),
         {"B 1|N1"},
         {"A|S1", "A|S2"},
         1},
    };
    leave_types();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary(c.installed_entries, c.installed);
        shipped(c.shipped_entries, c.shipped);
        const std::size_t before = waits();
        MigrationState st = dictionary_state();
        ZMIEN_SLOWNIK(st);
        EXPECT_EQ(entries(), c.expected);
        EXPECT_EQ(waits() - before, c.messages) << screens();
        // Run again: nothing more is added.
        MigrationState again = dictionary_state();
        ZMIEN_SLOWNIK(again);
        EXPECT_EQ(entries(), c.expected);
    }
}

TEST_F(DictionaryMergeTest, DictionaryThatCannotBeOpenedIsNamedOnceAndKept) {
    put_bytes("SLOWNIK.DBF", "not a table at all");
    shipped({"A 1|N1"});
    leave_types();
    MigrationState st = dictionary_state();
    ZMIEN_SLOWNIK(st);
    EXPECT_EQ(bytes("SLOWNIK.DBF"), "not a table at all");
    EXPECT_EQ(waits(), 1u);
    EXPECT_TRUE(shown("SLOWNIK.DBF")) << screens();
    EXPECT_EQ(leave_codes(), std::vector<std::string>(3, "   "));   // not pointed at a dictionary it could not read
    // A missing dictionary: nothing at all.
    fs().remove_file("SLOWNIK.DBF");
    MigrationState missing = dictionary_state();
    ZMIEN_SLOWNIK(missing);
    EXPECT_EQ(waits(), 1u);
    EXPECT_FALSE(exists("SLOWNIK.DBF"));
}

}  // namespace
}  // namespace qaro::test
