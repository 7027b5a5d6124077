// The payroll components and the employees' input data: templates over the definitions, the
// packed DANE_WE widened and converted to one record per component, and the contracts
// components' visibility.
#include "migration_fixture.h"
#include "modyfik/payroll_input.h"
#include "variable_files/variable_store.h"

namespace qaro::test {
namespace {

using sample::Row;
namespace path = sample::path;

// Both paths are relative to the system directory C:\QARO. kDaneplac holds the component
// definitions whose DLUGI flag decides how many characters each packed slot's value takes, and
// kDaneWe is the input table the steps rewrite in place.
const char* const kDaneplac = "place\\DANEPLAC.DBF";
const char* const kDaneWe = "place\\DANE_WE.DBF";

// SLOW1, SLOW2 and SLOW3 decide which of SL_A, SL_B and SL_C a converted record keeps: 01 (SLOW1)
// keeps SL_A, 02 (SLOW2) keeps SL_B, and 03 (SLOW1 and SLOW3) keeps SL_A and SL_C. SL_D stays
// empty for every component in these tests.
const Structure kComponents = {{"KOD", 'C', 2, 0},   {"NR_KL", 'C', 1, 0},  {"NAZW1", 'C', 20, 0}, {"SKROT", 'C', 8, 0},
                               {"DLUGI", 'L', 1, 0}, {"SLOW1", 'L', 1, 0},  {"SLOW2", 'L', 1, 0},  {"SLOW3", 'L', 1, 0},
                               {"POKAZ", 'C', 1, 0}};

// NR_KL is the code's first character, so 51 and 52 get class 5. SKROT is always "stary", which
// lets the template test tell an overwritten definition (SKROT "wzor") from one left alone.
Row component(const char* kod, const char* nazwa, bool dlugi, bool s1, bool s2, bool s3, const char* pokaz = "T") {
    return {{"KOD", Value(kod)},      {"NR_KL", Value(std::string(1, kod[0]))}, {"NAZW1", Value(nazwa)},
            {"SKROT", Value("stary")}, {"DLUGI", Value(dlugi)}, {"SLOW1", Value(s1)}, {"SLOW2", Value(s2)},
            {"SLOW3", Value(s3)},      {"POKAZ", Value(pokaz)}};
}

class PayrollInputTest : public MigrationTest {
protected:
    // The catalog entries put DANEPLAC and DANE_WE in the payroll directory, so the steps find
    // both tables under place\.
    static MigrationState payroll_state() {
        return state({{"DANEPLAC", path::kPlace, "DANEPLAC"}, {"DANE_WE", path::kPlace, "DANE_WE"}});
    }
    // Reads a file's raw bytes on the sandbox host, with DOS backslashes turned into host slashes.
    // Equal bytes before and after a step prove that the step did not rewrite the table at all.
    std::string bytes(std::string rel) {
        for (auto& c : rel)
            if (c == '\\') c = '/';
        return sandbox_.read_host('C', "QARO/" + rel);
    }
    // 01 short with the first dictionary field, 02 long with the second, 03 short with the first
    // and third, 51 and 52 of the contracts module.
    void components() {
        // Overwrites DANEPLAC on each call, so every loop case starts from the same five
        // definitions, whatever an earlier case or step left behind.
        table(kDaneplac, kComponents,
              {component("01", "Zasadnicze", false, true, false, false), component("02", "Premia", true, false, true, false),
               component("03", "Stazowe", false, true, false, true), component("51", "Zlecenie", false, false, false, false),
               component("52", "Dzielo", false, false, false, false)});
    }
    // Takes only records without the deletion mark, right-trimmed and in record order.
    static std::vector<std::string> column(const TableContent& t, const std::string& field) {
        std::vector<std::string> out;
        for (const auto& r : t.visible()) out.push_back(rtrim(r.text(field)));
        return out;
    }
};

// ---------------------------------------------------------------- NEW_DANE_WE

const Structure kPacked = {{"NR_PRAC", 'C', 5, 0},   {"OFF_KON", 'N', 3, 0},   {"WARTOSCI", 'C', 36, 0},
                           {"ARK_PRZEP", 'C', 18, 0}, {"UZ_PRZEP", 'C', 18, 0}, {"SL_A", 'C', 4, 0},
                           {"SL_B", 'C', 4, 0},       {"SL_C", 'C', 4, 0},      {"SL_D", 'C', 4, 0}};

// One packed employee. WARTOSCI holds six slots of six characters each: a two-character code and a
// four-character value. A long component's ten-character value spans its own slot and the next.
// OFF_KON counts the slots in use. ARK_PRZEP and UZ_PRZEP hold one three-character entry per slot.
// SL_A to SL_D carry fixed markers, so each record shows which dictionary fields it kept.
Row packed(const char* nr, int off_kon, const std::string& values) {
    return {{"NR_PRAC", Value(nr)},  {"OFF_KON", Value(off_kon)}, {"WARTOSCI", Value(values)},
            {"ARK_PRZEP", Value("A1 A2 A3 A4 A5 A6 ")}, {"UZ_PRZEP", Value("U1 U2 U3 U4 U5 U6 ")},
            {"SL_A", Value("sa")}, {"SL_B", Value("sb")}, {"SL_C", Value("sc")}, {"SL_D", Value("sd")}};
}

struct SlotCase {
    const char* name;
    Row employee;
    // One line per converted record: KOD|WARTOSC|ARK_PRZEP|UZ_PRZEP|SL_A|SL_B|SL_C|SL_D.
    std::vector<std::string> records;
    const char* warning = "";   // the first line of the one warning expected, "" for none
};

TEST_F(PayrollInputTest, PackedSlotsBecomeOneRecordPerComponent) {
    // The first case traced: OFF_KON 4 counts slot 1 (01 with AAAA and entries A1/U1), then slots
    // 2 and 3 (02 is long, so BBBBBBBBBB fills both and takes slot 2's entries), then slot 4 (03
    // with CCCC and A4/U4). The entries A3/U3 of the covered slot go unused.
    const std::vector<SlotCase> cases = {
        {"short, long covering the next slot, short", packed("   12", 4, "01AAAA" "02BBBBBBBBBB" "03CCCC"),
         {"01|AAAA|A1|U1|sa|||", "02|BBBBBBBBBB|A2|U2||sb||", "03|CCCC|A4|U4|sa||sc|"}},
        {"the long value's slot counted: two slots give one record", packed("   12", 2, "02BBBBBBBBBB"),
         {"02|BBBBBBBBBB|A1|U1||sb||"}},
        {"a code no definition has: short, without dictionary values, and named", packed("   15", 1, "99DDDDDDDDDD"),
         {"99|DDDD|A1|U1||||"}, "Pracownik 15: nieznany skl`adnik \"99\" w bazie place\\DANE_WE.DBF"},
        {"OFF_KON past the slots WARTOSCI holds", packed("   21", 9, "01a001" "01a002" "51a003" "52a004" "01a005" "01a006"),
         {"01|a001|A1|U1|sa|||", "01|a002|A2|U2|sa|||", "51|a003|A3|U3||||", "52|a004|A4|U4||||",
          "01|a005|A5|U5|sa|||", "01|a006|A6|U6|sa|||"}},
        {"a long value in the last slot reads what the field holds", packed("   22", 6, "01a001" "01a002" "01a003" "01a004" "01a005" "02LAST"),
         {"01|a001|A1|U1|sa|||", "01|a002|A2|U2|sa|||", "01|a003|A3|U3|sa|||", "01|a004|A4|U4|sa|||",
          "01|a005|A5|U5|sa|||", "02|LAST|A6|U6||sb||"}},
        {"the placeholder employee is dropped", packed("dummy", 1, "01AAAA"), {}},
        {"an employee without slots is dropped", packed("   20", 0, "01AAAA"), {}},
        {"a negative slot count is dropped", packed("   23", -2, "01AAAA"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        components();
        // A second employee is marked deleted (the "*" entry) in every case. Its records must
        // never appear, since each converted record is checked to carry the case employee's
        // NR_PRAC.
        Row gone = packed("   16", 1, "01ZZZZ");
        gone.push_back({"*", Value(true)});
        // DANE_WE is written packed again in each case, because the previous case's conversion
        // left it in the converted layout.
        table(kDaneWe, kPacked, {c.employee, gone});
        MigrationState st = payroll_state();
        NEW_DANE_WE(st);

        auto t = read_table(kDaneWe);
        // The converted layout drops OFF_KON and WARTOSCI. It adds KOD and a ten-character WARTOSC
        // that fits a long value, and it narrows each transfer field to one three-character entry.
        EXPECT_EQ(t.structure, (Structure{{"NR_PRAC", 'C', 5, 0}, {"KOD", 'C', 2, 0}, {"WARTOSC", 'C', 10, 0},
                                          {"ARK_PRZEP", 'C', 3, 0}, {"UZ_PRZEP", 'C', 3, 0}, {"SL_A", 'C', 4, 0},
                                          {"SL_B", 'C', 4, 0}, {"SL_C", 'C', 4, 0}, {"SL_D", 'C', 4, 0}}));
        std::vector<std::string> got;
        // Every record, deleted ones included, becomes one '|'-joined line of trimmed fields in
        // SlotCase order. No record may carry the deletion mark.
        for (const auto& r : t.records) {
            std::string line;
            for (const char* f : {"KOD", "WARTOSC", "ARK_PRZEP", "UZ_PRZEP", "SL_A", "SL_B", "SL_C", "SL_D"})
                line += (line.empty() ? "" : "|") + rtrim(r.text(f));
            got.push_back(line);
            EXPECT_EQ(r.text("NR_PRAC"), c.employee[0].second.text());
            EXPECT_FALSE(r.deleted);
        }
        EXPECT_EQ(got, c.records);
        // There is exactly one event even when a case leaves no records, because the table is
        // still rewritten in the new layout.
        ASSERT_EQ(st.events.size(), 1u);
        EXPECT_EQ(st.events[0].step, "NEW_DANE_WE");
        if (*c.warning) {
            ASSERT_EQ(st.problems.size(), 1u);
            EXPECT_EQ(st.problems[0].severity, Severity::Warning);
            EXPECT_EQ(st.problems[0].title(), c.warning);
        } else {
            EXPECT_TRUE(st.problems.empty());
        }
        // The step must leave no index of the definitions behind in MODYFIK.
        EXPECT_FALSE(exists("MODYFIK\\daneplac.ntx"));
    }
}

// The definitions read before the update decide how the slots are read, whatever DANEPLAC says by
// the time of the conversion; a code only the new definitions know is read with them.
TEST_F(PayrollInputTest, SlotsAreReadWithTheDefinitionsReadBeforeTheUpdate) {
    components();
    // Slots by the old definitions: 02 is long in slots 1 and 2, 01 is short in slot 3, and 53,
    // which only the new definitions know, is long from slot 4.
    table(kDaneWe, kPacked, {packed("   12", 4, "02BBBBBBBBBB" "01AAAA" "53CCCCCCCCCC")});
    MigrationState st = payroll_state();
    // Snapshots the current DANEPLAC into st.installed_components, keyed by code. NEW_DANE_WE then
    // reads the slot lengths of these codes from the snapshot, not from the rewritten table.
    read_installed_components(st);
    ASSERT_EQ(st.installed_components.size(), 5u);
    EXPECT_TRUE(st.installed_components.at("02").dlugi);
    // The update makes 02 short, drops 01 and brings 53, long.
    table(kDaneplac, kComponents,
          {component("02", "Premia", false, false, false, false), component("53", "Nowy", true, false, false, false)});
    NEW_DANE_WE(st);
    std::vector<std::string> got;
    for (const auto& r : read_table(kDaneWe).records) got.push_back(r.text("KOD") + "|" + rtrim(r.text("WARTOSC")) + "|" + rtrim(r.text("SL_A")));
    // 02 is still read long by the snapshot. 01 is read and keeps SL_A through its old SLOW1,
    // though the update dropped it. 53 is read long by the new definitions, and no warning is
    // raised for it.
    EXPECT_EQ(got, (std::vector<std::string>{"02|BBBBBBBBBB|", "01|AAAA|sa", "53|CCCCCCCCCC|"}));
    EXPECT_TRUE(st.problems.empty());
}

TEST_F(PayrollInputTest, ConversionLeavesAConvertedTableAndOneWithoutDefinitionsAlone) {
    table(kDaneWe, kPacked, {packed("   12", 1, "01AAAA")});
    const std::string packed_bytes = bytes(kDaneWe);
    MigrationState st = payroll_state();
    NEW_DANE_WE(st);   // no DANEPLAC: nothing to read the lengths from
    EXPECT_EQ(bytes(kDaneWe), packed_bytes);

    components();
    NEW_DANE_WE(st);
    const std::string converted = bytes(kDaneWe);
    ASSERT_NE(converted, packed_bytes);
    // A fresh state over the converted table: neither step finds anything to do, so the bytes stay
    // the same, no event is recorded and no message waits for a key.
    MigrationState again = payroll_state();
    NEW_DANE_WE(again);
    MOD_DANE_WE(again);
    EXPECT_EQ(bytes(kDaneWe), converted);
    EXPECT_TRUE(again.events.empty());
    EXPECT_EQ(waits(), 0u);
}

// ---------------------------------------------------------------- MOD_DANE_WE

TEST_F(PayrollInputTest, TransferFieldsWidenedThenConverted) {
    components();
    table(kDaneWe,
          {{"NR_PRAC", 'C', 5, 0}, {"OFF_KON", 'N', 3, 0}, {"WARTOSCI", 'C', 24, 0}, {"ARK_PRZEP", 'C', 9, 0}, {"SL_A", 'C', 4, 0}},
          {{{"NR_PRAC", Value("   12")}, {"OFF_KON", Value(4)}, {"WARTOSCI", Value("01AAAA01BBBB01CCCC01DDDD")},
            {"ARK_PRZEP", Value("A1 A2 A3 ")}, {"SL_A", Value("sa")}}});
    MigrationState st = payroll_state();
    MOD_DANE_WE(st);
    // MOD_DANE_WE widens ARK_PRZEP from 9 to 18 characters (six three-character entries) and
    // inserts an empty UZ_PRZEP after it. WARTOSCI stays at 24 characters, which is four slots.
    auto widened = read_table(kDaneWe);
    EXPECT_EQ(widened.structure,
              (Structure{{"NR_PRAC", 'C', 5, 0}, {"OFF_KON", 'N', 3, 0}, {"WARTOSCI", 'C', 24, 0}, {"ARK_PRZEP", 'C', 18, 0},
                         {"UZ_PRZEP", 'C', 18, 0}, {"SL_A", 'C', 4, 0}}));
    EXPECT_EQ(rtrim(widened.records[0].text("ARK_PRZEP")), "A1 A2 A3");

    NEW_DANE_WE(st);
    auto t = read_table(kDaneWe);
    // Four short 01 slots give four records. ARK_PRZEP held only three entries before widening, so
    // the fourth record's entry is empty, and UZ_PRZEP was added blank.
    EXPECT_EQ(column(t, "KOD"), (std::vector<std::string>{"01", "01", "01", "01"}));
    EXPECT_EQ(column(t, "ARK_PRZEP"), (std::vector<std::string>{"A1", "A2", "A3", ""}));
    EXPECT_EQ(column(t, "UZ_PRZEP"), (std::vector<std::string>{"", "", "", ""}));
    // Two events: the widening first, then the conversion.
    ASSERT_EQ(st.events.size(), 2u);
    EXPECT_EQ(st.events[0].step, "MOD_DANE_WE");
}

// The driver's phase rewrites a packed table once and leaves what the two steps leave one after
// the other: with transfer fields to widen, with none, without DANEPLAC (only the widening), and
// over a converted table (nothing).
TEST_F(PayrollInputTest, PhaseGivesInOnePassWhatTheTwoStepsGive) {
    const Structure narrow = {{"NR_PRAC", 'C', 5, 0}, {"OFF_KON", 'N', 3, 0}, {"WARTOSCI", 'C', 24, 0},
                              {"ARK_PRZEP", 'C', 9, 0}, {"SL_A", 'C', 4, 0}};
    const Row employee = {{"NR_PRAC", Value("   12")}, {"OFF_KON", Value(4)}, {"WARTOSCI", Value("01AAAA02BBBBBBBBBB03CC")},
                          {"ARK_PRZEP", Value("A1 A2 A3 ")}, {"SL_A", Value("sa")}};
    // Each case runs the phase once, then runs the two steps in order over the same starting
    // files, and compares the table bytes.
    const struct {
        const char* name;
        Structure structure;
        Row row;
        bool with_components;
        std::size_t rewrites;   // times the phase rewrites the table
    } cases[] = {
        {"transfer fields to widen", narrow, employee, true, 1},
        {"wide enough already", kPacked, packed("   12", 2, "01AAAA03BBBB"), true, 1},
        {"no definitions: only the widening", narrow, employee, false, 1},
        {"converted already", converted_dane_we_structure(kPacked), {{"NR_PRAC", Value("   12")}, {"KOD", Value("01")}}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // DANEPLAC is removed first, so a case without definitions really has none after an
        // earlier case wrote them.
        auto prepare = [&] {
            fs().remove_file(kDaneplac);
            if (c.with_components) components();
            table(kDaneWe, c.structure, {c.row});
        };
        prepare();
        MigrationState one = payroll_state();
        payroll_input_phase(one);
        const std::string in_one_pass = bytes(kDaneWe);

        prepare();
        MigrationState two = payroll_state();
        MOD_DANE_WE(two);
        NEW_DANE_WE(two);
        EXPECT_EQ(bytes(kDaneWe), in_one_pass);
        // The phase records one event per rewrite, so widening and converting in one pass count as
        // a single event.
        EXPECT_EQ(one.events.size(), c.rewrites);
        EXPECT_TRUE(one.problems.empty());
    }
}

// ---------------------------------------------------------------- PAR_DANEPLAC

TEST_F(PayrollInputTest, TemplatesOverwriteInstalledDefinitionsOnly) {
    const Structure tmpl = {{"KOD", 'C', 2, 0}, {"NAZW1", 'C', 20, 0}, {"SKROT", 'C', 8, 0}, {"ZM_NAZW", 'L', 1, 0}};
    // Every template row has SKROT "wzor", so SKROT shows which installed definitions a template
    // overwrote.
    auto row = [](const char* kod, const char* nazwa, bool zm) {
        return Row{{"KOD", Value(kod)}, {"NAZW1", Value(nazwa)}, {"SKROT", Value("wzor")}, {"ZM_NAZW", Value(zm)}};
    };
    struct Case {
        const char* name;
        bool rmua;
        std::vector<std::string> names;   // NAZW1 of 01, 02, 03, 51, 52
    };
    const std::vector<Case> cases = {
        {"without insurance reporting", false, {"Placa zasadnicza", "Premia", "Stazowe", "Zlecenie", "Dzielo"}},
        {"with insurance reporting", true, {"Placa zasadnicza", "Premia", "Dodatek RMUA", "Zlecenie", "Dzielo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        components();
        // 01 has ZM_NAZW false and overwrites its definition. 02 has ZM_NAZW true, and its
        // definition keeps both NAZW1 and SKROT. 77 matches no installed definition and is not
        // added.
        table("MODYFIK\\DANEWZOR.DBF", tmpl,
              {row("01", "Placa zasadnicza", false), row("02", "Premia wzorcowa", true), row("77", "Nie ma takiego", false)});
        // ZM_NAZW is not asked of the insurance templates.
        table("MODYFIK\\DANERMUA.DBF", tmpl, {row("03", "Dodatek RMUA", true)});
        // The insurance templates apply only when rmua.xpf exists. A file left by the earlier case
        // is removed for the case without it.
        if (c.rmua) {
            VariableSet rmua;
            rmua.set("rmua_okres", Value("202612"));
            ASSERT_TRUE(save_variables("rmua.xpf", "*", "", rmua));
        } else if (exists("rmua.xpf")) {
            fs().remove_file("rmua.xpf");
        }
        MigrationState st = payroll_state();
        PAR_DANEPLAC(st);
        auto t = read_table(kDaneplac);
        EXPECT_EQ(column(t, "KOD"), (std::vector<std::string>{"01", "02", "03", "51", "52"}));   // 77 not added
        EXPECT_EQ(column(t, "NAZW1"), c.names);
        EXPECT_EQ(column(t, "SKROT"), (std::vector<std::string>{"wzor", "stary", c.rmua ? "wzor" : "stary", "stary", "stary"}));
        // Record 1 is component 02, still long, because the template writes only the fields it
        // has.
        EXPECT_TRUE(t.records[1]["DLUGI"].logical());   // fields the template lacks stay
        EXPECT_FALSE(exists("MODYFIK\\daneplac.ntx"));
        EXPECT_TRUE(st.problems.empty());
    }
}

// ---------------------------------------------------------------- UZ_DPLAC

TEST_F(PayrollInputTest, ContractsComponentsShownWhenTheModuleIsInUse) {
    struct Case {
        const char* name;
        bool program, settings, shipped;
        std::vector<std::string> pokaz;   // POKAZ of 01, 02, 03, 51, 52
    };
    const std::vector<Case> cases = {
        {"module in use", true, true, true, {"N", "N", "N", "N", "T"}},
        {"program without its settings", true, false, true, {"N", "N", "N", "N", "N"}},
        {"settings without the program", false, true, true, {"N", "N", "N", "N", "N"}},
        {"nothing shipped", true, true, false, {"N", "N", "N", "N", "N"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table(kDaneplac, kComponents,
              {component("01", "Zasadnicze", false, true, false, false, "N"), component("02", "Premia", true, false, true, false, "N"),
               component("03", "Stazowe", false, true, false, true, "N"), component("51", "Zlecenie", false, false, false, false, "N"),
               component("52", "Dzielo", false, false, false, false, "N")});
        // Files of the contracts module left by an earlier case are removed, so each case has
        // exactly the parts it names.
        for (const char* f : {"exe\\umzlec.exe", "umzlec.xpf", "MODYFIK\\daneumz.dbf"})
            if (exists(f)) fs().remove_file(f);
        if (c.program) sandbox_.write_host('C', "QARO/exe/umzlec.exe", "MZ");
        if (c.settings) {
            VariableSet umzlec;
            umzlec.set("pik_kolor", Value(1));
            ASSERT_TRUE(save_variables("umzlec.xpf", "*", "", umzlec));
        }
        // Class 5 with code "5" is not component 51: each part of the key is as wide as its field.
        if (c.shipped)
            table("MODYFIK\\DANEUMZ.DBF", {{"NR_KL", 'C', 1, 0}, {"KOD", 'C', 2, 0}},
                  {{{"NR_KL", Value("5")}, {"KOD", Value("52")}},
                   {{"NR_KL", Value("5")}, {"KOD", Value("5")}}, {{"NR_KL", Value("9")}, {"KOD", Value("99")}}});
        const std::string before = bytes(kDaneplac);
        MigrationState st = payroll_state();
        UZ_DPLAC(st);
        // Only 52 becomes "T", and only when all three parts exist. The shipped key (5, "52")
        // matches it, (5, "5") does not match 51, and (9, "99") matches no component.
        EXPECT_EQ(column(read_table(kDaneplac), "POKAZ"), c.pokaz);
        // "N" where it already was "N" changes nothing.
        if (c.pokaz == std::vector<std::string>(5, "N")) {
            EXPECT_EQ(bytes(kDaneplac), before);
            EXPECT_TRUE(st.events.empty());
        }
        EXPECT_TRUE(st.problems.empty());
    }
}

}  // namespace
}  // namespace qaro::test
