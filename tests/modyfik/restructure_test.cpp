// Restructuring of installed tables into the new version's structure files: the structure test, the
// carrying of records into changed fields, the conversions and new-field defaults, MAIN_2's account
// fields, and the HO enciphering.
#include "modyfik/restructure.h"

#include "migration_fixture.h"
#include "library/cipher.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

// Adds to the migration fixture the raw-byte reads and structure-file writes these tests use to
// prove whether a table was rewritten.
class RestructureTest : public MigrationTest {
protected:
    std::string bytes(const std::string& rel) { return sandbox_.read_host('C', "QARO/" + host_rel(rel)); }
    // Turns a DOS path relative to C:\QARO into the sandbox host's form, for example
    // kadry\MAIN_2.DBF into kadry/MAIN_2.DBF.
    static std::string host_rel(std::string dos) {
        for (auto& c : dos)
            if (c == '\\') c = '/';
        return dos;
    }
    // Writes the structure file for name, which the tests then refer to as MODYFIK\<name>.STM. A
    // failed write fails the test.
    void structure_file(const std::string& name, const Structure& s) {
        auto w = writer();
        w.structure_file(name, s);
        ASSERT_TRUE(w.ok()) << w.error();
    }
    // A migration state whose catalog knows each table's directory.
    static MigrationState catalog_of(std::initializer_list<std::pair<const char*, int>> tables) {
        std::vector<CatalogEntry> entries;
        for (const auto& [name, code] : tables) entries.push_back({name, code, name});
        return state(entries);
    }
};

// ---------------------------------------------------------------- structure test

struct StructureCase {
    const char* name;
    Structure installed;
    Structure wanted;
    // What CZY_STR_OK should answer: true when the installed table already has the wanted
    // structure, so no rebuild is needed.
    bool same;
};

class StructureTestCase : public RestructureTest, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(StructureTestCase, ComparesFieldsByNameTypeWidthAndDecimals) {
    const StructureCase& c = GetParam();
    table("T.DBF", c.installed);
    structure_file("T", c.wanted);
    MigrationState st = state();
    EXPECT_EQ(CZY_STR_OK(st, "T.DBF", "MODYFIK\\T.STM"), c.same);
    // A structure comparison shows nothing and asks nothing.
    EXPECT_EQ(waits(), 0u);
}

const Structure kBase = {{"NR", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}};

// The order of fields does not matter. Width, decimals, type, an added field and a renamed field
// each make the structures differ. Character fields as wide as 800 are compared by their full
// width.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureTestCase,
    ::testing::Values(
        StructureCase{"Identical", kBase, kBase, true},
        StructureCase{"OtherOrder", kBase, {{"DATA", 'D', 8, 0}, {"NR", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}}, true},
        StructureCase{"Wider", kBase, {{"NR", 'C', 6, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}}, false},
        StructureCase{"OtherDecimals", kBase, {{"NR", 'C', 5, 0}, {"KWOTA", 'N', 10, 3}, {"DATA", 'D', 8, 0}}, false},
        StructureCase{"OtherType", kBase, {{"NR", 'N', 5, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}}, false},
        StructureCase{"FieldAdded", kBase, {{"NR", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}, {"X", 'L', 1, 0}}, false},
        StructureCase{"FieldRenamed", kBase, {{"NR", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}, {"DATA_OD", 'D', 8, 0}}, false},
        StructureCase{"WideCharacterField", {{"K", 'C', 800, 0}}, {{"K", 'C', 800, 0}}, true},
        StructureCase{"WideCharacterFieldWidened", {{"K", 'C', 300, 0}}, {{"K", 'C', 800, 0}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestructureTest, StructureTestPassesWhenAFileIsMissingOrCannotBeOpened) {
    table("T.DBF", kBase);
    MigrationState st = state();
    // A missing structure file and a missing table both count as a match, so no rebuild starts,
    // and neither shows anything.
    EXPECT_TRUE(CZY_STR_OK(st, "T.DBF", "MODYFIK\\BRAK.STM"));
    EXPECT_TRUE(CZY_STR_OK(st, "BRAK.DBF", "T.DBF"));
    EXPECT_EQ(waits(), 0u);
    sandbox_.write_host('C', "QARO/MODYFIK/ZLY.STM", "nie struktura");
    // A damaged structure file also counts as a match, but unlike the missing ones it is shown on
    // screen by name.
    EXPECT_TRUE(CZY_STR_OK(st, "T.DBF", "MODYFIK\\ZLY.STM"));
    EXPECT_TRUE(shown("MODYFIK\\ZLY.STM")) << screens();
}

// ---------------------------------------------------------------- rebuild

TEST_F(RestructureTest, ChangedFieldsAreCarriedByNameAndDeletedRecordsDropped) {
    // NAZWA widened, MIASTO narrowed, NR_US a number that became text, ULICA dropped, UWAGI the
    // table's first memo field, KOD added (no default: empty).
    table("kadry\\KODY_NO.DBF",
          {{"NR_US", 'N', 4, 0}, {"NAZWA", 'C', 10, 0}, {"MIASTO", 'C', 12, 0}, {"ULICA", 'C', 20, 0}},
          {{{"NR_US", Value(1008)}, {"NAZWA", Value("Baluty")}, {"MIASTO", Value("Lodz-Polnoc")}, {"ULICA", Value("Polna")}},
           {{"NR_US", Value(1)}, {"NAZWA", Value("skasowany")}, {"*", Value(true)}},
           {{"NR_US", Value(-7)}, {"NAZWA", Value("Zgierz1234")}, {"MIASTO", Value("Zgierz")}}});
    // Record by record: NAZWA is padded to 30. MIASTO is cut from "Lodz-Polnoc" to "Lodz-P". The
    // number 1008 becomes "1008" and -7 becomes "-7  ", left-aligned in four characters. KOD gets
    // three blanks, and ULICA's value is lost. The deleted record is not carried, which leaves two
    // records.
    const Structure wanted = {{"KOD", 'C', 3, 0}, {"NAZWA", 'C', 30, 0}, {"MIASTO", 'C', 6, 0}, {"NR_US", 'C', 4, 0},
                              {"UWAGI", 'M', 10, 0}};
    structure_file("KODY_NO", wanted);
    MigrationState st = catalog_of({{"KODY_NO", path::kKadry}});
    // The structure file's name is given padded with blanks and in lower case, and the step still
    // finds it and the catalog's KODY_NO.
    restructure_table(st, " kody_no.stm ");

    TableContent t = read_table("kadry\\KODY_NO.DBF");
    EXPECT_EQ(t.structure, wanted);
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[0].text("NAZWA"), pad_right("Baluty", 30));
    EXPECT_EQ(t.records[0].text("MIASTO"), "Lodz-P");
    EXPECT_EQ(t.records[0].text("NR_US"), "1008");
    EXPECT_EQ(t.records[0].text("KOD"), "   ");
    EXPECT_EQ(t.records[1].text("NAZWA"), pad_right("Zgierz1234", 30));
    EXPECT_EQ(t.records[1].text("NR_US"), "-7  ");
    // The memo field UWAGI gives the rebuilt table its memo file.
    EXPECT_TRUE(exists("kadry\\KODY_NO.DBT"));
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].table, "kadry\\KODY_NO.DBF");
    EXPECT_EQ(st.events[0].action, TableAction::Rebuilt);

    // A second run finds the structure in place and changes nothing.
    const std::string after = bytes("kadry\\KODY_NO.DBF");
    restructure_table(st, "KODY_NO.STM");
    EXPECT_EQ(bytes("kadry\\KODY_NO.DBF"), after);
    EXPECT_EQ(st.events.size(), 1u);
}

TEST_F(RestructureTest, TablesThatNeedNoRebuildOrCannotHaveOneStayAsTheyWere) {
    MigrationState st = catalog_of({{"KOLOR", path::kSystem}, {"CZAS_PA", path::kKadry}, {"SKARBOWY", path::kSystem},
                                    {"ZAKLAD", path::kSystem}, {"OPIS", path::kSystem}});
    // Only the order of the fields differs.
    table("KOLOR.DBF", {{"NR", 'N', 2, 0}, {"TLO", 'C', 3, 0}}, {{{"NR", Value(1)}, {"TLO", Value("N")}}});
    structure_file("KOLOR", {{"TLO", 'C', 3, 0}, {"NR", 'N', 2, 0}});
    // A structure file without an installed table creates none.
    structure_file("CZAS_PA", {{"NR_PRAC", 'C', 5, 0}});
    // No structure file.
    table("SKARBOWY.DBF", {{"KOD_US", 'C', 4, 0}}, {{{"KOD_US", Value("1008")}}});
    // A damaged structure file: reported, the table kept.
    table("ZAKLAD.DBF", {{"NR", 'C', 2, 0}}, {{{"NR", Value("01")}}});
    sandbox_.write_host('C', "QARO/MODYFIK/ZAKLAD.STM", "zla struktura");
    // A table another program holds: reported, kept.
    table("OPIS.DBF", {{"KOD", 'C', 4, 0}}, {{{"KOD", Value("PL01")}}});
    structure_file("OPIS", {{"KOD", 'C', 6, 0}});
    // The raw bytes of the four installed tables, each compared after the five steps to prove none
    // was rewritten.
    const std::string kolor = bytes("KOLOR.DBF"), skarbowy = bytes("SKARBOWY.DBF"), zaklad = bytes("ZAKLAD.DBF"),
                      opis = bytes("OPIS.DBF");
    {
        std::string err;
        // OPIS stays open in this block through all five steps, so its rebuild (KOD from 4 to 6
        // characters) cannot replace it. The handle closes at the end of the block, before the
        // checks.
        auto held = DbfTable::open("OPIS.DBF", {}, err);
        ASSERT_TRUE(held) << err;
        for (const char* s : {"KOLOR.STM", "CZAS_PA.STM", "SKARBOWY.STM", "ZAKLAD.STM", "OPIS.STM"}) restructure_table(st, s);
    }
    EXPECT_EQ(bytes("KOLOR.DBF"), kolor);
    EXPECT_FALSE(exists("kadry\\CZAS_PA.DBF"));
    EXPECT_EQ(bytes("SKARBOWY.DBF"), skarbowy);
    EXPECT_EQ(bytes("ZAKLAD.DBF"), zaklad);
    EXPECT_EQ(bytes("OPIS.DBF"), opis);
    // Two problems, from ZAKLAD's structure file and from the held OPIS. There is no event, and no
    // temporary ~Q file is left behind.
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(st.problems.size(), 2u);
    EXPECT_TRUE(shown("MODYFIK\\ZAKLAD.STM")) << screens();
    EXPECT_TRUE(shown("OPIS.DBF")) << screens();
    EXPECT_TRUE(fs().list("~Q*.*").empty());
}

// ---------------------------------------------------------------- conversions and defaults

struct ConversionCase {
    const char* name;
    const char* table;      // name without extension
    int code;
    Structure installed;
    Row row;
    Structure wanted;
    const char* field;      // the field checked in the rebuilt record
    Value expected;
};

class ConversionTest : public RestructureTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, ChangedFieldIsConvertedAndNewFieldGetsItsDefault) {
    const ConversionCase& c = GetParam();
    // The file goes in the directory of the case's code, the same directory the catalog entry
    // gives, so restructure_table finds it.
    const std::string file = sample::directory_of(c.code) + c.table + ".DBF";
    table(file, c.installed, {c.row});
    structure_file(c.table, c.wanted);
    MigrationState st = catalog_of({{c.table, c.code}});
    restructure_table(st, std::string(c.table) + ".STM");
    TableContent t = read_table(file);
    EXPECT_EQ(t.structure, c.wanted);
    ASSERT_EQ(t.records.size(), 1u);
    EXPECT_EQ(t.records[0][c.field], c.expected);
    // No conversion or default asks or shows anything.
    EXPECT_EQ(waits(), 0u) << screens();
}

// The account is split over KONTO2 to KONTO5, and the same again with _2. The rebuild joins the
// parts into one 48-character KONTO2 and one KONTO2_2.
const Structure kSplitAccounts = {{"NR_PRAC", 'C', 5, 0},  {"KONTO2", 'C', 8, 0},   {"KONTO3", 'C', 8, 0},
                                  {"KONTO4", 'C', 8, 0},   {"KONTO5", 'C', 16, 0},  {"KONTO2_2", 'C', 8, 0},
                                  {"KONTO3_2", 'C', 8, 0}, {"KONTO4_2", 'C', 8, 0}, {"KONTO5_2", 'C', 16, 0}};
const Structure kJoinedAccounts = {{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 48, 0}, {"KONTO2_2", 'C', 48, 0}};
// Traced: "201", "", " 05 " and "12" are trimmed, the empty part is left out, and the rest are
// joined by '-' into "201-05-12". The _2 parts are all empty or absent, which gives 48 blanks.
const Row kAccounts = {{"KONTO2", Value("201")}, {"KONTO3", Value("")},     {"KONTO4", Value(" 05 ")},
                       {"KONTO5", Value("12")},  {"KONTO2_2", Value("")},   {"KONTO3_2", Value("")}};
// An account already held in one field, with no split parts to join, is carried as it is.
const Structure kWideAccounts = {{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 26, 0}};
const Structure kTransKd = {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}};
// NR_WZ is widened from two to three characters. The cases show the number right-aligned in the
// new width, whether it was left-aligned ("1"), right-aligned (" 2") or full ("12").
const Structure kPattern2 = {{"NR_WZ", 'C', 2, 0}, {"NAZWA", 'C', 10, 0}};
const Structure kPattern3 = {{"NR_WZ", 'C', 3, 0}, {"NAZWA", 'C', 10, 0}};

// TLX is carried into the renamed TELEX. A new CZY_NIESUM starts true, but an existing one keeps
// its value. A new NR_KL takes KOD's first character. A new EDYCJA starts true in DOKUMENT but
// false in KSIEGA, so the default belongs to the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    ::testing::Values(
        ConversionCase{"AccountPartsJoined", "MAIN_2", path::kKadry, kSplitAccounts, kAccounts, kJoinedAccounts, "KONTO2",
                       Value(pad_right("201-05-12", 48))},
        ConversionCase{"EmptyAccountPartsGiveAnEmptyAccount", "MAIN_2", path::kKadry, kSplitAccounts, kAccounts,
                       kJoinedAccounts, "KONTO2_2", Value(std::string(48, ' '))},
        ConversionCase{"AccountWithoutSplitFieldsKept", "MAIN_2", path::kKadry, kWideAccounts,
                       {{"KONTO2", Value("12-1020-3040")}}, kJoinedAccounts, "KONTO2", Value(pad_right("12-1020-3040", 48))},
        ConversionCase{"LeftAlignedPatternNumber", "WZORCE", path::kPlace, kPattern2, {{"NR_WZ", Value("1")}}, kPattern3,
                       "NR_WZ", Value("  1")},
        ConversionCase{"RightAlignedPatternNumber", "WZORCE", path::kPlace, kPattern2, {{"NR_WZ", Value(" 2")}}, kPattern3,
                       "NR_WZ", Value("  2")},
        ConversionCase{"TwoDigitPatternNumberOfHours", "WZ_GODZ", path::kPlace, kPattern2, {{"NR_WZ", Value("12")}},
                       kPattern3, "NR_WZ", Value(" 12")},
        ConversionCase{"TelexFromTlx", "KONTRAHE", path::kBank, {{"NR", 'C', 6, 0}, {"TLX", 'C', 15, 0}},
                       {{"TLX", Value("884411 ZBOZ")}}, {{"NR", 'C', 6, 0}, {"TELEX", 'C', 20, 0}}, "TELEX",
                       Value(pad_right("884411 ZBOZ", 20))},
        ConversionCase{"NewSumFlagIsTrue", "TRANS_KD", path::kBank, kTransKd, {{"KOD", Value("PRZL")}},
                       {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}, {"CZY_NIESUM", 'L', 1, 0}}, "CZY_NIESUM", Value(true)},
        ConversionCase{"ExistingSumFlagKept", "TRANS_KD", path::kBank, {{"KOD", 'C', 4, 0}, {"CZY_NIESUM", 'L', 1, 0}},
                       {{"KOD", Value("PRZL")}, {"CZY_NIESUM", Value(false)}},
                       {{"KOD", 'C', 6, 0}, {"CZY_NIESUM", 'L', 1, 0}}, "CZY_NIESUM", Value(false)},
        ConversionCase{"ColumnFromTheComponentCode", "DANEPLAC", path::kPlace, {{"KOD", 'C', 3, 0}}, {{"KOD", Value("B12")}},
                       {{"KOD", 'C', 3, 0}, {"NR_KL", 'C', 1, 0}}, "NR_KL", Value("B")},
        ConversionCase{"DocumentsEditable", "DOKUMENT", path::kKadry, {{"NAZWA", 'C', 8, 0}}, {{"NAZWA", Value("umowa")}},
                       {{"NAZWA", 'C', 8, 0}, {"EDYCJA", 'L', 1, 0}}, "EDYCJA", Value(true)},
        ConversionCase{"NoDefaultForAnotherTable", "KSIEGA", path::kOper, {{"KOD", 'C', 4, 0}}, {{"KOD", Value("K1")}},
                       {{"KOD", 'C', 4, 0}, {"EDYCJA", 'L', 1, 0}}, "EDYCJA", Value(false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestructureTest, ContractListGetsTheEmployeeNumberOfItsList) {
    const Structure list = {{"KOD_LISTY", 'C', 6, 0}, {"NR_PRAC", 'C', 5, 0}};
    table("umzlec\\UZ_NAG.DBF", {{"KOD_LISTY", 'C', 6, 0}, {"OPIS", 'C', 10, 0}},
          {{{"KOD_LISTY", Value("A001")}}, {{"KOD_LISTY", Value("A002")}}, {{"KOD_LISTY", Value("C001")}}});
    // UZ_NAG's new NR_PRAC comes from the UZ65 record with the same KOD_LISTY. UZ65 lists A002
    // before A001, so the match is by key, not by position. C001, absent from UZ65, gets five
    // blanks.
    table("umzlec\\UZ65.DBF", list, {{{"KOD_LISTY", Value("A002")}, {"NR_PRAC", Value("   15")}},
                                     {{"KOD_LISTY", Value("A001")}, {"NR_PRAC", Value("   12")}}});
    structure_file("UZ_NAG", {{"KOD_LISTY", 'C', 6, 0}, {"OPIS", 'C', 10, 0}, {"NR_PRAC", 'C', 5, 0}});
    MigrationState st = catalog_of({{"UZ_NAG", path::kUmzlec}, {"UZ65", path::kUmzlec}});
    restructure_table(st, "UZ_NAG.STM");
    std::vector<std::string> numbers;
    for (const auto& r : read_table("umzlec\\UZ_NAG.DBF").records) numbers.push_back(r.text("NR_PRAC"));
    EXPECT_EQ(numbers, (std::vector<std::string>{"   12", "   15", "     "}));
    EXPECT_EQ(waits(), 0u) << screens();
}

// TWORZ_KONTO trims each part, leaves out empty ones and joins the rest with '-'. Four empty parts
// give "", and a lone fourth part is returned by itself.
TEST(AccountNumber, PartsAreTrimmedAndEmptyOnesLeftOut) {
    EXPECT_EQ(TWORZ_KONTO("201", "", "05", "12"), "201-05-12");
    EXPECT_EQ(TWORZ_KONTO("", "", "", ""), "");
    EXPECT_EQ(TWORZ_KONTO("    ", " 10 ", "", "20  "), "10-20");
    EXPECT_EQ(TWORZ_KONTO("", "", "", "7"), "7");
}

// ---------------------------------------------------------------- MAIN_2 account widening

TEST_F(RestructureTest, AccountFieldsOfMain2AreWidenedInPlaceAndPowiatAppended) {
    table("kadry\\MAIN_2.DBF",
          {{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 26, 0}, {"BANK", 'C', 10, 0}, {"KONTO2_2", 'C', 30, 0}},
          {{{"NR_PRAC", Value("    1")}, {"KONTO2", Value("12 1020 3040 0000 1111 22")}, {"BANK", Value("PKO")}},
           {{"NR_PRAC", Value("    2")}, {"*", Value(true)}}});
    MigrationState st = catalog_of({{"MAIN_2", path::kKadry}});
    // The account fields grow to 48 characters where they stand, BANK keeps its place, and POWIAT
    // (23 wide) is added last. The deleted record is not carried.
    widen_main2_accounts(st);
    TableContent t = read_table("kadry\\MAIN_2.DBF");
    // KONTO2_3 is not added; POWIAT is, at the end.
    EXPECT_EQ(t.structure, (Structure{{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 48, 0}, {"BANK", 'C', 10, 0},
                                      {"KONTO2_2", 'C', 48, 0}, {"POWIAT", 'C', 23, 0}}));
    ASSERT_EQ(t.records.size(), 1u);
    EXPECT_EQ(rtrim(t.records[0].text("KONTO2")), "12 1020 3040 0000 1111 22");
    EXPECT_EQ(rtrim(t.records[0].text("BANK")), "PKO");
    ASSERT_EQ(st.events.size(), 1u);

    // Now every field has its width: nothing to do.
    const std::string after = bytes("kadry\\MAIN_2.DBF");
    widen_main2_accounts(st);
    EXPECT_EQ(bytes("kadry\\MAIN_2.DBF"), after);
    EXPECT_EQ(st.events.size(), 1u);
}

TEST_F(RestructureTest, AccountFieldWiderThanWantedIsNeverCut) {
    const std::string account(56, '7');
    table("kadry\\MAIN_2.DBF", {{"KONTO2", 'C', 60, 0}, {"POWIAT", 'C', 20, 0}},
          {{{"KONTO2", Value(account)}, {"POWIAT", Value("lodzki wschodni")}}});
    MigrationState st = catalog_of({{"MAIN_2", path::kKadry}});
    // A 60-wide KONTO2 holding 56 characters keeps both its width and its text. The existing
    // 20-wide POWIAT is widened to 23 and keeps its value.
    widen_main2_accounts(st);
    TableContent t = read_table("kadry\\MAIN_2.DBF");
    EXPECT_EQ(t.structure, (Structure{{"KONTO2", 'C', 60, 0}, {"POWIAT", 'C', 23, 0}}));
    EXPECT_EQ(rtrim(t.records[0].text("KONTO2")), account);
    EXPECT_EQ(rtrim(t.records[0].text("POWIAT")), "lodzki wschodni");
}

TEST_F(RestructureTest, MissingMain2IsPassedOverSilently) {
    MigrationState st = catalog_of({{"MAIN_2", path::kKadry}});
    // Without MAIN_2 the step asks nothing, records no event and creates no table.
    widen_main2_accounts(st);
    EXPECT_EQ(waits(), 0u);
    EXPECT_TRUE(st.events.empty());
    EXPECT_FALSE(exists("kadry\\MAIN_2.DBF"));
}

// ---------------------------------------------------------------- HO

const Structure kHo = {{"NR_PRAC", 'C', 5, 0}, {"DODATEK", 'C', 12, 0}, {"PALETA", 'C', 8, 0}};

TEST_F(RestructureTest, HoRecordsWithAnEmptyAdditionAreEncipheredOnce) {
    // An addition enciphered before the run. The record holding it must come out unchanged.
    const std::string coded = ZASZYFR(pad_right("250.00", 12));
    table("place\\HO.DBF", kHo,
          {{{"NR_PRAC", Value("    1")}, {"PALETA", Value("A1")}},
           {{"NR_PRAC", Value("    2")}, {"DODATEK", Value(coded)}, {"PALETA", Value("B2")}},
           {{"NR_PRAC", Value("    3")}}});
    MigrationState st = catalog_of({{"HO", path::kPlace}});
    // Traced: record 1 has an empty DODATEK, so both its DODATEK and its PALETA are enciphered,
    // and SZYFR turns them back into the padded plain values. Record 2 already holds an enciphered
    // DODATEK and keeps both fields. Record 3 gets enciphered blanks in both.
    encipher_ho(st);
    TableContent t = read_table("place\\HO.DBF");
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[0].text("DODATEK"), ZASZYFR(std::string(12, ' ')));
    EXPECT_EQ(SZYFR(t.records[0].text("PALETA")), pad_right("A1", 8));
    EXPECT_EQ(t.records[1].text("DODATEK"), coded);            // converted before: left alone,
    EXPECT_EQ(t.records[1].text("PALETA"), pad_right("B2", 8));   // its PALETA too
    EXPECT_EQ(SZYFR(t.records[2].text("DODATEK")), std::string(12, ' '));
    EXPECT_EQ(SZYFR(t.records[2].text("PALETA")), std::string(8, ' '));
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].action, TableAction::Changed);

    const std::string after = bytes("place\\HO.DBF");
    // The first record's DODATEK is no longer empty, so a second call finds nothing to encipher.
    encipher_ho(st);
    EXPECT_EQ(bytes("place\\HO.DBF"), after);
    EXPECT_EQ(st.events.size(), 1u);
}

TEST_F(RestructureTest, HoIsLeftAloneUnlessItsFirstAdditionIsEmpty) {
    MigrationState st = catalog_of({{"HO", path::kPlace}});
    // The first record was converted: a later empty one is not.
    table("place\\HO.DBF", kHo,
          {{{"NR_PRAC", Value("    1")}, {"DODATEK", Value(ZASZYFR("1"))}}, {{"NR_PRAC", Value("    2")}}});
    std::string before = bytes("place\\HO.DBF");
    encipher_ho(st);
    EXPECT_EQ(bytes("place\\HO.DBF"), before);
    // DODATEK that is not a character field.
    table("place\\HO.DBF", {{"DODATEK", 'N', 8, 2}, {"PALETA", 'C', 8, 0}}, {{{"PALETA", Value("A1")}}});
    before = bytes("place\\HO.DBF");
    // A numeric DODATEK leaves the table alone, even though PALETA holds plain text.
    encipher_ho(st);
    EXPECT_EQ(bytes("place\\HO.DBF"), before);
    // Neither table counts as changed, and nothing is shown.
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(waits(), 0u);
}

}  // namespace
}  // namespace qaro::test
