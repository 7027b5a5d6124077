// The document list, the option permissions, the configuration files' picture width and the
// cash-office sample entries.
#include "migration_fixture.h"
#include "modyfik/settings_documents.h"
#include "variable_files/variable_store.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

// Fixture over MigrationTest adding three helpers. One builds the state the settings steps run
// against. One reads raw host bytes for byte-for-byte checks. One writes and reads variable (.xpf)
// configuration files.
class SettingsDocumentsTest : public MigrationTest {
protected:
    // Names the three tables these steps touch: DOKUMENT under the kadry path, UPR_OPC under the
    // oper path and KASA under the place path. Each test builds a fresh state, so events and
    // problems from one run never count in a later check.
    static MigrationState settings_state() {
        return state({{"DOKUMENT", path::kKadry, "DOKUMENT"}, {"UPR_OPC", path::kOper, "UPR_OPC"}, {"KASA", path::kPlace, "KASA"}});
    }
    // Takes the relative DOS path by value so its backslashes can be turned into slashes for the
    // host. For example, "kadry\\DOKUMENT.DBF" is read as "QARO/kadry/DOKUMENT.DBF" on drive C.
    // Comparing raw bytes is what proves a file was not rewritten at all.
    std::string bytes(std::string rel) {
        for (auto& c : rel)
            if (c == '\\') c = '/';
        return sandbox_.read_host('C', "QARO/" + rel);
    }
    // Every pair goes into a fresh set as a public variable before saving. ASSERT_TRUE inside a
    // void helper only leaves this helper, so a failed save marks the test failed while the caller
    // carries on.
    static void configuration(const std::string& file, const std::vector<std::pair<const char*, Value>>& vars) {
        VariableSet set;
        for (const auto& [name, value] : vars) set.set(name, value, Scope::Public);
        ASSERT_TRUE(save_variables(file, "*", "", set));
    }
    // Uses EXPECT rather than ASSERT so the helper can return a value. On failure the file name is
    // printed and the returned set is whatever restore left, so the caller's later get checks fail
    // as well.
    static VariableSet read_configuration(const std::string& file) {
        VariableSet set;
        EXPECT_TRUE(restore_variables(file, nullptr, set)) << file;
        return set;
    }
};

// ---------------------------------------------------------------- MOD_DOKUMENT_DBF

const Structure kDokument = {{"ZBIOR", 'C', 8, 0}, {"NAZWA", 'C', 30, 0}, {"EDYCJA", 'L', 1, 0}};
// Builds one DOKUMENT record; EDYCJA is the logical flag the check below prints as T or F.
Row doc(const char* zbior, const char* nazwa, bool edycja) {
    return {{"ZBIOR", Value(zbior)}, {"NAZWA", Value(nazwa)}, {"EDYCJA", Value(edycja)}};
}

TEST_F(SettingsDocumentsTest, ShippedDocumentsAddedAndNoLongerEditable) {
    // NAGARCH and LISTA share codes with shipped documents but carry the user's names. MOJDOK is
    // the user's own. NAGARCH1 only begins like NAGARCH, so it must be matched on its own code and
    // not on the shorter one.
    table("kadry\\DOKUMENT.DBF", kDokument,
          {doc("NAGARCH", "Naglowek (firmy)", true), doc("LISTA", "Lista plac (firmy)", true), doc("MOJDOK", "Wlasny", true),
           doc("NAGARCH1", "Podobny do naglowka", true)});
    // Every shipped record except the first NOWY says EDYCJA true, yet LISTA and NAGARCH1 end as
    // F. So a matched installed record loses its edit flag whatever the shipped flag says, except
    // NAGARCH. NOWY is shipped twice and the check expects one copy, taken from the first.
    table("MODYFIK\\DOKUMENT.DBF", kDokument,
          {doc("NAGARCH", "Naglowek", true), doc("LISTA", "Lista plac", true), doc("NAGARCH1", "Inny", true),
           doc("NOWY", "Nowy dokument", false), doc("NOWY", "Nowy dokument bis", true)});
    MigrationState st = settings_state();
    MOD_DOKUMENT_DBF(st);

    auto t = read_table("kadry\\DOKUMENT.DBF");
    // Each record is flattened to "code|name|flag" with trailing blanks cut, so one vector
    // comparison covers order, names and flags together.
    std::vector<std::string> got;
    for (const auto& r : t.records)
        got.push_back(rtrim(r.text("ZBIOR")) + "|" + rtrim(r.text("NAZWA")) + "|" + (r["EDYCJA"].logical() ? "T" : "F"));
    // The user's names stay; the archive header stays editable; a document shipped twice arrives
    // once with the first shipped values.
    EXPECT_EQ(got, (std::vector<std::string>{"NAGARCH|Naglowek (firmy)|T", "LISTA|Lista plac (firmy)|F", "MOJDOK|Wlasny|T",
                                             "NAGARCH1|Podobny do naglowka|F", "NOWY|Nowy dokument|F"}));
    EXPECT_FALSE(exists("MODYFIK\\_dok.ntx"));
    // Exactly one event is recorded for the whole table, although four records changed or were
    // added.
    ASSERT_EQ(st.events.size(), 1u);

    // A second update finds nothing to change.
    const std::string once = bytes("kadry\\DOKUMENT.DBF");
    // Running the step again on its own output must leave the file identical in bytes and record
    // no event, so the update can be repeated with no further change.
    MigrationState again = settings_state();
    MOD_DOKUMENT_DBF(again);
    EXPECT_EQ(bytes("kadry\\DOKUMENT.DBF"), once);
    EXPECT_TRUE(again.events.empty());
}

// ---------------------------------------------------------------- MOD_UPR_OPC

TEST_F(SettingsDocumentsTest, PermissionTableReplacedOnlyWithTheMenuSetting) {
    struct Case {
        const char* name;
        Value menu;   // PIK_MENU in place.xpf; NIL: not defined; a text "none": no place.xpf at all
        // Whether oper\\UPR_OPC2.DBF exists as the source of the replacement.
        bool second_table;
        // Whether UPR_OPC must end holding the NOWA record from UPR_OPC2 instead of STARA.
        bool replaced;
    };
    // Only one combination replaces the table: PIK_MENU defined as the logical true with UPR_OPC2
    // present. The text "T", an undefined variable, a missing place.xpf and a missing second table
    // each leave STARA in place.
    const std::vector<Case> cases = {
        {"menu on", Value(true), true, true},          {"menu off", Value(false), true, false},
        {"menu not a logical", Value("T"), true, false}, {"menu not defined", Value(), true, false},
        {"no configuration file", Value("none"), true, false}, {"menu on, no second table", Value(true), false, false},
    };
    const Structure s = {{"OPCJA", 'C', 10, 0}, {"UPRAWN", 'C', 1, 0}};
    // All cases share one sandbox. Each iteration therefore rewrites UPR_OPC and removes the
    // UPR_OPC2 and place.xpf left by the previous case before creating what this case needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table("oper\\UPR_OPC.DBF", s, {{{"OPCJA", Value("STARA")}, {"UPRAWN", Value("T")}}});
        if (exists("oper\\UPR_OPC2.DBF")) fs().remove_file("oper\\UPR_OPC2.DBF");
        if (c.second_table) table("oper\\UPR_OPC2.DBF", s, {{{"OPCJA", Value("NOWA")}, {"UPRAWN", Value("N")}}});
        if (exists("place.xpf")) fs().remove_file("place.xpf");
        // The text "none" is a marker in the case table, not a PIK_MENU value; it means no
        // configuration file is written at all.
        if (!(c.menu.is_text() && c.menu.text() == "none")) {
            // pik_kolor is always written, so the file exists and holds a variable even in the
            // case where PIK_MENU is left undefined.
            std::vector<std::pair<const char*, Value>> vars = {{"pik_kolor", Value(1)}};
            if (!c.menu.is_nil()) vars.push_back({"PIK_MENU", c.menu});
            configuration("place.xpf", vars);
        }
        MigrationState st = settings_state();
        MOD_UPR_OPC(st);
        auto t = read_table("oper\\UPR_OPC.DBF");
        ASSERT_EQ(t.records.size(), 1u);
        EXPECT_EQ(rtrim(t.records[0].text("OPCJA")), c.replaced ? "NOWA" : "STARA");
        // A replacement counts as one event. No case may raise a problem, and waits() must stay at
        // zero.
        EXPECT_EQ(st.events.size(), c.replaced ? 1u : 0u);
        EXPECT_TRUE(st.problems.empty());
        EXPECT_EQ(waits(), 0u);
    }
}

// ---------------------------------------------------------------- MOD_MEMS

TEST_F(SettingsDocumentsTest, PictureWidthLengthenedToTwentyFiveCharacters) {
    struct Case {
        const char* file;
        Value pic;          // NIL: the file has no pik_pic_na
        Value expected;     // NIL: the file is left byte for byte
    };
    // A text shorter than 25 characters is padded by repeating its last character: "999X" gains 21
    // X's to reach 25. Texts already 25 long, a number, an empty text and a missing variable all
    // leave the file as it was.
    const std::vector<Case> cases = {
        {"place.xpf", Value("999X"), Value("999X" + std::string(21, 'X'))},
        {"bank.xpf", Value(), Value()},                                   // nothing to lengthen
        {"kadry.xpf", Value(std::string(25, '9')), Value()},              // long enough
        {"podatek.xpf", Value(12), Value()},                              // not a text
        {"zus.xpf", Value(std::string(24, '9') + "."), Value()},          // 25 characters
        {"pomost.xpf", Value(""), Value()},                               // no character to repeat
    };
    // Raw bytes of each file before the step, kept so that untouched files can be checked byte for
    // byte.
    std::map<std::string, std::string> before;
    for (const auto& c : cases) {
        // pikheader names the file itself, so a file written back with another file's header would
        // fail the check below.
        std::vector<std::pair<const char*, Value>> vars = {{"pikheader", Value("naglowek " + std::string(c.file))},
                                                           {"pik_kolor", Value(2)}, {"kolor_tla", Value("niebieski")}};
        if (!c.pic.is_nil()) vars.push_back({"pik_pic_na", c.pic});
        configuration(c.file, vars);
        before[c.file] = bytes(c.file);
    }
    // A file the module list does not name is not touched.
    configuration("umzlec.xpf", {{"pik_pic_na", Value("9")}});
    const std::string umzlec = bytes("umzlec.xpf");

    MigrationState st = settings_state();
    MOD_MEMS(st);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Files with no expected value must come back identical in bytes, not merely equal in
        // their values.
        if (c.expected.is_nil()) {
            EXPECT_EQ(bytes(c.file), before[c.file]);
            continue;
        }
        VariableSet set = read_configuration(c.file);
        EXPECT_EQ(set.get("pik_pic_na"), c.expected);
        // The rest of the file is written back as it was, and nothing of another file joins it.
        EXPECT_EQ(set.get("pikheader"), Value("naglowek " + std::string(c.file)));
        EXPECT_EQ(set.get("kolor_tla"), Value("niebieski"));
        // The three variables written plus pik_pic_na make four, so nothing was added or dropped.
        EXPECT_EQ(set.size(), 4u);
    }
    EXPECT_EQ(bytes("umzlec.xpf"), umzlec);
    EXPECT_TRUE(st.problems.empty());
    EXPECT_EQ(waits(), 0u);
}

TEST_F(SettingsDocumentsTest, UnreadableConfigurationFileIsNamedAndLeftAsItIs) {
    // Text that is not a variable file is written in place of kadry.xpf.
    sandbox_.write_host('C', "QARO/kadry.xpf", "to nie jest plik zmiennych");
    configuration("zus.xpf", {{"pik_pic_na", Value("9.99")}});
    MigrationState st = settings_state();
    // One Enter key is queued for the message the unreadable file brings up.
    keys({key::kEnter});
    MOD_MEMS(st);
    EXPECT_EQ(bytes("kadry.xpf"), "to nie jest plik zmiennych");
    // The unreadable file gives exactly one problem, and the step goes on to zus.xpf.
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_TRUE(shown("Nie można odczytać pliku konfiguracji kadry.xpf")) << screens();
    // The next file is still done.
    EXPECT_EQ(read_configuration("zus.xpf").get("pik_pic_na"), Value("9.99" + std::string(21, '9')));
}

// ---------------------------------------------------------------- BADKASA

const Structure kKasa = {{"TYP", 'C', 1, 0},  {"NUMER_KS", 'C', 2, 0}, {"MIASTO", 'C', 30, 0},
                         {"KOD", 'C', 6, 0},  {"POCZTA", 'C', 30, 0},  {"ULICA", 'C', 30, 0},
                         {"NR_D", 'C', 8, 0}, {"SKRYTKA", 'C', 6, 0},  {"KONTO", 'C', 34, 0}};

// Builds a KASA row from one sample entry, field for field in kKasa order.
Row cash(const CashSampleEntry& e) {
    return {{"TYP", Value(e.typ)},       {"NUMER_KS", Value(e.numer_ks)}, {"MIASTO", Value(e.miasto)},
            {"KOD", Value(e.kod)},       {"POCZTA", Value(e.poczta)},     {"ULICA", Value(e.ulica)},
            {"NR_D", Value(e.nr_d)},     {"SKRYTKA", Value(e.skrytka)},   {"KONTO", Value(e.konto)}};
}
// Returns a copy with one field replaced; a field name not in the row leaves the copy unchanged.
Row with(Row r, const char* field, const char* value) {
    for (auto& [name, v] : r)
        if (name == field) v = Value(value);
    return r;
}
// Sets only four fields; the rest are left to whatever table() fills in for absent fields.
Row own_entry() {
    return {{"TYP", Value("F")}, {"NUMER_KS", Value("3")}, {"MIASTO", Value("Lodz")}, {"KONTO", Value("33 1020")}};
}

// A sample is marked only where it stands in its own position: sample 0 as record 1, sample 1 as
// record 2. Records are compared field by field after blanks are trimmed, so any differing field,
// even an added SKRYTKA, keeps the record. The second position is judged even when the first
// record is the company's own.
TEST_F(SettingsDocumentsTest, SampleCashEntriesMarkedDeletedWhereTheyAreFirst) {
    const CashSampleEntry& a = kCashSampleEntries[0];
    const CashSampleEntry& b = kCashSampleEntries[1];
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<bool> deleted;
    };
    const std::vector<Case> cases = {
        {"both samples, then the company's entry", {cash(a), cash(b), own_entry()}, {true, true, false}},
        {"blanks around the values", {with(cash(a), "MIASTO", "  Przykladowo"), with(cash(b), "NR_D", " 2")}, {true, true}},
        {"the first changed in one field", {with(cash(a), "KONTO", "11 1111 1111 1111 1111 1111 1112"), cash(b)}, {false, true}},
        {"a box number added to the first", {with(cash(a), "SKRYTKA", "5"), cash(b)}, {false, true}},
        {"only one record", {cash(a)}, {true}},
        {"the samples in each other's place", {cash(b), cash(a)}, {false, false}},
        {"the company's entry first, the second sample in its place", {own_entry(), cash(b)}, {false, true}},
        {"the samples after the company's entry", {own_entry(), cash(a), cash(b)}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table("place\\KASA.DBF", kKasa, c.rows);
        MigrationState st = settings_state();
        BADKASA(st);
        auto t = read_table("place\\KASA.DBF");
        std::vector<bool> got;
        for (const auto& r : t.records) got.push_back(r.deleted);
        EXPECT_EQ(got, c.deleted);   // marked, not packed away
        // One event when any record is marked, none otherwise.
        EXPECT_EQ(st.events.size(), std::count(c.deleted.begin(), c.deleted.end(), true) > 0 ? 1u : 0u);
    }
}

TEST_F(SettingsDocumentsTest, CashTableWithoutACompareFieldKeepsItsRecords) {
    // Index 7 is SKRYTKA; it is dropped from both the structure and the row. Without that compare
    // field the step leaves the file identical in bytes and records no event, although every
    // remaining field matches the first sample.
    Structure without_box = kKasa;
    without_box.erase(without_box.begin() + 7);
    Row first = cash(kCashSampleEntries[0]);
    first.erase(first.begin() + 7);
    table("place\\KASA.DBF", without_box, {first});
    const std::string before = bytes("place\\KASA.DBF");
    MigrationState st = settings_state();
    BADKASA(st);
    EXPECT_EQ(bytes("place\\KASA.DBF"), before);
    EXPECT_TRUE(st.events.empty());
}

}  // namespace
}  // namespace qaro::test
