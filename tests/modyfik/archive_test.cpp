// The payroll archive: the retention question and the widening of WARTOSCI, the added NR_LIST,
// NR_BIEZ and NR_KL, and the archive algorithms.
#include "migration_fixture.h"
#include "modyfik/archive_tables.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

// Backslash-separated path relative to the QARO root. Tables are created and read by this path,
// and bytes() turns it into a host path before reading raw bytes.
const char* const kArchive = "FIRMA.ARC\\ARCHIW.DBF";

// Builds archive tables in the sandbox and reads files back as raw bytes, so a step's result can
// be compared byte for byte with the file before it ran.
class ArchiveTest : public MigrationTest {
protected:
    // Each call builds a fresh state naming ARCHIW and ARCH_ALG under path::kArchive. A step
    // therefore never sees events or questions left by an earlier run in the same test.
    static MigrationState archive_state() {
        return state({{"ARCHIW", path::kArchive, "ARCHIW"}, {"ARCH_ALG", path::kArchive, "ARCH_ALG"}});
    }
    // rel is taken by value so that its backslashes can be rewritten in the copy. For example,
    // "FIRMA.ARC\\ARCHIW.DBF" is read from drive C as QARO/FIRMA.ARC/ARCHIW.DBF.
    std::string bytes(std::string rel) {
        for (auto& c : rel)
            if (c == '\\') c = '/';
        return sandbox_.read_host('C', "QARO/" + rel);
    }
    // Months of values as the suite packs them: four bytes each, zero bytes among them.
    static std::string months(int n, char seed) {
        std::string v;
        // Month m is the four bytes seed+m, zero, 0x01, 0xFF. So months(2, 'a') is "a\0\x01\xFF"
        // followed by "b\0\x01\xFF", eight bytes that show whether zero bytes survive a copy.
        for (int m = 0; m < n; ++m) v += std::string{static_cast<char>(seed + m), '\0', '\x01', '\xFF'};
        return v;
    }
    // An archive with WARTOSCI `width` wide: two records and one marked deleted.
    void archive(int width, Structure extra = {}) {
        // WARTOSCI is always at index 3, which is why results are checked through structure[3].
        // Fields passed in extra go after SUMA, starting at index 5.
        Structure s = {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}, {"MIES_BIEZ", 'C', 2, 0},
                       {"WARTOSCI", 'C', width, 0}, {"SUMA", 'N', 10, 2}};
        s.insert(s.end(), extra.begin(), extra.end());
        // The record "   13" is deleted, so after a rewrite records[1] is "   15", seeded '0'.
        // WARTOSCI gets width/4 months: 100 gives 25 months, exactly 100 bytes. MIES_BIEZ is never
        // set.
        table(kArchive, s,
              {{{"NR_PRAC", Value("   12")}, {"SK_PLAC", Value("01")}, {"WARTOSCI", Value(months(width / 4, 'a'))},
                {"SUMA", Value(125.5)}},
               {{"NR_PRAC", Value("   13")}, {"SK_PLAC", Value("!x")}, {"WARTOSCI", Value(months(width / 4, 'A'))},
                {"*", Value(true)}},
               {{"NR_PRAC", Value("   15")}, {"SK_PLAC", Value("")}, {"WARTOSCI", Value(months(width / 4, '0'))},
                {"SUMA", Value(7.0)}}});
    }
    // Reduces each field to "NAME width", such as "WARTOSCI 144". Structures are then compared by
    // order and width only, not by type or decimals.
    static std::vector<std::string> names(const Structure& s) {
        std::vector<std::string> out;
        for (const auto& f : s) out.push_back(f.name + " " + std::to_string(f.width));
        return out;
    }
};

// ---------------------------------------------------------------- retention

struct RetentionCase {
    const char* name;
    int width;
    // Keys are fed in order to the retention prompt. An empty list means no prompt is expected.
    std::vector<int> keys;
    // Asked means exactly one recorded question and at least one wait for a key.
    bool asked;
    std::vector<const char*> offered;   // option texts shown
    int new_width;                      // 0: the archive stays as it was, byte for byte
};

// Runs one retention test for each RetentionCase listed under Periods.
class RetentionTest : public ArchiveTest, public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(RetentionTest, OffersTheLongerPeriodsAndWidensWithZeroBytes) {
    const RetentionCase& c = GetParam();
    archive(c.width);
    const std::string before = bytes(kArchive);
    keys(c.keys);
    MigrationState st = archive_state();
    MOD_ARCHIW(st);

    // When nothing is asked, no question is recorded and no screen waits.
    EXPECT_EQ(st.questions.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(waits() > 0, c.asked);
    if (c.asked) {
        EXPECT_TRUE(shown("Czas przechowywania danych:")) << screens();
        // The shown month count is width/4: 144 shows 36 and 100 shows 25.
        EXPECT_TRUE(shown("w archiwum przez okres " + std::to_string(c.width / 4) + " miesięcy.")) << screens();
        EXPECT_TRUE(shown("Czas ten można wydłużyć do max. 10 lat.")) << screens();
        // Each of the three periods is checked both ways, present or absent. For width 240, only
        // "10 lat" may appear.
        for (const char* o : {"3 lata", "5 lat", "10 lat"}) {
            const bool offered = std::find_if(c.offered.begin(), c.offered.end(),
                                              [&](const char* x) { return std::string(x) == o; }) != c.offered.end();
            EXPECT_EQ(shown(o), offered) << o;
        }
        EXPECT_TRUE(shown("Bez zmian"));
    }
    EXPECT_TRUE(st.problems.empty());
    // With no widening, the file must be identical byte for byte and no event is recorded.
    if (c.new_width == 0) {
        EXPECT_EQ(bytes(kArchive), before);
        EXPECT_TRUE(st.events.empty());
        return;
    }
    auto t = read_table(kArchive);
    // WARTOSCI keeps its place at index 3; only its width changes.
    EXPECT_EQ(t.structure[3], (FieldDef{"WARTOSCI", 'C', c.new_width, 0}));
    ASSERT_EQ(t.records.size(), 2u);   // the deleted record is not carried
    // The old months are kept and the new width is filled with zero bytes. Going from 144 to 240
    // appends 96 zero bytes.
    const std::string zeros(static_cast<std::size_t>(c.new_width - c.width), '\0');
    EXPECT_EQ(t.records[0].text("WARTOSCI"), months(c.width / 4, 'a') + zeros);
    EXPECT_EQ(t.records[1].text("WARTOSCI"), months(c.width / 4, '0') + zeros);
    EXPECT_EQ(t.records[0].text("NR_PRAC"), "   12");
    EXPECT_EQ(t.records[1]["SUMA"].number(), 7.0);
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].step, "MOD_ARCHIW");
    // No ARCHIW.NEW work table may remain in MODYFIK after the archive is rewritten.
    EXPECT_FALSE(exists("MODYFIK\\ARCHIW.NEW"));
}

// 144, 240 and 480 bytes hold 36, 60 and 120 months. Enter takes the first offered period, Down
// then Enter the second, and End then Enter the last entry, which leaves the width alone. Esc also
// leaves it. From 480 up nothing is asked.
INSTANTIATE_TEST_SUITE_P(
    Periods, RetentionTest,
    ::testing::Values(
        RetentionCase{"three years, Esc", 144, {key::kEsc}, true, {"5 lat", "10 lat"}, 0},
        RetentionCase{"three years, the offered five", 144, {key::kEnter}, true, {"5 lat", "10 lat"}, 240},
        RetentionCase{"three years to ten", 144, {key::kDown, key::kEnter}, true, {"5 lat", "10 lat"}, 480},
        RetentionCase{"five years to ten", 240, {key::kEnter}, true, {"10 lat"}, 480},
        RetentionCase{"short archive, no change chosen", 100, {key::kEnd, key::kEnter}, true, {"3 lata", "5 lat", "10 lat"}, 0},
        RetentionCase{"short archive to three years", 100, {key::kEnter}, true, {"3 lata", "5 lat", "10 lat"}, 144},
        RetentionCase{"ten years: nothing asked", 480, {}, false, {}, 0},
        RetentionCase{"wider than ten years", 600, {}, false, {}, 0}),
    [](const auto& info) {
        std::string n;
        // Each character that is not a letter or digit becomes '_', so "three years, Esc" becomes
        // "three_years__Esc", a name gtest accepts.
        for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// MOD_ARCHIW widens only WARTOSCI. An NR_LIST already present, here at index 5 after SUMA, keeps
// its 72 bytes although WARTOSCI becomes 480.
TEST_F(ArchiveTest, RetentionChangeKeepsAnExistingListNumberWidth) {
    archive(144, {{"NR_LIST", 'C', 72, 0}});
    keys({key::kDown, key::kEnter});
    MigrationState st = archive_state();
    MOD_ARCHIW(st);
    auto t = read_table(kArchive);
    EXPECT_EQ(t.structure[3].width, 480);
    EXPECT_EQ(t.structure[5], (FieldDef{"NR_LIST", 'C', 72, 0}));
}

// These are the four ways the archive can be unusable before MOD_ARCHIW runs.
enum class Broken { Missing, Damaged, WithoutValues, ValuesNotText };

struct ArchiveProblemCase {
    const char* name;
    Broken broken;
    const char* message;   // "" for none
};

// The cases share one test body, so each case rebuilds the fixture for a fresh sandbox.
TEST_F(ArchiveTest, ArchiveThatCannotBeWidenedIsReportedAndKept) {
    const std::vector<ArchiveProblemCase> cases = {
        {"missing", Broken::Missing, ""},
        {"damaged", Broken::Damaged, "Wystąpił problem podczas otwierania bazy ARCHIW !"},
        {"without WARTOSCI", Broken::WithoutValues, "Podczas modyfikacji bazy danych archiwalnych wystąpił błąd !"},
        {"WARTOSCI not a text", Broken::ValuesNotText, "Podczas modyfikacji bazy danych archiwalnych wystąpił błąd !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Each case starts with no archive; only the chosen breakage creates one.
        if (exists(kArchive)) fs().remove_file(kArchive);
        switch (c.broken) {
        case Broken::Missing: break;
        // Writes text that is not a table straight to the host file, bypassing table().
        case Broken::Damaged: sandbox_.write_host('C', "QARO/FIRMA.ARC/ARCHIW.DBF", "to nie jest baza"); break;
        case Broken::WithoutValues:
            // The field is named WARTOSC, without the final I, so the archive has no WARTOSCI
            // field.
            table(kArchive, {{"NR_PRAC", 'C', 5, 0}, {"WARTOSC", 'C', 144, 0}}, {{{"NR_PRAC", Value("1")}}});
            break;
        case Broken::ValuesNotText: table(kArchive, {{"WARTOSCI", 'N', 10, 0}}, {{{"WARTOSCI", Value(3)}}}); break;
        }
        // A missing archive is recorded as empty, so the later comparisons need no special case.
        const std::string before = exists(kArchive) ? bytes(kArchive) : "";
        MigrationState st = archive_state();
        MOD_ARCHIW(st);
        EXPECT_TRUE(st.questions.empty());
        EXPECT_TRUE(st.events.empty());
        // A case with a message must show it, record one problem and leave the file untouched. A
        // missing archive must produce no wait and must not be created.
        if (*c.message) {
            EXPECT_TRUE(shown(c.message)) << screens();
            EXPECT_EQ(st.problems.size(), 1u);
            EXPECT_EQ(bytes(kArchive), before);
        } else {
            EXPECT_EQ(waits(), 0u);
            EXPECT_FALSE(exists(kArchive));
        }
        // Adding the list numbers is silent about an archive it cannot open.
        if (c.broken == Broken::Damaged) {
            const std::size_t shown_before = waits();
            UZUP_ARCHIW(st);
            EXPECT_EQ(waits(), shown_before);
            EXPECT_EQ(bytes(kArchive), before);
        }
    }
}

// ---------------------------------------------------------------- NR_LIST and NR_BIEZ

struct CompletionCase {
    const char* name;
    Structure extra;                        // fields beside NR_PRAC, SK_PLAC, WARTOSCI 144
    bool with_mies_biez;
    // The expected field layout in order, given as names() produces it.
    std::vector<std::string> structure;     // the result, "NAME width"
};

// NR_BIEZ goes right after MIES_BIEZ, or at the end when MIES_BIEZ is absent. A missing NR_LIST
// goes right after WARTOSCI at half its width, 144/2 = 72. An existing NR_LIST keeps its place and
// is widened to 72 if narrower.
TEST_F(ArchiveTest, ListAndCurrentNumbersAddedWhereTheyAreMissing) {
    const std::vector<CompletionCase> cases = {
        {"both missing", {}, true,
         {"NR_PRAC 5", "SK_PLAC 2", "MIES_BIEZ 2", "NR_BIEZ 2", "WARTOSCI 144", "NR_LIST 72", "SUMA 10"}},
        {"no MIES_BIEZ: NR_BIEZ at the end", {}, false,
         {"NR_PRAC 5", "SK_PLAC 2", "WARTOSCI 144", "NR_LIST 72", "SUMA 10", "NR_BIEZ 2"}},
        {"NR_LIST present, narrower: widened to half of WARTOSCI in its place", {{"NR_LIST", 'C', 10, 0}}, true,
         {"NR_PRAC 5", "SK_PLAC 2", "MIES_BIEZ 2", "NR_BIEZ 2", "WARTOSCI 144", "SUMA 10", "NR_LIST 72"}},
        {"NR_LIST present, as wide: kept", {{"NR_LIST", 'C', 72, 0}}, true,
         {"NR_PRAC 5", "SK_PLAC 2", "MIES_BIEZ 2", "NR_BIEZ 2", "WARTOSCI 144", "SUMA 10", "NR_LIST 72"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field order built here is NR_PRAC, SK_PLAC, optional MIES_BIEZ, WARTOSCI, SUMA, then
        // the extras.
        Structure s = {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}};
        if (c.with_mies_biez) s.push_back({"MIES_BIEZ", 'C', 2, 0});
        s.push_back({"WARTOSCI", 'C', 144, 0});
        s.push_back({"SUMA", 'N', 10, 2});
        s.insert(s.end(), c.extra.begin(), c.extra.end());
        // An existing NR_LIST holds list numbers: they stay, zero bytes after them.
        const std::string lists = c.extra.empty() ? "" : std::string(static_cast<std::size_t>(c.extra[0].width), 'L');
        Row row = {{"NR_PRAC", Value("   12")}, {"WARTOSCI", Value(months(36, 'a'))}};
        if (!c.extra.empty()) row.push_back({"NR_LIST", Value(lists)});
        // Only the undeleted record "   12" is expected back.
        table(kArchive, s, {row, {{"NR_PRAC", Value("   13")}, {"*", Value(true)}}});
        MigrationState st = archive_state();
        UZUP_ARCHIW(st);
        auto t = read_table(kArchive);
        EXPECT_EQ(names(t.structure), c.structure);
        ASSERT_EQ(t.records.size(), 1u);
        // The added NR_BIEZ holds two zero bytes, not blanks.
        EXPECT_EQ(t.records[0].text("NR_BIEZ"), std::string(2, '\0'));
        EXPECT_EQ(t.records[0].text("WARTOSCI"), months(36, 'a'));
        // A 10-wide NR_LIST comes back as 10 'L' bytes followed by 62 zero bytes. An added one is
        // 72 zero bytes.
        EXPECT_EQ(t.records[0].text("NR_LIST"), lists + std::string(72 - lists.size(), '\0'));
        EXPECT_EQ(waits(), 0u);

        // Once added, nothing is left to add.
        const std::string once = bytes(kArchive);
        // A second run on the completed archive must change no byte and record no event.
        MigrationState again = archive_state();
        UZUP_ARCHIW(again);
        EXPECT_EQ(bytes(kArchive), once);
        EXPECT_TRUE(again.events.empty());
    }
}

// ---------------------------------------------------------------- NR_KL

TEST_F(ArchiveTest, ClassCodeIsTheFirstCharacterOfTheComponent) {
    // Each class equals the first character's code minus 32: '!' is 33, giving 1; '0' is 48,
    // giving 16; 'A' is 65, giving 33. Blank, empty and null values give 0.
    const std::vector<std::pair<Value, int>> classes = {
        {Value("!x"), 1}, {Value("01"), 16}, {Value("A1"), 33}, {Value("  "), 0}, {Value(""), 0}, {Value(), 0}};
    for (const auto& [code, klasa] : classes) EXPECT_EQ(KLASA_SP(code), klasa) << code.text();

    // This archive has neither MIES_BIEZ nor SUMA, so only NR_KL can be added.
    table(kArchive, {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}, {"WARTOSCI", 'C', 8, 0}},
          {{{"NR_PRAC", Value("   12")}, {"SK_PLAC", Value("!x")}, {"WARTOSCI", Value(months(2, 'a'))}},
           {{"NR_PRAC", Value("   13")}, {"SK_PLAC", Value("01")}},
           {{"NR_PRAC", Value("   14")}, {"SK_PLAC", Value("")}}});
    MigrationState st = archive_state();
    MOD_STRARCHIW(st);
    auto t = read_table(kArchive);
    // NR_KL is inserted one byte wide right after NR_PRAC.
    EXPECT_EQ(names(t.structure), (std::vector<std::string>{"NR_PRAC 5", "NR_KL 1", "SK_PLAC 2", "WARTOSCI 8"}));
    std::vector<std::string> codes;
    for (const auto& r : t.records) codes.push_back(r.text("NR_KL"));
    // Class 1 is "!" (code 33), component 01 has class 16 ("0"), no component class 0 (a blank).
    EXPECT_EQ(codes, (std::vector<std::string>{"!", "0", " "}));
    EXPECT_EQ(t.records[0].text("WARTOSCI"), months(2, 'a'));

    const std::string once = bytes(kArchive);
    // Once NR_KL exists, MOD_STRARCHIW writes nothing and records no event.
    MigrationState again = archive_state();
    MOD_STRARCHIW(again);
    EXPECT_EQ(bytes(kArchive), once);
    EXPECT_TRUE(again.events.empty());
}

// The widening from 240 to 480 runs first, so UZUP_ARCHIW sizes NR_LIST at 240, half of the new
// WARTOSCI, rather than 120.
TEST_F(ArchiveTest, StepsInTheDriverOrderSizeTheListNumberFromTheNewPeriod) {
    archive(240);
    keys({key::kEnter});   // 10 years
    MigrationState st = archive_state();
    MOD_ARCHIW(st);
    UZUP_ARCHIW(st);
    MOD_STRARCHIW(st);
    auto t = read_table(kArchive);
    // The expected layout shows where the three steps put their fields relative to one another.
    EXPECT_EQ(names(t.structure), (std::vector<std::string>{"NR_PRAC 5", "NR_KL 1", "SK_PLAC 2", "MIES_BIEZ 2", "NR_BIEZ 2",
                                                            "WARTOSCI 480", "NR_LIST 240", "SUMA 10"}));
    ASSERT_EQ(t.records.size(), 2u);
    // The 60 old months are followed by 240 zero bytes, which fill the 480 bytes.
    EXPECT_EQ(t.records[0].text("WARTOSCI"), months(60, 'a') + std::string(240, '\0'));
    // SK_PLAC "01" has class 16, so NR_KL holds "0".
    EXPECT_EQ(t.records[0].text("NR_KL"), "0");
    EXPECT_EQ(t.records[0]["SUMA"].number(), 125.5);
    // Each of the three steps records one event, in call order.
    ASSERT_EQ(st.events.size(), 3u);
    EXPECT_EQ(st.events[1].step, "UZUP_ARCHIW");
    EXPECT_EQ(st.events[2].step, "MOD_STRARCHIW");
    EXPECT_TRUE(st.problems.empty());
}

// archive_phase must leave the same bytes and ask the same questions as MOD_ARCHIW, UZUP_ARCHIW
// and MOD_STRARCHIW run one after another.
TEST_F(ArchiveTest, OnePassGivesWhatTheThreeStepsGiveOneAfterTheOther) {
    struct Case {
        const char* name;
        int width;
        std::vector<int> keys;
        Structure extra;
    };
    const std::vector<Case> cases = {
        {"10 years and both additions", 144, {key::kDown, key::kEnter}, {}},
        {"period unchanged", 144, {key::kEsc}, {}},
        {"NR_LIST already there", 240, {key::kEnter}, {{"NR_LIST", 'C', 10, 0}}},
        {"nothing to do", 480, {}, {{"NR_LIST", 'C', 240, 0}, {"NR_BIEZ", 'C', 2, 0}, {"NR_KL", 'C', 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same starting archive is built again before the three-step run, so both runs begin
        // from the same bytes.
        archive(c.width, c.extra);
        keys(c.keys);
        MigrationState one = archive_state();
        archive_phase(one);
        const std::string in_one_pass = bytes(kArchive);

        archive(c.width, c.extra);
        keys(c.keys);
        MigrationState three = archive_state();
        MOD_ARCHIW(three);
        UZUP_ARCHIW(three);
        MOD_STRARCHIW(three);
        EXPECT_EQ(bytes(kArchive), in_one_pass);
        EXPECT_EQ(one.questions, three.questions);
        EXPECT_LE(one.events.size(), 1u);   // the archive is rewritten once at most
        // Both runs must agree on whether anything changed at all. In the "nothing to do" case,
        // neither records an event.
        EXPECT_EQ(one.events.empty(), three.events.empty());
    }
}

// ---------------------------------------------------------------- ARCH_ALG

const Structure kAlg = {{"NAZWA", 'C', 10, 0}, {"OPIS", 'C', 40, 0}};
// Builds one ARCH_ALG row from a name and a description.
Row alg(const char* nazwa, const char* opis) { return {{"NAZWA", Value(nazwa)}, {"OPIS", Value(opis)}}; }

// Shipped rows are matched by whole NAZWA. A match gets its OPIS replaced in place, and installed
// rows without a match stay. New names are appended once, with the last shipped description. Rows
// with an empty name, and deleted rows, are ignored.
TEST_F(ArchiveTest, AlgorithmsAddedAndDescriptionsRefreshed) {
    table("FIRMA.ARC\\ARCH_ALG.DBF", kAlg, {alg("SREDNIA", "stary opis"), alg("WLASNY", "uzytkownika"), alg("SR", "krotka")});
    Row withdrawn = alg("STARY", "wycofany");
    withdrawn.push_back({"*", Value(true)});
    table("MODYFIK\\ARCH_ALG.DBF", kAlg,
          {alg("SREDNIA", "nowy opis"), alg("SUMA12", "suma 12"), alg("", "bez nazwy"), alg("SUMA12", "suma 12 bis"),
           withdrawn});
    MigrationState st = archive_state();
    MOD_ARCH_ALG(st);

    auto t = read_table("FIRMA.ARC\\ARCH_ALG.DBF");
    std::vector<std::string> got;
    // C fields come back space-padded, so both are trimmed before comparing.
    for (const auto& r : t.records) got.push_back(rtrim(r.text("NAZWA")) + "=" + rtrim(r.text("OPIS")));
    // SR is not SREDNIA; SUMA12 shipped twice arrives once, with the later description.
    EXPECT_EQ(got, (std::vector<std::string>{"SREDNIA=nowy opis", "WLASNY=uzytkownika", "SR=krotka", "SUMA12=suma 12 bis"}));
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].action, TableAction::Changed);
    // No arch_alg.ntx index may remain in MODYFIK after the update.
    EXPECT_FALSE(exists("MODYFIK\\arch_alg.ntx"));

    // Nothing shipped: the installed table stays as it is.
    fs().remove_file("MODYFIK\\ARCH_ALG.DBF");
    const std::string once = bytes("FIRMA.ARC\\ARCH_ALG.DBF");
    // With MODYFIK\ARCH_ALG.DBF gone, the step has nothing to apply: the installed table keeps its
    // bytes and no event is recorded.
    MigrationState again = archive_state();
    MOD_ARCH_ALG(again);
    EXPECT_EQ(bytes("FIRMA.ARC\\ARCH_ALG.DBF"), once);
    EXPECT_TRUE(again.events.empty());
}

}  // namespace
}  // namespace qaro::test
