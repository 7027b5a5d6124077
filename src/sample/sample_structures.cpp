// The sample's catalog fragments, the tables whose structure the new version changes (and their
// structure files), the employee master tables MAIN and MAIN_2, HO and the personnel module's
// template documents.
//
// What the material shows: structure files that widen, narrow, add and retype fields, bring the
// first memo field, join MAIN_2's split account numbers, rename KONTRAHE's TLX to TELEX, widen
// WZORCE's pattern number and add TRANS_KD's CZY_NIESUM; a table whose fields only come in another
// order and tables whose structure is unchanged (neither is rebuilt); a structure file without an
// installed table (it creates none); and catalog fragments of every merge mode.
#include "library/cipher.h"
#include "sample/sample_parts.h"

namespace qaro::sample {

namespace {

// One of the subject's tables: its catalog entry, its old structure and records, and the new
// version's structure (empty: the new version ships no structure file for it).
struct SubjectTable {
    const char* name;
    int path_code;
    int priority;
    Structure old_structure;
    std::vector<Row> rows;
    Structure new_structure;
    bool installed = true;   // false: only the catalog entry and the structure file exist
};

std::string file_of(const SubjectTable& t) { return directory_of(t.path_code) + t.name + ".DBF"; }

Row deleted(Row r) {
    r.push_back({"*", Value(true)});
    return r;
}

Value day(int y, int m, int d) { return Value(Date::from_ymd(y, m, d)); }

std::vector<SubjectTable> subject_tables() {
    using path::kBank;
    using path::kKadry;
    using path::kOper;
    using path::kPlace;
    using path::kSystem;
    std::vector<SubjectTable> t;
    t.push_back({"ZAKLAD", kSystem, 5,
                 {{"NR_ZAKL", 'C', 2, 0}, {"NAZWA", 'C', 40, 0}, {"ADRES", 'C', 40, 0}},
                 {{{"NR_ZAKL", Value("01")}, {"NAZWA", Value("Zaklad glowny")}, {"ADRES", Value("ul. Polna 1, Lodz")}},
                  {{"NR_ZAKL", Value("02")}, {"NAZWA", Value("Oddzial Kutno")}, {"ADRES", Value("ul. Krotka 7, Kutno")}}},
                 // NAZWA widened, a field added.
                 {{"NR_ZAKL", 'C', 2, 0}, {"NAZWA", 'C', 60, 0}, {"ADRES", 'C', 40, 0}, {"KOD_POCZ", 'C', 6, 0}}});
    t.push_back({"PODATNIK", kPlace, 30,
                 {{"NR_PRAC", 'C', 5, 0}, {"NR_US", 'N', 4, 0}, {"ULGA", 'N', 8, 2}},
                 {{{"NR_PRAC", Value("    1")}, {"NR_US", Value(1008)}, {"ULGA", Value(46.33)}},
                  {{"NR_PRAC", Value("    2")}, {"NR_US", Value(1017)}, {"ULGA", Value(0.0)}}},
                 // The tax office number becomes text.
                 {{"NR_PRAC", 'C', 5, 0}, {"NR_US", 'C', 4, 0}, {"ULGA", 'N', 8, 2}}});
    t.push_back({"OPIS", kSystem, 6,
                 {{"KOD", 'C', 4, 0}, {"OPIS", 'C', 60, 0}},
                 {{{"KOD", Value("PL01")}, {"OPIS", Value("Lista plac miesieczna")}},
                  {{"KOD", Value("PL02")}, {"OPIS", Value("Lista premii kwartalnej")}}},
                 // The table's first memo field.
                 {{"KOD", 'C', 4, 0}, {"OPIS", 'C', 60, 0}, {"TRESC", 'M', 10, 0}}});
    t.push_back({"PODATN_S", kPlace, 31,
                 {{"NR_PRAC", 'C', 5, 0}, {"ROK", 'N', 4, 0}, {"KWOTA", 'N', 10, 2}},
                 {{{"NR_PRAC", Value("    1")}, {"ROK", Value(2025)}, {"KWOTA", Value(98765.43)}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"ROK", 'N', 4, 0}, {"KWOTA", 'N', 12, 2}}});
    t.push_back({"KONTRAHE", kBank, 40,
                 {{"NR_KONTR", 'C', 6, 0}, {"NAZWA", 'C', 40, 0}, {"TLX", 'C', 15, 0}, {"KONTO", 'C', 30, 0}},
                 {{{"NR_KONTR", Value("000001")}, {"NAZWA", Value("Hurtownia Zboze")}, {"TLX", Value("884411 ZBOZ")},
                   {"KONTO", Value("12 1020 3040 0000 1111 2222")}},
                  deleted({{"NR_KONTR", Value("000002")}, {"NAZWA", Value("Zlikwidowany")}, {"TLX", Value("000000")}}),
                  {{"NR_KONTR", Value("000003")}, {"NAZWA", Value("Bank Spoldzielczy")}, {"TLX", Value("")}}},
                 // TLX renamed TELEX (and widened), KONTO widened.
                 {{"NR_KONTR", 'C', 6, 0}, {"NAZWA", 'C', 40, 0}, {"TELEX", 'C', 20, 0}, {"KONTO", 'C', 40, 0}}});
    t.push_back({"SKARBOWY", kSystem, 7,
                 {{"KOD_US", 'C', 4, 0}, {"NAZWA", 'C', 50, 0}, {"ADRES", 'C', 40, 0}},
                 {{{"KOD_US", Value("1008")}, {"NAZWA", Value("Urzad Skarbowy Lodz-Baluty")}, {"ADRES", Value("Lodz")}}},
                 // Unchanged: not rebuilt.
                 {{"KOD_US", 'C', 4, 0}, {"NAZWA", 'C', 50, 0}, {"ADRES", 'C', 40, 0}}});
    t.push_back({"NIEOBEC", kKadry, 20,
                 {{"NR_PRAC", 'C', 5, 0}, {"OD", 'D', 8, 0}, {"DO", 'D', 8, 0}, {"KOD", 'C', 2, 0}},
                 {{{"NR_PRAC", Value("    1")}, {"OD", day(2026, 2, 2)}, {"DO", day(2026, 2, 6)}, {"KOD", Value("UW")}},
                  deleted({{"NR_PRAC", Value("    2")}, {"OD", day(2026, 3, 1)}, {"DO", day(2026, 3, 1)}, {"KOD", Value("CH")}}),
                  {{"NR_PRAC", Value("    2")}, {"OD", day(2026, 4, 13)}, {"DO", day(2026, 4, 17)}, {"KOD", Value("CH")}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"OD", 'D', 8, 0}, {"DO", 'D', 8, 0}, {"KOD", 'C', 2, 0}, {"PRZYCZYNA", 'C', 30, 0}}});
    t.push_back({"ARK_KONF", kKadry, 21,
                 {{"NR", 'C', 3, 0}, {"OPIS", 'C', 30, 0}},
                 {{{"NR", Value("001")}, {"OPIS", Value("Arkusz podstawowy")}}, {{"NR", Value("002")}, {"OPIS", Value("Arkusz skrocony")}}},
                 // OPIS narrowed; the sample's texts fit.
                 {{"NR", 'C', 3, 0}, {"OPIS", 'C', 20, 0}}});
    t.push_back({"CZAS_P", kKadry, 22,
                 {{"NR_PRAC", 'C', 5, 0}, {"DATA", 'D', 8, 0}, {"GODZ", 'N', 5, 2}},
                 {{{"NR_PRAC", Value("    1")}, {"DATA", day(2026, 11, 2)}, {"GODZ", Value(8.0)}},
                  {{"NR_PRAC", Value("    2")}, {"DATA", day(2026, 11, 2)}, {"GODZ", Value(7.5)}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"DATA", 'D', 8, 0}, {"GODZ", 'N', 6, 2}, {"NADG", 'N', 6, 2}}});
    // The new version ships a structure for a table this company never had: nothing is created.
    t.push_back({"CZAS_PA", kKadry, 23, {}, {}, {{"NR_PRAC", 'C', 5, 0}, {"MIESIAC", 'C', 7, 0}, {"GODZ", 'N', 7, 2}}, false});
    t.push_back({"KODY_NO", kKadry, 24,
                 {{"KOD", 'C', 2, 0}, {"NAZWA", 'C', 30, 0}},
                 {{{"KOD", Value("UW")}, {"NAZWA", Value("Urlop wypoczynkowy")}}, {{"KOD", Value("CH")}, {"NAZWA", Value("Choroba")}}},
                 {{"KOD", 'C', 3, 0}, {"NAZWA", 'C', 30, 0}}});
    t.push_back({"TRANS_KD", kBank, 41,
                 {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}},
                 {{{"KOD", Value("PRZL")}, {"NAZWA", Value("Przelew wynagrodzenia")}}, {{"KOD", Value("ZAL")}, {"NAZWA", Value("Zaliczka")}}},
                 {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}, {"CZY_NIESUM", 'L', 1, 0}}});
    t.push_back({"KONTR_KD", kBank, 42,
                 {{"KOD", 'C', 4, 0}, {"KONTO", 'C', 20, 0}},
                 {{{"KOD", Value("PRZL")}, {"KONTO", Value("10203040")}}},
                 {{"KOD", 'C', 4, 0}, {"KONTO", 'C', 26, 0}}});
    // Pattern numbers stored left- and right-aligned in two characters.
    t.push_back({"WZORCE", kPlace, 32,
                 {{"NR_WZ", 'C', 2, 0}, {"NAZWA", 'C', 30, 0}},
                 {{{"NR_WZ", Value("1")}, {"NAZWA", Value("Etat pelny")}},
                  {{"NR_WZ", Value(" 2")}, {"NAZWA", Value("Pol etatu")}},
                  {{"NR_WZ", Value("12")}, {"NAZWA", Value("Zmianowy")}}},
                 {{"NR_WZ", 'C', 3, 0}, {"NAZWA", 'C', 30, 0}}});
    // DODATEK and PALETA still plain; the third record was enciphered by the suite itself.
    t.push_back({"HO", kPlace, 33,
                 {{"NR_PRAC", 'C', 5, 0}, {"DODATEK", 'C', 12, 0}, {"PALETA", 'C', 8, 0}},
                 {{{"NR_PRAC", Value("    1")}, {"PALETA", Value("A1")}},
                  {{"NR_PRAC", Value("    2")}},
                  {{"NR_PRAC", Value("    3")}, {"DODATEK", Value(ZASZYFR("250.00      "))}, {"PALETA", Value(ZASZYFR("B2      "))}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"DODATEK", 'C', 12, 0}, {"PALETA", 'C', 8, 0}}});
    // The same fields in another order: not rebuilt.
    t.push_back({"KOLOR", kSystem, 8,
                 {{"NR", 'N', 2, 0}, {"TLO", 'C', 3, 0}, {"ZNAK", 'C', 3, 0}},
                 {{{"NR", Value(1)}, {"TLO", Value("N")}, {"ZNAK", Value("W+")}}},
                 {{"ZNAK", 'C', 3, 0}, {"NR", 'N', 2, 0}, {"TLO", 'C', 3, 0}}});
    t.push_back({"KSIEGA", kOper, 50,
                 {{"KONTO", 'C', 10, 0}, {"NAZWA", 'C', 40, 0}, {"SALDO", 'N', 12, 2}},
                 {{{"KONTO", Value("231-01")}, {"NAZWA", Value("Rozrachunki z pracownikami")}, {"SALDO", Value(-15250.4)}}},
                 {{"KONTO", 'C', 12, 0}, {"NAZWA", 'C', 40, 0}, {"SALDO", 'N', 14, 2}}});
    // A negative path code names the same directory as its absolute value.
    t.push_back({"KDR_10", -path::kKadry, 25,
                 {{"NR_PRAC", 'C', 5, 0}, {"STANOW", 'C', 30, 0}},
                 {{{"NR_PRAC", Value("    1")}, {"STANOW", Value("Ksiegowa")}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"STANOW", 'C', 30, 0}, {"DATA_OD", 'D', 8, 0}}});
    t.push_back({"KDR_14", kKadry, 26,
                 {{"NR_PRAC", 'C', 5, 0}, {"SZKOLENIE", 'C', 40, 0}},
                 {{{"NR_PRAC", Value("    2")}, {"SZKOLENIE", Value("BHP okresowe")}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"SZKOLENIE", 'C', 40, 0}}});
    // Account numbers in four parts, and an employee without an account.
    t.push_back({"MAIN_2", kKadry, 11,
                 {{"NR_PRAC", 'C', 5, 0},   {"DATA_UR", 'D', 8, 0},   {"BANK", 'C', 30, 0},
                  {"KONTO2", 'C', 8, 0},    {"KONTO3", 'C', 8, 0},    {"KONTO4", 'C', 8, 0},    {"KONTO5", 'C', 16, 0},
                  {"KONTO2_2", 'C', 8, 0},  {"KONTO3_2", 'C', 8, 0},  {"KONTO4_2", 'C', 8, 0},  {"KONTO5_2", 'C', 16, 0},
                  {"KONTO2_3", 'C', 8, 0},  {"KONTO3_3", 'C', 8, 0},  {"KONTO4_3", 'C', 8, 0},  {"KONTO5_3", 'C', 16, 0}},
                 {{{"NR_PRAC", Value("    1")}, {"DATA_UR", day(1980, 5, 17)}, {"BANK", Value("PKO BP")},
                   {"KONTO2", Value("10")}, {"KONTO3", Value("10203040")}, {"KONTO4", Value("")}, {"KONTO5", Value("0000111122223333")},
                   {"KONTO2_2", Value("")}, {"KONTO3_2", Value(" 55 ")}, {"KONTO4_2", Value("1020")}, {"KONTO5_2", Value("")}},
                  {{"NR_PRAC", Value("    2")}, {"DATA_UR", day(1992, 11, 3)}, {"BANK", Value("")}},
                  {{"NR_PRAC", Value("    9")}, {"DATA_UR", day(1975, 1, 30)}, {"BANK", Value("Pekao")},
                   {"KONTO2", Value("44")}, {"KONTO3", Value("12401037")}, {"KONTO4", Value("0000")}, {"KONTO5", Value("9999")}}},
                 {{"NR_PRAC", 'C', 5, 0}, {"DATA_UR", 'D', 8, 0}, {"BANK", 'C', 30, 0}, {"KONTO2", 'C', 48, 0},
                  {"KONTO2_2", 'C', 48, 0}, {"KONTO2_3", 'C', 48, 0}, {"POWIAT", 'C', 23, 0}}});
    // MAIN's date of birth of employee 2 differs from MAIN_2's, which the migration copies; MAIN
    // lacks employee 9 of MAIN_2.
    t.push_back({"MAIN", kKadry, 10,
                 {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 30, 0}, {"IMIE", 'C', 20, 0}, {"DATA_UR", 'D', 8, 0},
                  {"DK303220", 'C', 3, 0}, {"PESEL", 'C', 11, 0}},
                 {{{"NR_PRAC", Value("    1")}, {"NAZWISKO", Value("Kowalska")}, {"IMIE", Value("Anna")},
                   {"DATA_UR", day(1980, 5, 17)}, {"DK303220", Value("K01")}, {"PESEL", Value("80051712345")}},
                  {{"NR_PRAC", Value("    2")}, {"NAZWISKO", Value("Nowak")}, {"IMIE", Value("Piotr")},
                   {"DATA_UR", day(1992, 1, 1)}, {"PESEL", Value("92110354321")}},
                  deleted({{"NR_PRAC", Value("    5")}, {"NAZWISKO", Value("Zwolniony")}, {"IMIE", Value("Jan")}})},
                 {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 40, 0}, {"IMIE", 'C', 20, 0}, {"DATA_UR", 'D', 8, 0},
                  {"DK303220", 'C', 3, 0}, {"PESEL", 'C', 11, 0}, {"NIP", 'C', 13, 0}}});
    t.push_back({"ZAKLAD_S", kSystem, 9,
                 {{"NR_ZAKL", 'C', 2, 0}, {"SYMBOL", 'C', 10, 0}},
                 {{{"NR_ZAKL", Value("01")}, {"SYMBOL", Value("LDZ")}}},
                 {{"NR_ZAKL", 'C', 2, 0}, {"SYMBOL", 'C', 10, 0}, {"NAZWA", 'C', 40, 0}}});
    return t;
}

// The structure of the catalog fragments: the catalog's fields, INDEX_KEY wider than the installed
// catalog's.
Structure fragment_structure() {
    return {{"BASE_NAME", 'C', 12, 0}, {"BASE_PATH", 'N', 3, 0},  {"INDEX_NAME", 'C', 240, 0}, {"INDEX_KEY", 'C', 400, 0},
            {"PODKATALOG", 'L', 1, 0}, {"PRIORYTET", 'N', 4, 0}, {"BASE_ALIAS", 'C', 10, 0}};
}

Row entry(const char* name, int code, const char* alias, int priority, const std::string& index_key, bool sub = false) {
    return {{"BASE_NAME", Value(name)},         {"BASE_PATH", Value(code)},      {"INDEX_NAME", Value(name)},
            {"INDEX_KEY", Value(index_key)},    {"PODKATALOG", Value(sub)},      {"PRIORYTET", Value(priority)},
            {"BASE_ALIAS", Value(alias)}};
}

// An index key longer than the installed catalog's INDEX_KEY can hold.
std::string long_key() {
    std::string k = "NR_PRAC";
    for (int i = 0; k.size() < 300; ++i) k += "+NAZWISKO+IMIE";
    return k;
}

std::string document(const std::string& title) {
    return "qaroVORANTA KADRY\r\n" + title + "\r\n{NAZWISKO} {IMIE}\r\n{OKRES}\r\n";
}

}  // namespace

void old_structures(SampleWriter& w) {
    for (const SubjectTable& t : subject_tables()) {
        w.catalog({t.name, t.path_code, t.name, t.priority, false, t.name, "NR"});
        if (t.installed) w.table(file_of(t), t.old_structure, t.rows);
    }
    // Archive tables the new version no longer keeps: the migration deletes them and usunpl.dbn
    // drops their entries.
    w.catalog({"ARCH_PRZ", path::kArchive, "ARCH_PRZ", 60, false, "ARCH_PRZ", "NR_PRAC"});
    w.table(directory_of(path::kArchive) + "ARCH_PRZ.DBF", {{"NR_PRAC", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}},
            {{{"NR_PRAC", Value("    1")}, {"KWOTA", Value(120.0)}}});
    w.catalog({"ARCH_KNT", path::kArchive, "ARCH_KNT", 61, false, "ARCH_KNT", "NR_PRAC"});
    w.table(directory_of(path::kArchive) + "ARCH_KNT.DBF", {{"NR_PRAC", 'C', 5, 0}, {"UWAGI", 'M', 10, 0}},
            {{{"NR_PRAC", Value("    1")}, {"UWAGI", Value("korekta 2019")}}});
    // An entry of the contracts directory marked as a subdirectory; umzlec.dbn corrects it.
    w.catalog({"UZ_DEF", path::kUmzlec, "UZ_DEF", 70, true, "UZ_DEF", "KOD"});
    // The personnel module's documents: the company's own archive header and one contract form.
    w.text("kadry\\nagarch.dok", document("NAGLOWEK ARCHIWUM - wersja firmy"));
    w.text("kadry\\1umdziel.dok", document("UMOWA O DZIELO - wersja firmy"));
}

void material_structures(SampleWriter& w) {
    for (const SubjectTable& t : subject_tables()) w.structure_file(t.name, t.new_structure);
    // The company table (written by the base) gains its statistical number.
    w.structure_file("PRZEDS", {{"NAZWA", 'C', 60, 0}, {"NIP", 'C', 13, 0}, {"OD_DNIA", 'D', 8, 0}, {"REGON", 'C', 14, 0}});

    const Structure s = fragment_structure();
    // Mode 1: an entry changed (its directory stays) and one added.
    w.table("MODYFIK\\kedu.dbn", s, {entry("ZAKLAD", 3, "ZAKLAD", 5, "NR_ZAKL+NAZWA"), entry("KEDU_ARC", 2, "KEDU_ARC", 45, "ROK")});
    // Mode 0: an entry changed, one the catalog lacks ignored.
    w.table("MODYFIK\\mod.dbn", s, {entry("MAIN", 0, "MAIN", 10, long_key()), entry("NIEMA", 3, "NIEMA", 99, "X")});
    w.table("MODYFIK\\kadry.dbn", s, {entry("KDR_10", 2, "KDR_10", 25, "NR_PRAC+DTOS(DATA_OD)"), entry("KDR_20", 3, "KDR_20", 27, "NR_PRAC")});
    w.table("MODYFIK\\zest.dbn", s, {entry("ZEST_RAP", 0, "ZEST_RAP", 80, "KOD")});
    w.table("MODYFIK\\oper.dbn", s, {entry("KSIEGA", 5, "KSIEGA", 49, "KONTO"), entry("OPER_LOG", 5, "OPER_LOG", 51, "DTOS(DATA)")});
    // The company flag: an added entry takes the directory of PRZEDS when that code is above 0.
    w.table("MODYFIK\\fir.dbn", s, {entry("FIR_KONT", 0, "FIR_KONT", 3, "NR_KONTA")});
    // Mode 2: entries removed; one the catalog lacks changes nothing.
    w.table("MODYFIK\\usunpl.dbn", s, {entry("ARCH_PRZ", 4, "", 0, ""), entry("ARCH_KNT", 4, "", 0, ""), entry("STARA", 0, "", 0, "")});
    w.table("MODYFIK\\umzlec.dbn", s, {entry("UZ_DEF", 8, "UZ_DEF", 70, "KOD+NAZWA", true), entry("UZ_RACH", 8, "UZ_RACH", 71, "NR_RACH")});

    // Template documents of the new version.
    w.text("MODYFIK\\nagarch.dok", document("NAGLOWEK ARCHIWUM"));
    w.text("MODYFIK\\nagarch1.dok", document("NAGLOWEK ARCHIWUM RMUA - szablon ogolny"));
    w.text("MODYFIK\\1umdziel.dok", document("UMOWA O DZIELO"));
    w.text("MODYFIK\\1umzlobc.dok", document("UMOWA ZLECENIA - OBCOKRAJOWIEC"));
    w.text("MODYFIK\\1umzlpr.dok", document("UMOWA ZLECENIA - PRACOWNIK"));
}

}  // namespace qaro::sample
