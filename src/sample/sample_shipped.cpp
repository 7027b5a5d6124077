// The sample company's reference tables that the new version ships, and its employee and contract
// tables: what the shipped-table phase copies, keeps or merges, what the content refreshes carry,
// the duplicates of KEDUPLAC, the missing archive-sum functions, the contracts of employee 0 and
// the contract lists without an employee number.
#include "sample/sample_parts.h"

namespace qaro::sample {

namespace {

Row kv(std::initializer_list<std::pair<const char*, Value>> fields) {
    Row r;
    for (const auto& [name, value] : fields) r.push_back({name, value});
    return r;
}

// A catalog entry of the old system with its one index on `key`.
CatalogRow entry(const char* name, int path_code, const char* alias, int priority, const char* key) {
    return {name, path_code, alias, priority, false, name, key};
}

Row deleted(Row r) {
    r.push_back({"*", Value(true)});
    return r;
}

// ---- structures (old = the installed version's, new = the new version's)

const Structure kFormat = {{"KOD", 'C', 4, 0}, {"OPIS", 'C', 30, 0}, {"SZEROKOSC", 'N', 3, 0}};
const Structure kKeduOkr = {{"OKRES", 'C', 6, 0}, {"OD_DNIA", 'D', 8, 0}, {"DO_DNIA", 'D', 8, 0}};
const Structure kKeduBlok = {{"BLOK", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}, {"TRESC", 'M', 10, 0}};
const Structure kEwDefOld = {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}};
const Structure kEwDefNew = {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 30, 0}, {"WZOR", 'M', 10, 0}};
const Structure kEwMies = {{"MIESIAC", 'N', 2, 0}, {"DNI", 'N', 2, 0}};
const Structure kKedudane = {{"ID_POLA", 'C', 8, 0},   {"OPIS", 'C', 40, 0}, {"SLOWNIK", 'C', 8, 0},
                             {"KOD_DANEJ", 'C', 6, 0}, {"KOD_SL", 'C', 4, 0}, {"N_BAZY", 'C', 8, 0},
                             {"N_POLA", 'C', 10, 0}};
const Structure kKeduform = {{"FORMULARZ", 'C', 8, 0}, {"WERSJA", 'C', 4, 0}, {"NAZWA", 'C', 40, 0}};
const Structure kZestDk = {{"KOD_DK", 'C', 6, 0}, {"NAZWA", 'C', 40, 0}, {"KOLEJNOSC", 'N', 3, 0}};
const Structure kKeduplacOld = {{"PRZEDS", 'C', 3, 0}, {"ZAKLAD", 'C', 3, 0}, {"KOD_PL", 'C', 3, 0}, {"RODZ_KOD", 'C', 1, 0}};
const Structure kKeduplacNew = {{"PRZEDS", 'C', 3, 0}, {"ZAKLAD", 'C', 3, 0}, {"KOD_PL", 'C', 3, 0},
                                {"RODZ_KOD", 'C', 1, 0}, {"OPIS", 'C', 30, 0}};
const Structure kFunction = {{"FUN_CODE", 'C', 2, 0}, {"FUN_NAME", 'C', 25, 0}, {"FUN_MESS", 'C', 60, 0}, {"FUN_DICT", 'C', 10, 0}};
const Structure kSlowZes = {{"NUMER", 'N', 3, 0}, {"NAZWA", 'C', 40, 0}, {"STAWKA", 'N', 6, 2}};
const Structure kContract = {{"NR_UMOWY", 'C', 10, 0}, {"NR_PRAC", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}};
const Structure kUzNagOld = {{"KOD_LISTY", 'C', 8, 0}, {"DATA_LISTY", 'D', 8, 0}, {"OPIS", 'C', 30, 0}};
const Structure kUzNagNew = {{"KOD_LISTY", 'C', 8, 0}, {"DATA_LISTY", 'D', 8, 0}, {"OPIS", 'C', 30, 0}, {"NR_PRAC", 'C', 5, 0}};
const Structure kUzList = {{"KOD_LISTY", 'C', 8, 0}, {"NR_PRAC", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}};
const Structure kWzGodzOld = {{"NR_WZ", 'C', 2, 0}, {"GODZINY", 'N', 5, 2}};
const Structure kWzGodzNew = {{"NR_WZ", 'C', 3, 0}, {"GODZINY", 'N', 5, 2}};
const Structure kKeduzaklOld = {{"ZAKLAD", 'C', 3, 0}, {"NAZWA", 'C', 30, 0}};
const Structure kKeduzaklNew = {{"ZAKLAD", 'C', 3, 0}, {"NAZWA", 'C', 40, 0}, {"REGON", 'C', 14, 0}};
const Structure kKedumainOld = {{"ID", 'C', 6, 0}, {"OPIS", 'C', 20, 0}};
const Structure kKedumainNew = {{"ID", 'C', 6, 0}, {"OPIS", 'C', 40, 0}};

Row format(const char* kod, const char* opis, int width) {
    return kv({{"KOD", Value(kod)}, {"OPIS", Value(opis)}, {"SZEROKOSC", Value(width)}});
}
Row kedudane(const char* id, const char* opis, const char* slownik, const char* kod) {
    return kv({{"ID_POLA", Value(id)}, {"OPIS", Value(opis)}, {"SLOWNIK", Value(slownik)}, {"KOD_DANEJ", Value(kod)},
               {"KOD_SL", Value(kod)}, {"N_BAZY", Value("MAIN")}, {"N_POLA", Value(kod)}});
}
Row zest(const char* kod, const char* nazwa, int kolejnosc) {
    return kv({{"KOD_DK", Value(kod)}, {"NAZWA", Value(nazwa)}, {"KOLEJNOSC", Value(kolejnosc)}});
}
Row keduplac(const char* zaklad, const char* kod, const char* rodz) {
    return kv({{"PRZEDS", Value("001")}, {"ZAKLAD", Value(zaklad)}, {"KOD_PL", Value(kod)}, {"RODZ_KOD", Value(rodz)}});
}
Row contract(const char* nr, const char* prac, double kwota) {
    return kv({{"NR_UMOWY", Value(nr)}, {"NR_PRAC", Value(prac)}, {"KWOTA", Value(kwota)}});
}
Row list_entry(const char* kod, const char* prac, double kwota) {
    return kv({{"KOD_LISTY", Value(kod)}, {"NR_PRAC", Value(prac)}, {"KWOTA", Value(kwota)}});
}

}  // namespace

void old_shipped(SampleWriter& w) {
    // Always copied, with records of the previous version's forms: replaced.
    w.table("place\\FORMAT_N.DBF", kFormat, {format("N1", "format stary 1", 10), format("N2", "format stary 2", 12)});
    w.catalog(entry("FORMAT_N", path::kPlace, "FORMAT_N", 40, "KOD"));
    // Copied when empty, holding the company's periods: kept.
    w.table("place\\KEDU_OKR.DBF", kKeduOkr,
            {kv({{"OKRES", Value("202601")}, {"OD_DNIA", Value(Date::from_ymd(2026, 1, 1))},
                 {"DO_DNIA", Value(Date::from_ymd(2026, 1, 31))}})});
    w.catalog(entry("KEDU_OKR", path::kPlace, "KEDU_OKR", 40, "OKRES"));
    // Always copied, both with memo texts: the shipped texts replace the old ones.
    w.table("place\\KEDUBLOK.DBF", kKeduBlok,
            {kv({{"BLOK", Value("B1")}, {"NAZWA", Value("blok stary")}, {"TRESC", Value("tresc starego bloku")}})});
    w.catalog(entry("KEDUBLOK", path::kPlace, "KEDUBLOK", 40, "BLOK"));
    // Empty, without memo fields; the shipped one brings records and a memo file.
    w.table("kadry\\EW_DEF.DBF", kEwDefOld);
    w.catalog(entry("EW_DEF", path::kKadry, "EW_DEF", 50, "KOD"));
    // Empty, and the new version does not ship it: kept.
    w.table("kadry\\EW_MIES.DBF", kEwMies);
    w.catalog(entry("EW_MIES", path::kKadry, "EW_MIES", 50, "STR(MIESIAC,2)"));
    // The user's field mappings.
    w.table("place\\KEDUDANE.DBF", kKedudane,
            {kedudane("P01", "nazwisko", "SL_MOJ", "NAZW"), kedudane("P02", "imie", "SL_MOJ", "IMIE"),
             kedudane("P77", "pole uzytkownika", "SL_X", "X")});
    w.catalog(entry("KEDUDANE", path::kPlace, "KEDUDANE", 40, "ID_POLA"));
    w.table("place\\KEDUFORM.DBF", kKeduform,
            {kv({{"FORMULARZ", Value("ZUSDRA")}, {"WERSJA", Value("0004")}, {"NAZWA", Value("deklaracja rozliczeniowa")}})});
    w.catalog(entry("KEDUFORM", path::kPlace, "KEDUFORM", 40, "FORMULARZ"));
    // Merged on KOD_DK: the user renamed DK1 and added DK9.
    w.table("place\\ZEST_DK.DBF", kZestDk, {zest("DK1", "zestawienie wlasne", 1), zest("DK2", "zestawienie 2", 2),
                                            zest("DK9", "dodane przez uzytkownika", 9)});
    w.catalog(entry("ZEST_DK", path::kPlace, "ZEST_DK", 40, "KOD_DK"));
    // Duplicates of one payroll code, one of them with a blank kind.
    w.table("place\\KEDUPLAC.DBF", kKeduplacOld,
            {keduplac("01", "100", "1"), keduplac("01", "200", " "), keduplac("01", "100", " "),
             keduplac("01", "100", "2"), keduplac("02", "100", " ")});
    w.catalog(entry("KEDUPLAC", path::kPlace, "KEDUPLAC", 40, "PRZEDS+ZAKLAD+KOD_PL"));
    // Only the current-year function; the three archive sums are missing.
    w.table("place\\FUNCTION.DBF", kFunction,
            {kv({{"FUN_CODE", Value(" U")}, {"FUN_NAME", Value(" biex`a`cy rok + XII")},
                 {"FUN_MESS", Value("Suma wartos`ci z archiwum od grudnia ubiegl`ego roku")}})});
    w.catalog(entry("FUNCTION", path::kPlace, "FUNCTION", 40, "FUN_CODE"));
    // Insurance components with the user's names; 7 is the user's own.
    w.table("place\\SLOW_ZES.DBF", kSlowZes,
            {kv({{"NUMER", Value(1)}, {"NAZWA", Value("emerytalna (moja nazwa)")}, {"STAWKA", Value(9.76)}}),
             kv({{"NUMER", Value(2)}, {"NAZWA", Value("rentowa (moja nazwa)")}, {"STAWKA", Value(1.5)}}),
             kv({{"NUMER", Value(7)}, {"NAZWA", Value("skladnik uzytkownika")}, {"STAWKA", Value(0.1)}})});
    w.catalog(entry("SLOW_ZES", path::kPlace, "SLOW_ZES", 40, "STR(NUMER,3)"));

    // Contracts: employee 0 in UMOWY (catalogued under the old code read as the contracts
    // directory), none in RACHUNKI.
    w.table("umzlec\\UMOWY.DBF", kContract,
            {contract("U/1/2026", "    0", 100), contract("U/2/2026", "   12", 2500), contract("U/3/2026", "0    ", 300),
             contract("U/4/2026", "    0", 400)});
    w.catalog(entry("UMOWY", path::kLegacy, "UMZLEC", 60, "NR_UMOWY"));
    w.table("umzlec\\RACHUNKI.DBF", kContract, {contract("R/1/2026", "   12", 2500), deleted(contract("R/0/2026", "    0", 1))});
    w.catalog(entry("RACHUNKI", path::kUmzlec, "UMZLEC", 60, "NR_UMOWY"));
    // Contract lists without the employee number: A... lists are in UZ65, B... in UZ66, C... have
    // no list table.
    w.table("umzlec\\UZ_NAG.DBF", kUzNagOld,
            {kv({{"KOD_LISTY", Value("A001")}, {"DATA_LISTY", Value(Date::from_ymd(2026, 3, 31))}, {"OPIS", Value("marzec")}}),
             kv({{"KOD_LISTY", Value("A002")}, {"DATA_LISTY", Value(Date::from_ymd(2026, 4, 30))}, {"OPIS", Value("kwiecien")}}),
             kv({{"KOD_LISTY", Value("B001")}, {"DATA_LISTY", Value(Date::from_ymd(2026, 4, 30))}, {"OPIS", Value("bez listy")}}),
             kv({{"KOD_LISTY", Value("C001")}, {"DATA_LISTY", Value(Date::from_ymd(2026, 5, 31))}, {"OPIS", Value("bez tabeli")}})});
    w.catalog(entry("UZ_NAG", path::kUmzlec, "UMZLEC", 61, "KOD_LISTY"));
    w.table("umzlec\\UZ65.DBF", kUzList,
            {list_entry("A001", "   12", 2500), list_entry("A002", "   15", 1800), list_entry("A003", "    0", 10)});
    w.catalog(entry("UZ65", path::kUmzlec, "UMZLEC", 62, "KOD_LISTY"));
    w.table("umzlec\\UZ66.DBF", kUzList, {list_entry("B009", "   15", 700)});
    w.catalog(entry("UZ66", path::kUmzlec, "UMZLEC", 62, "KOD_LISTY"));
    // Catalogued, not yet created: the shipped table arrives in its directory.
    w.catalog(entry("UZ67", path::kUmzlec, "UMZLEC", 62, "KOD_LISTY"));

    // Tables of the structure list that the new version also ships.
    w.table("place\\WZ_GODZ.DBF", kWzGodzOld,
            {kv({{"NR_WZ", Value("1")}, {"GODZINY", Value(8.0)}}), kv({{"NR_WZ", Value("12")}, {"GODZINY", Value(7.5)}})});
    w.catalog(entry("WZ_GODZ", path::kPlace, "WZ_GODZ", 40, "NR_WZ"));
    w.table("place\\KEDUZAKL.DBF", kKeduzaklOld, {kv({{"ZAKLAD", Value("01")}, {"NAZWA", Value("zaklad glowny")}})});
    w.catalog(entry("KEDUZAKL", path::kPlace, "KEDUZAKL", 40, "ZAKLAD"));
    w.table("place\\KEDUMAIN.DBF", kKedumainOld);
    w.catalog(entry("KEDUMAIN", path::kPlace, "KEDUMAIN", 40, "ID"));
}

void material_shipped(SampleWriter& w) {
    w.table("MODYFIK\\FORMAT_N.DBF", kFormat,
            {format("N1", "format 2027 1", 10), format("N2", "format 2027 2", 14), format("N3", "format 2027 3", 8)});
    w.table("MODYFIK\\KEDU_OKR.DBF", kKeduOkr,
            {kv({{"OKRES", Value("202701")}, {"OD_DNIA", Value(Date::from_ymd(2027, 1, 1))},
                 {"DO_DNIA", Value(Date::from_ymd(2027, 1, 31))}})});
    w.table("MODYFIK\\KEDUBLOK.DBF", kKeduBlok,
            {kv({{"BLOK", Value("B1")}, {"NAZWA", Value("blok nowy")}, {"TRESC", Value("tresc nowego bloku B1")}}),
             kv({{"BLOK", Value("B2")}, {"NAZWA", Value("blok nowy 2")}, {"TRESC", Value(std::string(600, '=') + " B2")}})});
    w.table("MODYFIK\\EW_DEF.DBF", kEwDefNew,
            {kv({{"KOD", Value("E1")}, {"NAZWA", Value("ewidencja czasu")}, {"WZOR", Value("wzor ewidencji E1")}}),
             deleted(kv({{"KOD", Value("E0")}, {"NAZWA", Value("wycofana")}}))});
    w.table("MODYFIK\\KEDUDANE.DBF", kKedudane,
            {kedudane("P01", "nazwisko ubezpieczonego", "SL_NOWY", "NAZWI"), kedudane("P02", "pierwsze imie", "SL_NOWY", "IMIE1"),
             kedudane("P03", "drugie imie", "SL_NOWY", "IMIE2")});
    w.table("MODYFIK\\KEDUFORM.DBF", kKeduform,
            {kv({{"FORMULARZ", Value("ZUSDRA")}, {"WERSJA", Value("0005")}, {"NAZWA", Value("deklaracja rozliczeniowa")}}),
             kv({{"FORMULARZ", Value("ZUSRCA")}, {"WERSJA", Value("0005")}, {"NAZWA", Value("raport imienny")}})});
    // DK1 is the user's already; DK3 is shipped twice and arrives once.
    w.table("MODYFIK\\ZEST_DK.DBF", kZestDk,
            {zest("DK1", "zestawienie 1 (nowe)", 1), zest("DK3", "zestawienie 3", 3), zest("DK3", "zestawienie 3 bis", 3),
             zest("DK4", "zestawienie 4", 4)});
    w.table("MODYFIK\\KEDUPLAC.DBF", kKeduplacNew, {keduplac("01", "100", "1")});
    w.table("MODYFIK\\slow_zes.dbf", kSlowZes,
            {kv({{"NUMER", Value(1)}, {"NAZWA", Value("emerytalna")}, {"STAWKA", Value(9.76)}}),
             kv({{"NUMER", Value(2)}, {"NAZWA", Value("rentowa")}, {"STAWKA", Value(6.5)}}),
             kv({{"NUMER", Value(3)}, {"NAZWA", Value("chorobowa")}, {"STAWKA", Value(2.45)}})});
    w.table("MODYFIK\\UZ_NAG.DBF", kUzNagNew);
    w.table("MODYFIK\\UZ65.DBF", kUzList);
    w.table("MODYFIK\\UZ66.DBF", kUzList);
    w.table("MODYFIK\\UZ67.DBF", kUzList, {list_entry("C900", "    1", 1)});
    w.table("MODYFIK\\WZ_GODZ.DBF", kWzGodzNew, {kv({{"NR_WZ", Value("  1")}, {"GODZINY", Value(8.0)}})});
    w.table("MODYFIK\\KEDUZAKL.DBF", kKeduzaklNew);
    w.table("MODYFIK\\KEDUMAIN.DBF", kKedumainNew, {kv({{"ID", Value("M1")}, {"OPIS", Value("pole glowne")}})});
    w.table("MODYFIK\\KEDUBXML.DBF", {{"ZNACZNIK", 'C', 20, 0}, {"POLE", 'C', 10, 0}},
            {kv({{"ZNACZNIK", Value("Naglowek")}, {"POLE", Value("P01")}})});

    w.structure_file("KEDUPLAC", kKeduplacNew);
    w.structure_file("WZ_GODZ", kWzGodzNew);
    w.structure_file("UZ65", kUzList);
    w.structure_file("UZ66", kUzList);
    w.structure_file("UZ_NAG", kUzNagNew);
    w.structure_file("KEDUZAKL", kKeduzaklNew);
    w.structure_file("KEDUMAIN", kKedumainNew);
}

}  // namespace qaro::sample
