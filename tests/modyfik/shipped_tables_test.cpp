// The new version's tables brought into the installed system: the copy rules, the keyed merges,
// the content refreshes, the KEDUPLAC clean-up and the FUNCTION entries.
#include <functional>

#include "migration_fixture.h"
#include "modyfik/shipped_tables.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

// Fixture adding three helpers. One sets element 2 of __OPIS__. One reads host bytes for
// byte-for-byte checks. One lists a field's trimmed values over the visible records.
class ShippedTablesTest : public MigrationTest {
protected:
    // The run's installation description with element 2 set.
    static void set_opis_2(bool on) {
        // Only the second element, the logical, varies between tests; the other four are fixed
        // values these tests do not examine.
        variables().set("__OPIS__", Value(Array{Value("PK"), Value(on), Value(), Value(), Value("U")}));
    }
    std::string bytes(const std::string& rel) { return sandbox_.read_host('C', "QARO/" + host_rel(rel)); }
    // Turns DOS backslashes into slashes so the same relative path names the file on the host
    // under QARO/.
    static std::string host_rel(std::string dos) {
        for (auto& c : dos)
            if (c == '\\') c = '/';
        return dos;
    }
    // visible() leaves out records marked deleted, so a texts() check says nothing about deleted
    // records still in the file.
    static std::vector<std::string> texts(const TableContent& t, const std::string& field) {
        std::vector<std::string> out;
        for (const auto& r : t.visible()) out.push_back(rtrim(r.text(field)));
        return out;
    }
};

// Two-field table used by every copy-rule case; WERSJA tells installed contents ("stara") from
// shipped contents ("nowa").
const Structure kMarked = {{"KOD", 'C', 4, 0}, {"WERSJA", 'C', 6, 0}};

Row marked(const char* kod, const char* wersja) { return {{"KOD", Value(kod)}, {"WERSJA", Value(wersja)}}; }

// ---------------------------------------------------------------- copy rule

enum class Installed { Missing, Empty, OnlyDeleted, Records };

struct CopyCase {
    const char* name;
    std::size_t index;      // position in the shipped-table list
    // State of the installed table before the step.
    Installed installed;
    bool shipped;           // MODYFIK\ holds the table
    // Value put into st.qaro_pl.
    bool qaro_pl;
    // Value of element 2 of __OPIS__.
    bool opis_2;
    // Expected outcome: the installed table ends holding only the shipped record.
    bool replaced;
};

class CopyRuleTest : public ShippedTablesTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyRuleTest, ShippedTableReplacesOrKeepsTheInstalledOne) {
    const CopyCase& c = GetParam();
    set_opis_2(c.opis_2);
    // Name without its extension, used for the state's entry. For example, "KEDU_OKR.DBF" gives
    // "KEDU_OKR".
    const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
    // Installed under kadry to match the path::kKadry entry given for base below.
    const std::string installed = "kadry\\" + std::string(c.name);
    switch (c.installed) {
    case Installed::Missing: break;
    case Installed::Empty: table(installed, kMarked); break;
    // The "*" pseudo-field marks the record deleted, so the table has a record but none that is
    // visible.
    case Installed::OnlyDeleted: table(installed, kMarked, {{{"KOD", Value("A")}, {"*", Value(true)}}}); break;
    case Installed::Records: table(installed, kMarked, {marked("A", "stara"), marked("B", "stara")}); break;
    }
    if (c.shipped) table("MODYFIK\\" + std::string(c.name), kMarked, {marked("A", "nowa")});
    // A missing table has no bytes to read, so before stays empty.
    const std::string before = c.installed == Installed::Missing ? "" : bytes(installed);

    MigrationState st = state({{base, path::kKadry, base}});
    st.qaro_pl = c.qaro_pl;
    // The step is chosen by index into the shipped-table list, so each case's index must belong to
    // its name, or another table's rule is tested.
    apply_shipped_table(st, c.index);

    // Three outcomes are checked. A replaced table holds only "nowa" with one Copied event. A
    // missing, unreplaced table must not be created. Any other table stays identical in bytes with
    // no event.
    if (c.replaced) {
        EXPECT_EQ(texts(read_table(installed), "WERSJA"), std::vector<std::string>{"nowa"});
        ASSERT_EQ(st.events.size(), 1u);
        EXPECT_EQ(st.events[0].action, TableAction::Copied);
    } else if (c.installed == Installed::Missing) {
        EXPECT_FALSE(exists(installed));
    } else {
        EXPECT_EQ(bytes(installed), before);
        EXPECT_TRUE(st.events.empty());
    }
    EXPECT_TRUE(st.problems.empty());
    EXPECT_FALSE(exists("MODYFIK\\glowny.ntx"));
    EXPECT_EQ(waits(), 0u);
}

// The cases show the rules. FORMAT_N, KEDUBXML and DANE_KD are copied over any contents, DANE_KD
// even with qaro_pl and __OPIS__[2] false. KEDU_OKR is copied only when missing or without a
// visible record. Nothing happens without a shipped copy. A KEDUDANE with records is replaced only
// when __OPIS__[2] is true, KEDUFORM only when qaro_pl is true. The merge tables are copied whole
// when empty or missing.
INSTANTIATE_TEST_SUITE_P(
    Rules, CopyRuleTest,
    ::testing::Values(
        CopyCase{"FORMAT_N.DBF", 0, Installed::Records, true, true, true, true},      // always copied
        CopyCase{"KEDUBXML.DBF", 35, Installed::Records, true, true, true, true},
        CopyCase{"DANE_KD.DBF", 16, Installed::Records, true, false, false, true},
        CopyCase{"KEDU_OKR.DBF", 2, Installed::Records, true, true, true, false},     // kept: the user's records
        CopyCase{"KEDU_OKR.DBF", 2, Installed::Empty, true, true, true, true},
        CopyCase{"KEDU_OKR.DBF", 2, Installed::OnlyDeleted, true, true, true, true},  // no visible record
        CopyCase{"SL_KRAJ.DBF", 36, Installed::Missing, true, true, true, true},
        CopyCase{"KEDU_OKR.DBF", 2, Installed::Empty, false, true, true, false},      // nothing shipped: kept
        CopyCase{"FORMAT_N.DBF", 0, Installed::Records, false, true, true, false},
        CopyCase{"NRLIST.DBF", 32, Installed::Missing, false, true, true, false},
        CopyCase{"KEDUDANE.DBF", 4, Installed::Records, true, true, true, true},      // __OPIS__[2] decides
        CopyCase{"KEDUDANE.DBF", 4, Installed::Records, true, true, false, false},
        CopyCase{"KEDUDANE.DBF", 4, Installed::Empty, true, true, false, true},
        CopyCase{"KEDUFORM.DBF", 5, Installed::Records, true, true, false, true},     // the full migration decides
        CopyCase{"KEDUFORM.DBF", 5, Installed::Records, true, false, true, false},
        CopyCase{"ZEST_DK.DBF", 15, Installed::Empty, true, true, true, true},        // merge tables copied when empty
        CopyCase{"SLOWNIK.DBF", 17, Installed::Missing, true, true, true, true}));

TEST_F(ShippedTablesTest, EmptyInstalledTableGetsTheShippedTableWithItsMemoTexts) {
    const Structure plain = {{"KOD", 'C', 4, 0}};
    const Structure memo = {{"KOD", 'C', 4, 0}, {"OPIS", 'M', 10, 0}};
    // The installed table lacks the memo field. The copy must bring the shipped structure, its
    // memo text of over 700 characters and its deleted second record.
    table("EW_DEF.DBF", plain);
    table("MODYFIK\\EW_DEF.DBF", memo,
          {{{"KOD", Value("E1")}, {"OPIS", Value(std::string(700, 'x') + " koniec")}},
           {{"KOD", Value("E2")}, {"OPIS", Value("usunie`ty")}, {"*", Value(true)}}});
    MigrationState st = state();
    apply_shipped_table(st, 9);

    auto t = read_table("EW_DEF.DBF");
    EXPECT_EQ(t.structure, memo);
    ASSERT_EQ(t.records.size(), 2u);   // a copied file keeps its deleted records
    EXPECT_EQ(t.records[0].text("OPIS"), std::string(700, 'x') + " koniec");
    EXPECT_TRUE(t.records[1].deleted);
    // The memo file arrives alongside the table.
    EXPECT_TRUE(exists("EW_DEF.DBT"));
}

TEST_F(ShippedTablesTest, InstalledTableThatDoesNotOpenIsReportedAndKept) {
    // Bytes that are not a table stand in place of the installed table. The step names the file in
    // a problem, leaves it unchanged and records no event.
    sandbox_.write_host('C', "QARO/KEDU_OKR.DBF", "not a table at all");
    table("MODYFIK\\KEDU_OKR.DBF", kMarked, {marked("A", "nowa")});
    MigrationState st = state();
    apply_shipped_table(st, 2);

    EXPECT_EQ(bytes("KEDU_OKR.DBF"), "not a table at all");
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_NE(st.problems[0].title().find("KEDU_OKR.DBF"), std::string::npos);
    EXPECT_TRUE(st.events.empty());
}

// CZY_PUSTY is true when a table has no visible record, so a table holding only deleted records
// counts as empty.
TEST_F(ShippedTablesTest, CzyPustyCountsVisibleRecordsAndKeepsTheSelectedArea) {
    table("PELNA.DBF", kMarked, {marked("A", "x")});
    table("PUSTA.DBF", kMarked);
    table("USUNIETE.DBF", kMarked, {{{"KOD", Value("A")}, {"*", Value(true)}}});
    table("INNA.DBF", kMarked);
    // INNA is opened first so the test can check that CZY_PUSTY restores the selected work area
    // afterwards.
    ASSERT_TRUE(work_areas().open("INNA.DBF", "INNA", false));
    const int selected = work_areas().selected();
    MigrationState st = state();
    EXPECT_FALSE(CZY_PUSTY(st, "PELNA.DBF"));
    EXPECT_TRUE(CZY_PUSTY(st, "PUSTA.DBF"));
    EXPECT_TRUE(CZY_PUSTY(st, "USUNIETE.DBF"));
    EXPECT_EQ(work_areas().selected(), selected);
    // No work area under the alias PLIK stays open after the calls.
    EXPECT_EQ(work_areas().find("PLIK"), nullptr);
}

// ---------------------------------------------------------------- keyed merges

struct MergeCase {
    const char* name;
    // Position of the table in the shipped-table list.
    std::size_t index;
    // Name of the key field the merge matches on.
    const char* key;
};

class KeyedMergeTest : public ShippedTablesTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(KeyedMergeTest, AddsOnlyTheShippedKeysTheInstalledTableLacks) {
    const MergeCase& c = GetParam();
    // The key field's name comes from the case, so the same rows serve both merge tables.
    const Structure s = {{c.key, 'C', 4, 0}, {"NAZWA", 'C', 20, 0}, {"OPIS", 'M', 10, 0}};
    auto row = [&](const char* k, const char* nazwa, const char* opis) {
        return Row{{c.key, Value(k)}, {"NAZWA", Value(nazwa)}, {"OPIS", Value(opis)}};
    };
    // Installed: A and B belong to the user, and D exists only as a deleted record.
    table(std::string("kadry\\") + c.name, s,
          {row("A", "moja A", "tekst uzytkownika"), row("B", "moja B", ""),
           {{c.key, Value("D")}, {"NAZWA", Value("usunieta D")}, {"*", Value(true)}}});
    Row shipped_deleted = row("E", "usunieta E", "");
    shipped_deleted.push_back({"*", Value(true)});
    // Shipped: A, which is already installed, C twice, D, and E marked deleted. Only keys with no
    // visible installed record are appended, each once, with the first shipped record's values and
    // memo. D therefore returns, while E is skipped.
    table(std::string("MODYFIK\\") + c.name, s,
          {row("A", "nowa A", "nowy tekst"), row("C", "nowa C", "tekst C"), row("C", "druga C", ""),
           row("D", "nowa D", ""), shipped_deleted});
    const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
    MigrationState st = state({{base, path::kKadry, base}});
    apply_shipped_table(st, c.index);

    auto t = read_table(std::string("kadry\\") + c.name);
    // The user's entries stay as they were; C is added once, D (deleted here) comes back, and the
    // shipped record marked deleted is not added.
    EXPECT_EQ(texts(t, "NAZWA"), (std::vector<std::string>{"moja A", "moja B", "nowa C", "nowa D"}));
    EXPECT_EQ(t.visible()[0].text("OPIS"), "tekst uzytkownika");
    EXPECT_EQ(t.visible()[2].text("OPIS"), "tekst C");
    // Three installed records plus C and D make five.
    EXPECT_EQ(t.records.size(), 5u);   // the installed deleted record stays in the file
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].action, TableAction::Changed);
    EXPECT_FALSE(exists("MODYFIK\\glowny.ntx"));
    EXPECT_TRUE(st.problems.empty());
}

// ZEST_DK sits at 15 keyed on KOD_DK, and SLOWNIK sits at 17 keyed on KOD.
INSTANTIATE_TEST_SUITE_P(Merges, KeyedMergeTest,
                         ::testing::Values(MergeCase{"ZEST_DK.DBF", 15, "KOD_DK"}, MergeCase{"SLOWNIK.DBF", 17, "KOD"}));

// The shipped name differs but the key is already installed. The merge does not update existing
// records, so the file stays identical in bytes and no event is recorded.
TEST_F(ShippedTablesTest, MergeWithNothingNewLeavesTheInstalledTableUntouched) {
    const Structure s = {{"KOD_DK", 'C', 4, 0}, {"NAZWA", 'C', 20, 0}};
    table("ZEST_DK.DBF", s, {{{"KOD_DK", Value("A")}, {"NAZWA", Value("moja")}}});
    table("MODYFIK\\ZEST_DK.DBF", s, {{{"KOD_DK", Value("A")}, {"NAZWA", Value("nowa")}}});
    const std::string before = bytes("ZEST_DK.DBF");
    MigrationState st = state();
    apply_shipped_table(st, 15);
    EXPECT_EQ(bytes("ZEST_DK.DBF"), before);
    EXPECT_TRUE(st.events.empty());
}

TEST_F(ShippedTablesTest, MergeIntoATableWithoutTheKeyFieldIsReportedAndKept) {
    // The installed table lacks KOD_DK. The merge reports a problem naming it and leaves the file
    // unchanged.
    table("ZEST_DK.DBF", {{"INNE", 'C', 4, 0}}, {{{"INNE", Value("A")}}});
    table("MODYFIK\\ZEST_DK.DBF", {{"KOD_DK", 'C', 4, 0}}, {{{"KOD_DK", Value("B")}}});
    const std::string before = bytes("ZEST_DK.DBF");
    MigrationState st = state();
    apply_shipped_table(st, 15);
    EXPECT_EQ(bytes("ZEST_DK.DBF"), before);
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_NE(st.problems[0].title().find("ZEST_DK.DBF"), std::string::npos);
}

TEST_F(ShippedTablesTest, DamagedShippedTableIsReportedAndTheInstalledOneKept) {
    struct Case {
        const char* table;
        // The step under test; refresh_slow_zes fits directly since it already takes a
        // MigrationState&.
        std::function<void(MigrationState&)> step;
    };
    // One structure holding the key fields of all three tables, so the same installed record
    // serves every case.
    const Structure s = {{"KOD_DK", 'C', 4, 0}, {"NUMER", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}, {"ID_POLA", 'C', 6, 0}};
    const Case cases[] = {{"ZEST_DK.DBF", [](MigrationState& st) { apply_shipped_table(st, 15); }},
                          {"SLOW_ZES.DBF", refresh_slow_zes},
                          {"KEDUDANE.DBF", [](MigrationState& st) { POPR_KDANE(st, false); }}};
    for (const Case& c : cases) {
        table(c.table, s, {{{"KOD_DK", Value("A")}, {"NUMER", Value(1)}, {"NAZWA", Value("moja")}, {"ID_POLA", Value("P1")}}});
        // The shipped file is overwritten with 40 bytes that do not form a table.
        sandbox_.write_host('C', std::string("QARO/MODYFIK/") + c.table, std::string(40, '\x03'));
        const std::string before = bytes(c.table);
        MigrationState st = state();
        c.step(st);
        EXPECT_EQ(bytes(c.table), before) << c.table;
        ASSERT_EQ(st.problems.size(), 1u) << c.table;
        EXPECT_NE(st.problems[0].title().find(std::string("MODYFIK\\") + c.table), std::string::npos) << st.problems[0].title();
        // No ~Q temporary files may be left, either in MODYFIK or beside the installed table,
        // after the failure.
        EXPECT_TRUE(fs().list("MODYFIK\\~Q*.*").empty()) << c.table;
        EXPECT_TRUE(fs().list("~Q*.*").empty()) << c.table;
    }
}

// ---------------------------------------------------------------- content refreshes

const Structure kDaneplac = {{"KOD", 'C', 3, 0},   {"SKROT", 'C', 8, 0},     {"NAZW1", 'C', 20, 0},
                             {"NAZW2", 'C', 20, 0}, {"NAZW3", 'C', 20, 0},    {"CZY_PASEK", 'L', 1, 0},
                             {"KOLUMNA", 'N', 2, 0}, {"KOL", 'N', 2, 0},      {"NR_KL", 'C', 1, 0},
                             {"ARCH5", 'C', 4, 0},  {"ALGORYTM", 'C', 20, 0}};

// SKROT repeats the code, NAZW1 and NAZW2 both take the name, KOLUMNA and KOL both take kol, and
// ARCH5 is fixed.
Row component(const char* kod, const char* nazwa, int kol, const char* nr_kl, const char* algorytm) {
    return {{"KOD", Value(kod)},       {"SKROT", Value(kod)},         {"NAZW1", Value(nazwa)},
            {"NAZW2", Value(nazwa)},   {"NAZW3", Value("")},          {"CZY_PASEK", Value(true)},
            {"KOLUMNA", Value(kol)},   {"KOL", Value(kol)},           {"NR_KL", Value(nr_kl)},
            {"ARCH5", Value("a5")},    {"ALGORYTM", Value(algorytm)}};
}

TEST_F(ShippedTablesTest, DaneplacRefreshGivesTheShippedComponentsWithTheUsersSettings) {
    // Installed: 001 and 004 are also shipped, and 002 is the user's own.
    table("place\\DANEPLAC.DBF", kDaneplac,
          {component("001", "placa moja", 3, "1", "stary"), component("002", "dodany przez uzytk.", 4, "2", "x"),
           component("004", "premia moja", 7, "X", "stary")});
    // Shipped: 001, a new 003, and 004 whose NR_KL is "&". For a shared code the user's names and
    // columns stay and the shipped algorithm comes in. For 004 the "&" keeps the shipped KOL (9),
    // while KOLUMNA (7) and NR_KL come from the user.
    table("MODYFIK\\DANEPLAC.DBF", kDaneplac,
          {component("001", "placa", 1, "1", "nowy 1"), component("003", "zasilek", 2, "3", "nowy 3"),
           component("004", "premia", 9, "&", "nowy 4")});
    const std::string shipped_before = bytes("MODYFIK\\DANEPLAC.DBF");
    MigrationState st = state({{"DANEPLAC", path::kPlace, "DANEPLAC"}});
    refresh_daneplac(st);

    // Shipped components come first, in shipped order: 001, 003, 004. Then the user-only 002
    // follows.
    auto t = read_table("place\\DANEPLAC.DBF").visible();
    ASSERT_EQ(t.size(), 4u);
    // 001: the user's names and columns, the shipped algorithm.
    EXPECT_EQ(rtrim(t[0].text("NAZW1")), "placa moja");
    EXPECT_EQ(t[0]["KOL"].number(), 3);
    EXPECT_EQ(rtrim(t[0].text("ALGORYTM")), "nowy 1");
    // 003: the user lacked it: it comes with the shipped values.
    EXPECT_EQ(rtrim(t[1].text("NAZW1")), "zasilek");
    // 004: NR_KL "&" keeps the shipped KOL and takes the user's NR_KL.
    EXPECT_EQ(rtrim(t[2].text("NAZW1")), "premia moja");
    EXPECT_EQ(t[2]["KOL"].number(), 9);
    EXPECT_EQ(t[2]["KOLUMNA"].number(), 7);
    EXPECT_EQ(t[2].text("NR_KL"), "X");
    // 002, which the new version does not ship, is the user's own: kept whole after the shipped ones.
    EXPECT_EQ(rtrim(t[3].text("KOD")), "002");
    EXPECT_EQ(rtrim(t[3].text("NAZW1")), "dodany przez uzytk.");
    EXPECT_EQ(t[3]["KOL"].number(), 4);
    EXPECT_EQ(rtrim(t[3].text("ALGORYTM")), "x");
    // The new version's file itself is not changed, and nothing is left in MODYFIK\.
    EXPECT_EQ(bytes("MODYFIK\\DANEPLAC.DBF"), shipped_before);
    EXPECT_TRUE(fs().list("MODYFIK\\~Q*.*").empty());
    EXPECT_FALSE(exists("MODYFIK\\stara.ntx"));
    ASSERT_EQ(st.events.size(), 1u);
    // The action is Copied rather than Changed.
    EXPECT_EQ(st.events[0].action, TableAction::Copied);
}

// Records are matched on NUMER. NAZWA comes from the user and STAWKA from the shipped file. Unlike
// DANEPLAC, the user-only record 9 is not kept, while the shipped-only 2 comes in.
TEST_F(ShippedTablesTest, SlowZesRefreshCarriesTheUsersNames) {
    const Structure s = {{"NUMER", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}, {"STAWKA", 'N', 6, 2}};
    table("SLOW_ZES.DBF", s,
          {{{"NUMER", Value(1)}, {"NAZWA", Value("moja nazwa")}, {"STAWKA", Value(1.5)}},
           {{"NUMER", Value(9)}, {"NAZWA", Value("tylko moja")}}});
    table("MODYFIK\\SLOW_ZES.DBF", s,
          {{{"NUMER", Value(1)}, {"NAZWA", Value("nowa")}, {"STAWKA", Value(2.25)}},
           {{"NUMER", Value(2)}, {"NAZWA", Value("druga")}, {"STAWKA", Value(3.0)}}});
    MigrationState st = state();
    refresh_slow_zes(st);
    auto t = read_table("SLOW_ZES.DBF").visible();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(rtrim(t[0].text("NAZWA")), "moja nazwa");
    EXPECT_EQ(t[0]["STAWKA"].number(), 2.25);
    EXPECT_EQ(rtrim(t[1].text("NAZWA")), "druga");
}

TEST_F(ShippedTablesTest, RefreshWithoutAnInstalledTableInstallsTheShippedOne) {
    const Structure s = {{"NUMER", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}};
    table("MODYFIK\\SLOW_ZES.DBF", s, {{{"NUMER", Value(1)}, {"NAZWA", Value("nowa")}}});
    // With no installed table, the shipped one is installed at the state's path under place.
    MigrationState st = state({{"SLOW_ZES", path::kPlace, "SLOW_ZES"}});
    refresh_slow_zes(st);
    EXPECT_EQ(texts(read_table("place\\SLOW_ZES.DBF"), "NAZWA"), std::vector<std::string>{"nowa"});
}

TEST_F(ShippedTablesTest, RefreshOfAnInstalledTableThatDoesNotOpenKeepsIt) {
    const Structure s = {{"NUMER", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}};
    table("SLOW_ZES.DBF", s, {{{"NUMER", Value(1)}, {"NAZWA", Value("moja")}}});
    table("MODYFIK\\SLOW_ZES.DBF", s, {{{"NUMER", Value(1)}, {"NAZWA", Value("nowa")}}});
    const std::string before = bytes("SLOW_ZES.DBF");
    std::string err;
    // A handle held open on the installed table makes the refresh fail. It reports the file and
    // leaves its bytes unchanged.
    auto held = DbfTable::open("SLOW_ZES.DBF", {}, err);   // another program holds it
    ASSERT_TRUE(held) << err;
    MigrationState st = state();
    refresh_slow_zes(st);
    // The handle is released before the bytes are read back.
    held.reset();
    EXPECT_EQ(bytes("SLOW_ZES.DBF"), before);
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_NE(st.problems[0].title().find("SLOW_ZES.DBF"), std::string::npos);
    EXPECT_TRUE(fs().list("MODYFIK\\~Q*.*").empty());
}

// ---------------------------------------------------------------- KEDUDANE

const Structure kKedudane = {{"ID_POLA", 'C', 6, 0}, {"OPIS", 'C', 20, 0},   {"SLOWNIK", 'C', 8, 0},
                             {"KOD_DANEJ", 'C', 6, 0}, {"KOD_SL", 'C', 4, 0}, {"N_BAZY", 'C', 8, 0},
                             {"N_POLA", 'C', 10, 0}};

// One mapping text goes into all five mapping fields, so a single check covers each of them.
Row kedu(const char* id, const char* opis, const char* mapping) {
    return {{"ID_POLA", Value(id)},     {"OPIS", Value(opis)},     {"SLOWNIK", Value(mapping)},
            {"KOD_DANEJ", Value(mapping)}, {"KOD_SL", Value(mapping)}, {"N_BAZY", Value(mapping)},
            {"N_POLA", Value(mapping)}};
}

// For an ID_POLA present in both tables, OPIS comes from the shipped record and the five mapping
// fields from the user's. The shipped-only P2 keeps its shipped mapping, and the user-only P9 is
// not kept.
TEST_F(ShippedTablesTest, KedudaneRefreshCarriesTheUsersMappingsIntoTheShippedFields) {
    table("kadry\\KEDUDANE.DBF", kKedudane, {kedu("P1", "stary opis", "moje"), kedu("P9", "tylko moje", "moje9")});
    table("MODYFIK\\KEDUDANE.DBF", kKedudane, {kedu("P1", "nowy opis", "nowe"), kedu("P2", "nowe pole", "nowe2")});
    const std::string shipped_before = bytes("MODYFIK\\KEDUDANE.DBF");
    MigrationState st = state({{"KEDUDANE", path::kKadry, "KEDUDANE"}});
    POPR_KDANE(st, false);

    auto t = read_table("kadry\\KEDUDANE.DBF").visible();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(rtrim(t[0].text("OPIS")), "nowy opis");
    for (const char* f : {"SLOWNIK", "KOD_DANEJ", "KOD_SL", "N_BAZY", "N_POLA"}) EXPECT_EQ(rtrim(t[0].text(f)), "moje") << f;
    EXPECT_EQ(rtrim(t[1].text("SLOWNIK")), "nowe2");
    EXPECT_EQ(bytes("MODYFIK\\KEDUDANE.DBF"), shipped_before);
    EXPECT_FALSE(exists("MODYFIK\\newkedu.ntx"));

    // The shipped-table phase then leaves it: it is no longer empty.
    set_opis_2(false);
    const std::string refreshed = bytes("kadry\\KEDUDANE.DBF");
    apply_shipped_table(st, 4);
    EXPECT_EQ(bytes("kadry\\KEDUDANE.DBF"), refreshed);
}

// Three calls that must leave things as they were. The first has no installed table, the second
// passes true, and the third comes after the shipped table is removed. None may record an event or
// a problem.
TEST_F(ShippedTablesTest, KedudaneRefreshDoesNothingWhenTheShippedTableRulesOrAnInputIsMissing) {
    table("MODYFIK\\KEDUDANE.DBF", kKedudane, {kedu("P1", "nowy", "nowe")});
    MigrationState st = state();
    POPR_KDANE(st, false);   // nothing installed: the shipped-table phase copies it
    EXPECT_FALSE(exists("KEDUDANE.DBF"));

    table("KEDUDANE.DBF", kKedudane, {kedu("P1", "stary", "moje")});
    const std::string before = bytes("KEDUDANE.DBF");
    POPR_KDANE(st, true);    // the shipped table replaces it whole in the phase
    EXPECT_EQ(bytes("KEDUDANE.DBF"), before);

    fs().remove_file("MODYFIK\\KEDUDANE.DBF");
    POPR_KDANE(st, false);
    EXPECT_EQ(bytes("KEDUDANE.DBF"), before);
    EXPECT_TRUE(st.events.empty());
    EXPECT_TRUE(st.problems.empty());
}

// ---------------------------------------------------------------- KEDUPLAC

TEST_F(ShippedTablesTest, KeduplacKeepsTheFirstRecordOfEachKeyAndFillsBlankKinds) {
    const Structure s = {{"PRZEDS", 'C', 2, 0}, {"ZAKLAD", 'C', 2, 0}, {"KOD_PL", 'C', 3, 0}, {"RODZ_KOD", 'C', 1, 0}};
    auto rec = [](const char* z, const char* kod, const char* rodz) {
        return Row{{"PRZEDS", Value("P1")}, {"ZAKLAD", Value(z)}, {"KOD_PL", Value(kod)}, {"RODZ_KOD", Value(rodz)}};
    };
    // The deleted record does not count as the first of its key, so the visible Z1/K1 after it is
    // the one kept.
    Row already_deleted = rec("Z1", "K1", " ");
    already_deleted.push_back({"*", Value(true)});
    // The key is PRZEDS+ZAKLAD+KOD_PL. Later visible duplicates are marked deleted, and a blank
    // RODZ_KOD in a kept record becomes "0". Deleted records keep their RODZ_KOD, so the
    // duplicate's "5" stays. Z2/K1 is a separate key because ZAKLAD differs.
    table("place\\KEDUPLAC.DBF", s,
          {rec("Z1", "K2", " "), already_deleted, rec("Z1", "K1", " "), rec("Z1", "K1", "5"), rec("Z1", "K1", " "),
           rec("Z2", "K1", "3")});
    MigrationState st = state({{"KEDUPLAC", path::kPlace, "KEDUPLAC"}});
    NAPR_KEDUPLAC(st);

    auto t = read_table("place\\KEDUPLAC.DBF");
    ASSERT_EQ(t.records.size(), 6u);   // not packed
    const std::vector<std::pair<bool, std::string>> want = {
        {false, "0"}, {true, " "}, {false, "0"}, {true, "5"}, {true, " "}, {false, "3"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.records[i].deleted, want[i].first) << "record " << i + 1;
        EXPECT_EQ(t.records[i].text("RODZ_KOD"), want[i].second) << "record " << i + 1;
    }
    EXPECT_FALSE(exists("MODYFIK\\keduplac.ntx"));

    // A second run finds nothing more to do.
    const std::string once = bytes("place\\KEDUPLAC.DBF");
    NAPR_KEDUPLAC(st);
    EXPECT_EQ(bytes("place\\KEDUPLAC.DBF"), once);
}

// ---------------------------------------------------------------- FUNCTION

struct FunctionCase {
    std::vector<const char*> codes;   // FUN_CODE of the installed records
    std::vector<std::string> added;   // FUN_CODE of the records appended, in order
};

class ModFunctionTest : public ShippedTablesTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(ModFunctionTest, AddsTheArchiveSumFunctionsThatAreMissing) {
    const Structure s = {{"FUN_CODE", 'C', 3, 0}, {"FUN_NAME", 'C', 25, 0}, {"FUN_MESS", 'C', 60, 0}, {"FUN_DICT", 'C', 10, 0}};
    std::vector<Row> rows;
    // Installed records set only FUN_CODE and FUN_NAME; the other fields are left empty.
    for (const char* c : GetParam().codes) rows.push_back({{"FUN_CODE", Value(c)}, {"FUN_NAME", Value("uzytkownika")}});
    table("FUNCTION.DBF", s, rows);
    const std::string before = bytes("FUNCTION.DBF");
    MigrationState st = state();
    MOD_FUNCTION(st);

    auto t = read_table("FUNCTION.DBF").records;
    // Installed records stay first and unchanged. Missing codes are appended after them in the
    // order R, S, T, U, skipping any code already present.
    ASSERT_EQ(t.size(), rows.size() + GetParam().added.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rtrim(t[i].text("FUN_NAME")), "uzytkownika");
    for (std::size_t i = 0; i < GetParam().added.size(); ++i) {
        const TableRecord& r = t[rows.size() + i];
        const std::string code = GetParam().added[i];
        EXPECT_EQ(rtrim(r.text("FUN_CODE")), code);
        // " U" has its own name and message. R, S and T are each checked against the same fixed
        // name and message texts.
        if (code == " U") {
            EXPECT_EQ(rtrim(r.text("FUN_NAME")), " biex`a`cy rok + XII");
            EXPECT_EQ(rtrim(r.text("FUN_MESS")), "Suma wartos`ci z archiwum od grudnia ubiegl`ego roku");
        } else {
            EXPECT_EQ(rtrim(r.text("FUN_NAME")), " \xE4 0.0-0.0");
            EXPECT_EQ(rtrim(r.text("FUN_MESS")), "Suma wartos`ci z archiwum za okres:  0.0-0.0");
        }
        EXPECT_EQ(rtrim(r.text("FUN_DICT")), "");
    }
    // When nothing is missing, the file must stay identical in bytes.
    if (GetParam().added.empty()) {
        EXPECT_EQ(bytes("FUNCTION.DBF"), before);
    }
    EXPECT_FALSE(exists("MODYFIK\\function.ntx"));
}

// The cases cover some, all, none and unrelated installed codes; matching is on the exact code.
INSTANTIATE_TEST_SUITE_P(
    Entries, ModFunctionTest,
    ::testing::Values(FunctionCase{{" U"}, {" R", " S", " T"}},
                      FunctionCase{{" R", " S", " T", " U"}, {}},
                      FunctionCase{{}, {" R", " S", " T", " U"}},
                      // " RX" is another function: " R" is still missing.
                      FunctionCase{{" RX", " T", "ABC"}, {" R", " S", " U"}}));

TEST_F(ShippedTablesTest, MissingFunctionTableIsPassedOverSilently) {
    // With neither FUNCTION.DBF nor KEDUPLAC.DBF present, both steps create nothing, report no
    // problem and never wait.
    MigrationState st = state();
    MOD_FUNCTION(st);
    NAPR_KEDUPLAC(st);
    EXPECT_FALSE(exists("FUNCTION.DBF"));
    EXPECT_FALSE(exists("KEDUPLAC.DBF"));
    EXPECT_TRUE(st.problems.empty());
    EXPECT_EQ(waits(), 0u);
}

}  // namespace
}  // namespace qaro::test
