// The sample company's payroll archive and algorithms, its payroll components and packed input
// data, its document list, option permissions, module configuration files and cash-office table.
//
// What the material shows: an archive three years wide (WARTOSCI 144 bytes, values with zero
// bytes among them) without NR_LIST, NR_BIEZ and NR_KL; algorithms added, refreshed and one with
// an empty name not taken; component templates that do and do not overwrite a definition; a
// packed DANE_WE with short and long components, a component of the company's own, the placeholder
// employee "dummy", an employee without slots, one whose OFF_KON counts more slots than WARTOSCI
// holds, transfer fields narrower than 18 and four SL_ fields; documents added, no longer
// editable and the archive header kept editable; the permission table replaced because PIK_MENU
// is set; configuration files with a short, a full, a missing and a non-text pik_pic_na; and the
// two sample cash-office entries as records 1 and 2 beside the company's own entries.
#include <cstdint>

#include "modyfik/settings_documents.h"
#include "library/cipher.h"
#include "sample/sample_parts.h"

namespace qaro::sample {

namespace {

Row kv(std::initializer_list<std::pair<const char*, Value>> fields) {
    Row r;
    for (const auto& [name, value] : fields) r.push_back({name, value});
    return r;
}

Row deleted(Row r) {
    r.push_back({"*", Value(true)});
    return r;
}

CatalogRow entry(const char* name, int path_code, int priority, const char* key) {
    return {name, path_code, name, priority, false, name, key};
}

// ---- payroll archive

const Structure kArchiw = {{"NR_PRAC", 'C', 5, 0},   {"SK_PLAC", 'C', 2, 0},    {"ROK", 'N', 4, 0},
                           {"MIES_BIEZ", 'C', 2, 0}, {"WARTOSCI", 'C', 144, 0}, {"SUMA", 'N', 12, 2}};
const Structure kArchAlg = {{"NAZWA", 'C', 10, 0}, {"OPIS", 'C', 60, 0}};

// 36 months of one component, four bytes per month: the amount in grosze as a little-endian
// number, so months of small amounts hold zero bytes.
std::string monthly_values(std::uint32_t first, std::uint32_t step) {
    std::string v;
    for (std::uint32_t m = 0; m < 36; ++m) {
        std::uint32_t amount = first + m * step;
        for (int b = 0; b < 4; ++b) v.push_back(static_cast<char>((amount >> (8 * b)) & 0xFF));
    }
    return v;
}

Row archived(const char* nr, const char* sk, int rok, std::uint32_t first, std::uint32_t step) {
    return kv({{"NR_PRAC", Value(nr)}, {"SK_PLAC", Value(sk)}, {"ROK", Value(rok)}, {"MIES_BIEZ", Value("12")},
               {"WARTOSCI", Value(monthly_values(first, step))}, {"SUMA", Value(first * 36.0 / 100)}});
}

Row algorithm(const char* nazwa, const char* opis) { return kv({{"NAZWA", Value(nazwa)}, {"OPIS", Value(opis)}}); }

// ---- payroll components and input

const Structure kDaneplacOld = {{"KOD", 'C', 2, 0},       {"SKROT", 'C', 8, 0},   {"NAZW1", 'C', 20, 0},
                                {"NAZW2", 'C', 20, 0},    {"NAZW3", 'C', 20, 0},  {"CZY_PASEK", 'L', 1, 0},
                                {"KOLUMNA", 'N', 2, 0},   {"KOL", 'C', 2, 0},     {"ARCH5", 'L', 1, 0},
                                {"DLUGI", 'L', 1, 0},     {"SLOW1", 'L', 1, 0},   {"SLOW2", 'L', 1, 0},
                                {"SLOW3", 'L', 1, 0},     {"POKAZ", 'C', 1, 0}};
// The new structure: the payroll class code NR_KL after KOD.
Structure daneplac_new() {
    Structure s = kDaneplacOld;
    s.insert(s.begin() + 1, {"NR_KL", 'C', 1, 0});
    return s;
}

struct Component {
    const char* kod;
    const char* nazwa;
    bool dlugi, slow1, slow2, slow3;
};
// The company's components; 09 is its own, which the new version does not ship.
constexpr Component kComponents[] = {
    {"01", "Wynagrodzenie zasad.", false, true, false, false}, {"02", "Premia", true, false, true, false},
    {"03", "Dodatek stazowy", false, true, false, true},       {"51", "Umowa zlecenia", false, false, false, false},
    {"52", "Umowa o dzielo", false, false, false, false},      {"09", "Dodatek wlasny", false, false, false, false}};

Row component(const Component& c, bool with_class, const char* pokaz) {
    Row r = kv({{"KOD", Value(c.kod)}, {"SKROT", Value(std::string(c.kod) + "-skr")}, {"NAZW1", Value(c.nazwa)},
                {"CZY_PASEK", Value(true)}, {"KOLUMNA", Value(1)}, {"KOL", Value("K1")}, {"ARCH5", Value(false)}, {"DLUGI", Value(c.dlugi)},
                {"SLOW1", Value(c.slow1)}, {"SLOW2", Value(c.slow2)}, {"SLOW3", Value(c.slow3)}, {"POKAZ", Value(pokaz)}});
    if (with_class) r.push_back({"NR_KL", Value(std::string(1, c.kod[0]))});
    return r;
}

const Structure kTemplate = {{"KOD", 'C', 2, 0}, {"NAZW1", 'C', 20, 0}, {"SKROT", 'C', 8, 0}, {"ZM_NAZW", 'L', 1, 0}};
Row component_template(const char* kod, const char* nazwa, bool zm_nazw) {
    return kv({{"KOD", Value(kod)}, {"NAZW1", Value(nazwa)}, {"SKROT", Value("wzor")}, {"ZM_NAZW", Value(zm_nazw)}});
}

const Structure kDaneWe = {{"NR_PRAC", 'C', 5, 0},  {"OFF_KON", 'N', 3, 0},  {"WARTOSCI", 'C', 60, 0},
                           {"ARK_PRZEP", 'C', 9, 0}, {"UZ_PRZEP", 'C', 9, 0},  {"SL_STAN", 'C', 5, 0},
                           {"SL_WYDZ", 'C', 4, 0},  {"SL_GRUPA", 'C', 3, 0}, {"SL_INNE", 'C', 3, 0}};

Row packed(const char* nr, int off_kon, const std::string& values, const char* ark, const char* uz) {
    return kv({{"NR_PRAC", Value(nr)}, {"OFF_KON", Value(off_kon)}, {"WARTOSCI", Value(values)}, {"ARK_PRZEP", Value(ark)},
               {"UZ_PRZEP", Value(uz)}, {"SL_STAN", Value("KIER")}, {"SL_WYDZ", Value("W01")}, {"SL_GRUPA", Value("G1")},
               {"SL_INNE", Value("X")}});
}

// ---- documents, permissions, cash office

const Structure kDokumentOld = {{"ZBIOR", 'C', 8, 0}, {"NAZWA", 'C', 40, 0}};
const Structure kDokumentNew = {{"ZBIOR", 'C', 8, 0}, {"NAZWA", 'C', 40, 0}, {"EDYCJA", 'L', 1, 0}};
const Structure kUprOpc = {{"OPCJA", 'C', 10, 0}, {"UPRAWN", 'C', 1, 0}};

const Structure kKasaOld = {{"TYP", 'C', 1, 0},     {"NUMER_KS", 'C', 2, 0}, {"MIASTO", 'C', 25, 0},
                            {"KOD", 'C', 6, 0},     {"POCZTA", 'C', 25, 0},  {"ULICA", 'C', 25, 0},
                            {"NR_D", 'C', 8, 0},    {"SKRYTKA", 'C', 6, 0},  {"KONTO", 'C', 32, 0}};
// The new version widens the address fields and adds the bank's name.
const Structure kKasaNew = {{"TYP", 'C', 1, 0},     {"NUMER_KS", 'C', 2, 0}, {"MIASTO", 'C', 30, 0},
                            {"KOD", 'C', 6, 0},     {"POCZTA", 'C', 30, 0},  {"ULICA", 'C', 30, 0},
                            {"NR_D", 'C', 8, 0},    {"SKRYTKA", 'C', 6, 0},  {"KONTO", 'C', 32, 0},
                            {"BANK", 'C', 40, 0}};

Row cash(const CashSampleEntry& e) {
    return kv({{"TYP", Value(e.typ)}, {"NUMER_KS", Value(e.numer_ks)}, {"MIASTO", Value(e.miasto)}, {"KOD", Value(e.kod)},
               {"POCZTA", Value(e.poczta)}, {"ULICA", Value(e.ulica)}, {"NR_D", Value(e.nr_d)},
               {"SKRYTKA", Value(e.skrytka)}, {"KONTO", Value(e.konto)}});
}

VariableSet configuration(const char* module) {
    VariableSet set;
    set.set("pikheader", Value(ZASZYFR(std::string("System qaroVORANTA program ") + module + ", Biuro Rachunkowe /wer. 26.10")),
            Scope::Public);
    set.set("pik_kolor", Value(1), Scope::Public);
    return set;
}

}  // namespace

void old_archive(SampleWriter& w) {
    const std::string arc = directory_of(path::kArchive);
    w.table(arc + "ARCHIW.DBF", kArchiw,
            {archived("   12", "01", 2024, 450000, 1000), archived("   12", "02", 2024, 20000, 0),
             archived("   12", "01", 2025, 486000, 1000), archived("   12", "#A", 2025, 150, 1),
             archived("   15", "01", 2025, 380000, 0), archived("   15", "51", 2026, 120000, 500),
             deleted(archived("   16", "01", 2024, 1, 1)), archived("   15", "01", 2026, 395000, 0)});
    w.catalog(entry("ARCHIW", path::kArchive, 62, "NR_PRAC+SK_PLAC"));
    w.table(arc + "ARCH_ALG.DBF", kArchAlg,
            {algorithm("SREDNIA", "srednia z 3 miesiecy"), algorithm("SUMA12", "suma 12 miesiecy"),
             algorithm("WLASNY", "algorytm uzytkownika")});
    w.catalog(entry("ARCH_ALG", path::kArchive, 63, "NAZWA"));

    std::vector<Row> components;
    for (const auto& c : kComponents) components.push_back(component(c, false, "T"));
    w.table("place\\DANEPLAC.DBF", kDaneplacOld, components);
    w.catalog(entry("DANEPLAC", path::kPlace, 34, "KOD"));
    // Slots of six bytes: code, then 4 bytes (10 for the long 02, which covers the next slot).
    w.table("place\\DANE_WE.DBF", kDaneWe,
            {packed("   12", 4, "011000" "02" "0000250000" "030042", "A01A02A03", "U01U02U03"),
             packed("   15", 2, "090007" "511500", "B01B02", "V01V02"),
             packed("dummy", 1, "010001", "", ""),
             packed("   20", 0, "010002", "", ""),
             packed("   21", 12, "010100" "030200" "510300" "520400" "010500" "030600" "510700" "520800" "010900" "031000",
                    "C01C02C03", ""),
             deleted(packed("   16", 1, "010003", "", ""))});
    w.catalog(entry("DANE_WE", path::kPlace, 35, "NR_PRAC"));

    w.table("kadry\\DOKUMENT.DBF", kDokumentOld,
            {kv({{"ZBIOR", Value("NAGARCH")}, {"NAZWA", Value("Naglowek archiwum")}}),
             kv({{"ZBIOR", Value("LISTA")}, {"NAZWA", Value("Lista plac")}}),
             kv({{"ZBIOR", Value("PASEK")}, {"NAZWA", Value("Pasek wyplaty")}}),
             kv({{"ZBIOR", Value("MOJDOK")}, {"NAZWA", Value("Dokument uzytkownika")}})});
    w.catalog(entry("DOKUMENT", path::kKadry, 28, "ZBIOR"));

    w.table("oper\\UPR_OPC.DBF", kUprOpc,
            {kv({{"OPCJA", Value("PLACE_1")}, {"UPRAWN", Value("T")}}), kv({{"OPCJA", Value("PLACE_2")}, {"UPRAWN", Value("N")}})});
    w.table("oper\\UPR_OPC2.DBF", kUprOpc,
            {kv({{"OPCJA", Value("MENU_1")}, {"UPRAWN", Value("T")}}), kv({{"OPCJA", Value("MENU_2")}, {"UPRAWN", Value("T")}}),
             kv({{"OPCJA", Value("MENU_3")}, {"UPRAWN", Value("N")}})});
    w.catalog(entry("UPR_OPC", path::kOper, 52, "OPCJA"));

    // The two sample entries first, as the previous version installed them, then the company's.
    w.table("place\\KASA.DBF", kKasaOld,
            {cash(kCashSampleEntries[0]), cash(kCashSampleEntries[1]),
             kv({{"TYP", Value("F")}, {"NUMER_KS", Value("3")}, {"MIASTO", Value("Lodz")}, {"KOD", Value("90-001")},
                 {"POCZTA", Value("Lodz")}, {"ULICA", Value("Piotrkowska")}, {"NR_D", Value("100")},
                 {"KONTO", Value("33 1020 3040 5060 7080 9000 1234")}})});
    w.catalog(entry("KASA", path::kPlace, 36, "TYP+NUMER_KS"));

    VariableSet place = configuration("PL`ACE");
    place.set("pik_pic_na", Value("999X"), Scope::Public);
    place.set("PIK_MENU", Value(true), Scope::Public);
    w.variable_file("place.xpf", place);
    VariableSet kadry = configuration("KADRY");
    kadry.set("pik_pic_na", Value("999 999 999.99 ZL   KADRY"), Scope::Public);   // 25 characters: kept
    w.variable_file("kadry.xpf", kadry);
    VariableSet bank = configuration("BANK");   // no pik_pic_na: left as it is
    w.variable_file("bank.xpf", bank);
    VariableSet podatek = configuration("PODATEK");
    podatek.set("pik_pic_na", Value(12), Scope::Public);   // not a text: left as it is
    w.variable_file("podatek.xpf", podatek);
    VariableSet zus = configuration("ZASIL`KI");
    zus.set("pik_pic_na", Value("9 999 999 999 999 999.99"), Scope::Public);   // 24 characters
    w.variable_file("zus.xpf", zus);
}

void material_archive(SampleWriter& w) {
    w.table("MODYFIK\\ARCH_ALG.DBF", kArchAlg,
            {algorithm("SREDNIA", "srednia z 3 miesiecy (nowe zasady)"), algorithm("SREDNIA12", "srednia z 12 miesiecy"),
             algorithm("", "algorytm bez nazwy"), deleted(algorithm("STARY", "wycofany"))});

    w.structure_file("DANEPLAC", daneplac_new());
    // The new version's component definitions: 53 is new, 09 is not shipped.
    std::vector<Row> shipped;
    for (const auto& c : kComponents)
        if (std::string(c.kod) != "09") shipped.push_back(component(c, true, "T"));
    shipped.push_back(component({"53", "Umowa zlec. obcokr.", false, false, false, false}, true, "T"));
    w.table("MODYFIK\\daneplac.dbf", daneplac_new(), shipped);
    w.table("MODYFIK\\DANEWZOR.DBF", kTemplate,
            {component_template("01", "Placa zasadnicza", false), component_template("02", "Premia (wzor)", true),
             component_template("77", "Nie ma takiego", false)});
    w.table("MODYFIK\\DANERMUA.DBF", kTemplate, {component_template("03", "Dodatek (RMUA)", false)});
    w.table("MODYFIK\\DANEUMZ.DBF", {{"NR_KL", 'C', 1, 0}, {"KOD", 'C', 2, 0}},
            {kv({{"NR_KL", Value("5")}, {"KOD", Value("51")}}), kv({{"NR_KL", Value("5")}, {"KOD", Value("52")}}),
             kv({{"NR_KL", Value("9")}, {"KOD", Value("99")}})});

    w.structure_file("DOKUMENT", kDokumentNew);
    w.table("MODYFIK\\DOKUMENT.DBF", kDokumentNew,
            {kv({{"ZBIOR", Value("NAGARCH")}, {"NAZWA", Value("Naglowek archiwum")}, {"EDYCJA", Value(true)}}),
             kv({{"ZBIOR", Value("LISTA")}, {"NAZWA", Value("Lista plac")}, {"EDYCJA", Value(true)}}),
             kv({{"ZBIOR", Value("PASEK")}, {"NAZWA", Value("Pasek wyplaty")}, {"EDYCJA", Value(false)}}),
             kv({{"ZBIOR", Value("NOWYDOK")}, {"NAZWA", Value("Nowy dokument")}, {"EDYCJA", Value(false)}})});

    w.structure_file("KASA", kKasaNew);
}

}  // namespace qaro::sample
