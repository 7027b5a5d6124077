// Leave codes, fixed dictionary entries and insurance settings pointed at the dictionary.
#include "dictionary_fixture.h"
#include "modyfik/dictionary_entries.h"
#include "modyfik/migration_tables.h"

namespace qaro::test {
namespace {

// Fixture for the dictionary entry and insurance settings steps, built on the dictionary helpers;
// every test writes its own dictionary, leave types and variable files before running a step.
class DictionaryEntriesTest : public DictionaryTest {
protected:
    // The dictionary open as the dictionary migration leaves it for these steps.
    WorkArea& open_dictionary() {
        // EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
        // returning void, and this one returns a reference.
        EXPECT_TRUE(work_areas().open("SLOWNIK.DBF", "_slownik", false));
        return *work_areas().find("_slownik");
    }
    static std::string text_of(const VariableSet& set, const char* name) { return set.get(name).text(); }
};

// The expected symbol_u_1 is the KOD_SL of the _op, _uw and _au types joined in that order with
// trailing blanks dropped: "# \"" + "# #" + "# $" gives "# \"# ## $", while {"B 1", "   ", "   "}
// gives "B 1".
TEST_F(DictionaryEntriesTest, LeaveTypesPointAtTheMarkedEntries) {
    struct Case {
        const char* name;
        std::vector<std::string> dictionary;
        // Three codes of three characters each, in the record order written by leave_types(): _op,
        // _uw, _au.
        std::vector<std::string> leave_codes;   // of the types marked _op, _uw, _au
        std::string symbol_u_1;
    };
    const std::vector<Case> cases = {
        {"the two fixed entries get their marks", {"A 1|X", "# \"|UWYP", "# #|UZAD", "# $|UOKO|_au"}, {"# \"", "# #", "# $"}, "# \"# ## $"},
        {"without \"# #\" the type marked _uw keeps its code and its place", {"# \"|UWYP", "# $|UOKO|_au"}, {"# \"", "   ", "# $"}, "# \"   # $"},
        {"a later entry of a mark wins", {"# \"|UWYP", "B 1|INNY|_op"}, {"B 1", "   ", "   "}, "B 1"},
        {"only the first entry of a fixed code is marked", {"# #|UZAD", "# #|DRUGI"}, {"   ", "# #", "   "}, "   # #"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary(c.dictionary);
        leave_types();
        WorkArea& dict = open_dictionary();
        // Moving to record 2 before the steps lets the test check that both steps leave the
        // dictionary on the record and work area where they found it.
        dict.go_to(2);
        MigrationState st = dictionary_state();
        // UZ_PTRUP3 runs first: the first case expects "# \"" (UWYP, no mark) to become the _op
        // code, which only holds once the fixed entries have been given their marks.
        UZ_PTRUP3(st);
        EXPECT_EQ(dict.recno(), 2u);
        MOD_URLOPY(st);
        EXPECT_EQ(dict.recno(), 2u);
        EXPECT_TRUE(equal_nocase(work_areas().current().alias(), "_slownik"));
        // Closes every area so the next case starts with none open.
        work_areas().close_all();

        EXPECT_EQ(leave_codes(), c.leave_codes);
        EXPECT_EQ(text_of(read_variables("kadry\\kadry_pp.xpf"), "symbol_u_1"), c.symbol_u_1);
        // The step writes symbol_u_1 both to kadry_pp.xpf and to the run's own variables.
        EXPECT_EQ(text_of(variables(), "symbol_u_1"), c.symbol_u_1);
        EXPECT_TRUE(st.problems.empty());
    }
}

// Replaces the file leave_types() wrote with one holding extra settings. After the step,
// symbol_u_1 is set, the existing settings keep their values, and the missing symbol_obu,
// symbol_eta and symbol_obd are created empty.
TEST_F(DictionaryEntriesTest, PersonnelSettingsGetTheirDefaultsAndKeepTheRest) {
    dictionary({"# \"|UWYP|_op"});
    leave_types();
    VariableSet pp;
    pp.set("symbol_ob", Value("O 1"), Scope::Public);
    pp.set("symbol_ww", Value(3), Scope::Public);
    pp.set("kadry_rok", Value(2026), Scope::Public);
    variable_file("kadry\\kadry_pp.xpf", pp);
    open_dictionary();
    MigrationState st = dictionary_state();
    MOD_URLOPY(st);
    VariableSet after = read_variables("kadry\\kadry_pp.xpf");
    EXPECT_EQ(after.get("symbol_u_1"), Value("# \""));
    EXPECT_EQ(after.get("symbol_ob"), Value("O 1"));
    EXPECT_EQ(after.get("symbol_ww"), Value(3));
    for (const char* name : {"symbol_obu", "symbol_eta", "symbol_obd"}) EXPECT_EQ(after.get(name), Value("")) << name;
    EXPECT_EQ(after.get("kadry_rok"), Value(2026));
    // The public settings stay in the run's variables; the file's other variables do not.
    EXPECT_EQ(variables().get("symbol_ob"), Value("O 1"));
    EXPECT_EQ(variables().find("symbol_ob")->scope, Scope::Public);
    // kadry_rok was written with public scope too, yet it is not carried into the run's variables.
    EXPECT_FALSE(variables().has("kadry_rok"));
}

// Without a readable kadry_pp.xpf the step shows a message, waits once, still updates the leave
// types, and leaves the file untouched.
TEST_F(DictionaryEntriesTest, PersonnelSettingsMissingOrDamaged) {
    struct Case {
        const char* name;
        const char* file_bytes;   // nullptr: no file
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, "Brak pliku kadry_pp.mem !"},
        {"damaged", "QXPF garbage", "Nie można odczytać pliku \"kadry\\kadry_pp.xpf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary({"# \"|UWYP|_op"});
        leave_types();
        // Removes the file leave_types() wrote, so the missing case has none and the damaged case
        // gets only the given bytes.
        fs().remove_file("kadry\\kadry_pp.xpf");
        if (c.file_bytes) put_bytes("kadry\\kadry_pp.xpf", c.file_bytes);
        // Cleared so that whatever the run's variables hold afterwards comes from the step alone.
        variables().clear();
        const std::size_t before = waits();
        open_dictionary();
        MigrationState st = dictionary_state();
        MOD_URLOPY(st);
        work_areas().close_all();
        EXPECT_EQ(waits() - before, 1u);
        EXPECT_TRUE(shown(c.message)) << screens();
        // The leave types are pointed all the same; the file is left as it was.
        EXPECT_EQ(leave_codes()[0], "# \"");
        if (c.file_bytes)
            EXPECT_EQ(bytes("kadry\\kadry_pp.xpf"), c.file_bytes);
        else
            EXPECT_FALSE(exists("kadry\\kadry_pp.xpf"));
        // Although the first leave type now points at "# \"", the run's variables get a blank
        // symbol_u_1 and a zero symbol_ww.
        EXPECT_EQ(variables().get("symbol_u_1"), Value("   "));
        EXPECT_EQ(variables().get("symbol_ww"), Value(0));
    }
}

// The dictionary is written with an 8-character KOD_KEDU; the step must widen it to 12 and pad
// existing codes with blanks. It also replaces the WART of "$ \"", keeps "abcd" in "$ #", appends
// "$ $|BEZKD", and removes its work files from MODYFIK.
TEST_F(DictionaryEntriesTest, DeclarationCodeWidenedAndFixedEntriesSet) {
    table("SLOWNIK.DBF", dictionary_structure(8),
          {{{"KOD", Value("A 1")}, {"KOD_KEDU", Value("KEDU0001")}},
           {{"KOD", Value("$ \"")}, {"WART", Value(std::string("\x64\0\0\0", 4))}},
           {{"KOD", Value("$ #")}, {"WART", Value("abcd")}}});
    MigrationState st = dictionary_state();
    MOD_SLOWNIK(st);
    auto t = read_table("SLOWNIK.DBF");
    // Index 6 is KOD_KEDU, the seventh field of dictionary_structure().
    EXPECT_EQ(t.structure[6], (FieldDef{"KOD_KEDU", 'C', 12, 0}));
    ASSERT_EQ(t.records.size(), 4u);
    EXPECT_EQ(t.records[0].text("KOD_KEDU"), "KEDU0001    ");
    EXPECT_EQ(t.records[1].text("WART"), std::string("\xE8\x03\0\0", 4));
    EXPECT_EQ(t.records[2].text("WART"), "abcd");
    EXPECT_EQ(entry_text(t.records[3]), "$ $|BEZKD");
    EXPECT_EQ(rtrim(t.records[3].text("MNEMO")), "bez kadr");
    EXPECT_EQ(rtrim(t.records[3].text("NAZWA")), "bez kadr");
    EXPECT_EQ(t.records[3].text("WART"), std::string("\xD0\x07\0\0", 4));
    EXPECT_FALSE(exists("MODYFIK\\slownik.ntx"));
    EXPECT_FALSE(exists("MODYFIK\\SLNEW.DBF"));

    // A second run finds nothing to do.
    const std::string once = bytes("SLOWNIK.DBF");
    // A second run over its own output must leave the file byte for byte the same and record no
    // events.
    MigrationState again = dictionary_state();
    MOD_SLOWNIK(again);
    EXPECT_EQ(bytes("SLOWNIK.DBF"), once);
    EXPECT_TRUE(again.events.empty());
}

// The "$ $" entry is appended only when EXE\KADRY.EXE is absent and no "$ $" entry exists; an
// existing one keeps its SKROT.
TEST_F(DictionaryEntriesTest, EntryWithoutPersonnelIsAddedOnlyWhenNeeded) {
    struct Case {
        const char* name;
        bool personnel_program;
        std::vector<std::string> dictionary;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"added", false, {"A 1|X"}, {"A 1|X", "$ $|BEZKD"}},
        {"the personnel program is installed", true, {"A 1|X"}, {"A 1|X"}},
        {"an existing entry is never changed", false, {"$ $|MOJE"}, {"$ $|MOJE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary(c.dictionary);
        // A two-byte file at that path is enough for the program to count as installed.
        if (c.personnel_program) put_bytes("EXE\\KADRY.EXE", "MZ");
        MigrationState st = dictionary_state();
        MOD_SLOWNIK(st);
        EXPECT_EQ(entries(), c.expected);
        // Removed so the next case runs without the program.
        if (c.personnel_program) fs().remove_file("EXE\\KADRY.EXE");
    }
    // No dictionary: nothing is made.
    fs().remove_file("SLOWNIK.DBF");
    MigrationState st = dictionary_state();
    MOD_SLOWNIK(st);
    EXPECT_FALSE(exists("SLOWNIK.DBF"));
    EXPECT_EQ(waits(), 0u);
}

// The dictionary marks Z 1 to Z 5 with _am, _al, _an, _ao and _ap; Z 6 carries _amx, so a mark
// matched only by prefix would wrongly pick Z 6.
class InsuranceSettingsTest : public DictionaryEntriesTest {
protected:
    void SetUp() override {
        DictionaryEntriesTest::SetUp();
        dictionary({"Z 1|ZUSE|_am", "Z 2|ZUSR|_al", "Z 3|ZUSC|_an", "Z 4|ZUSW|_ao", "Z 5|ZUSZ|_ap", "Z 6|INNY|_amx"});
    }
    void settings(const VariableSet& set) { variable_file("SPEC\\ZAS.ZUS", set); }
    // name -> value of every variable of ZAS.ZUS.
    std::map<std::string, Value> settings_after() {
        std::map<std::string, Value> out;
        VariableSet s = read_variables("SPEC\\ZAS.ZUS");
        for (const Variable* v : s.all()) out[v->name] = v->value;
        return out;
    }
};

// zsx_zus3 becomes Z 1 (_am) rather than Z 6 (_amx), so marks must match whole. zsx_zus12 and
// zsx_pl12 are emptied because they hold Z 4 and #B. zsx_zus13 and zsx_pl13 keep values that are
// not those codes.
TEST_F(InsuranceSettingsTest, SettingsPointAtMarkedEntriesAndTakeFixedValues) {
    VariableSet zus;
    zus.set("zsx_zus3", Value("X 1"));
    zus.set("zsx_zus12", Value("Z 4"));   // the code of the entry marked _ao
    zus.set("zsx_zus13", Value("Q 9"));   // not the code of the entry marked _ap
    zus.set("zsx_pl12", Value("#B"));
    zus.set("zsx_pl13", Value("#X"));
    zus.set("zsx_wlasne", Value("moje"));
    zus.set("zus_inne", Value("nie ZSX"));
    settings(zus);
    MigrationState st = dictionary_state();
    MOD_ZSXZUS(st);
    // No entry is marked _aw: zsx_zus33 is not made (nor would it be changed).
    const std::map<std::string, Value> expected = {
        {"zsx_zus3", Value("Z 1")},  {"zsx_zus8", Value("Z 2")},       {"zsx_zus9", Value("Z 3")},
        {"zsx_zus32", Value("Z 4")}, {"zsx_zus12", Value("")},         {"zsx_zus13", Value("Q 9")},
        {"zsx_pl3", Value("#;")},    {"zsx_pl8", Value("#:")},
        {"zsx_pl9", Value("#<")},    {"zsx_pl32", Value("#B")},        {"zsx_pl33", Value("#D")},
        {"zsx_pl12", Value("")},     {"zsx_pl13", Value("#X")},        {"zsx_dan39", Value("&6")},
        {"zsx_dan40", Value("&E")},  {"zsx_dni3", Value("!\x93")},     {"zsx_dni11", Value("!\x92")},
        {"zsx_dni20", Value("!\x94")}, {"zsx_dni33", Value("!\x9F")}, {"zsx_wlasne", Value("moje")}};
    // zus_inne, the only variable without the zsx_ prefix, is absent afterwards, while the unknown
    // zsx_wlasne stays.
    EXPECT_EQ(settings_after(), expected);
    EXPECT_FALSE(exists("SLOWNIK.NTX"));
    EXPECT_EQ(waits(), 0u);

    // Like the dictionary step, a second run must leave ZAS.ZUS unchanged.
    const std::string once = bytes("SPEC\\ZAS.ZUS");
    MigrationState again = dictionary_state();
    MOD_ZSXZUS(again);
    EXPECT_EQ(bytes("SPEC\\ZAS.ZUS"), once);
}

// Each case writes a ZAS.ZUS holding only the one variable under test. A code setting holding a
// number or logical is left alone, but a date or array in a setting the step assigns is
// overwritten.
TEST_F(InsuranceSettingsTest, ConditionalSettingsAndUnexpectedTypes) {
    struct Case {
        const char* name;
        const char* variable;
        Value before;
        Value after;
    };
    const std::vector<Case> cases = {
        {"pl12 holding #B is emptied", "zsx_pl12", Value("#B"), Value("")},
        {"pl12 holding another code stays", "zsx_pl12", Value("#C"), Value("#C")},
        {"pl13 holding #C is emptied", "zsx_pl13", Value("#C"), Value("")},
        {"zus13 holding the code marked _ap is emptied", "zsx_zus13", Value("Z 5"), Value("")},
        {"a number where a code is expected stays", "zsx_pl12", Value(5), Value(5)},
        {"a logical where a code is expected stays", "zsx_zus12", Value(true), Value(true)},
        {"a date in a setting taken from the dictionary is replaced", "zsx_zus8", Value(Date::from_ymd(2020, 1, 2)),
         Value("Z 2")},
        {"an array in a fixed setting is replaced", "zsx_dan39", Value(Array{Value(1)}), Value("&6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VariableSet zus;
        zus.set(c.variable, c.before);
        settings(zus);
        MigrationState st = dictionary_state();
        MOD_ZSXZUS(st);
        EXPECT_EQ(settings_after().at(c.variable), c.after);
    }
    EXPECT_EQ(waits(), 0u);
}

// The same state is reused for all three runs, and waits() counts across them: only the damaged
// file adds a wait.
TEST_F(InsuranceSettingsTest, MissingDamagedOrWithoutDictionary) {
    // No ZAS.ZUS: nothing is made.
    MigrationState st = dictionary_state();
    MOD_ZSXZUS(st);
    EXPECT_FALSE(exists("SPEC\\ZAS.ZUS"));
    EXPECT_EQ(waits(), 0u);

    // A damaged one is named and left as it is.
    put_bytes("SPEC\\ZAS.ZUS", "ZSX_ZUS3 C 3 abc");
    // The damaged file reaches the step before it checks for a dictionary.
    MOD_ZSXZUS(st);
    EXPECT_EQ(bytes("SPEC\\ZAS.ZUS"), "ZSX_ZUS3 C 3 abc");
    EXPECT_EQ(waits(), 1u);
    EXPECT_TRUE(shown("Nie można odczytać pliku \"SPEC\\ZAS.ZUS\"")) << screens();

    // Without a dictionary the settings taken from it keep their values; the fixed ones are set.
    fs().remove_file("SLOWNIK.DBF");
    VariableSet zus;
    zus.set("zsx_zus3", Value("X 1"));
    zus.set("zsx_zus12", Value("   "));
    settings(zus);
    MOD_ZSXZUS(st);
    auto after = settings_after();
    EXPECT_EQ(after.at("zsx_zus3"), Value("X 1"));
    EXPECT_EQ(after.at("zsx_zus12"), Value("   "));
    EXPECT_FALSE(after.count("zsx_zus8"));
    EXPECT_EQ(after.at("zsx_pl3"), Value("#;"));
    EXPECT_EQ(waits(), 1u);
}

}  // namespace
}  // namespace qaro::test
