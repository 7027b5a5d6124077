// The sample's dictionary, leave types, personnel and insurance settings and the declaration
// module's configuration file.
//
// The installed dictionary (system directory) has two entries of one code, the leave entries
// coded hash, blank, quote and "# #" still without their marks, an entry the new version does
// not ship, the insurance marks, a record marked deleted and a KOD_KEDU narrower than the new
// version's. The new version's SL.NEW brings ordinary, suite-defined and system entries, some of
// which the installed dictionary already has under other codes.
#include "library/cipher.h"
#include "sample/sample_parts.h"

namespace qaro::sample {

namespace {

const std::string kWart100("\x64\x00\x00\x00", 4);

Structure old_dictionary_structure() {
    return {{"KOD", 'C', 3, 0},    {"SKROT", 'C', 5, 0},  {"MNEMO", 'C', 10, 0},  {"NAZWA", 'C', 40, 0},
            {"PTRUP3", 'C', 10, 0}, {"WART", 'C', 4, 0}, {"KOD_KEDU", 'C', 8, 0}};
}

Structure dictionary_structure() {
    return {{"KOD", 'C', 3, 0},    {"SKROT", 'C', 5, 0},  {"MNEMO", 'C', 10, 0},  {"NAZWA", 'C', 40, 0},
            {"PTRUP3", 'C', 10, 0}, {"WART", 'C', 4, 0}, {"KOD_KEDU", 'C', 12, 0}};
}

Row entry(const char* kod, const char* skrot, const char* mnemo, const char* nazwa, const char* ptrup3 = "") {
    return {{"KOD", Value(kod)}, {"SKROT", Value(skrot)}, {"MNEMO", Value(mnemo)}, {"NAZWA", Value(nazwa)},
            {"PTRUP3", Value(ptrup3)}};
}

Row with(Row r, const char* field, Value v) {
    r.push_back({field, std::move(v)});
    return r;
}

Structure leave_structure() {
    return {{"NAZWA", 'C', 30, 0}, {"PTRUP3", 'C', 10, 0}, {"KOD_SL", 'C', 3, 0}, {"DNI", 'N', 3, 0}};
}

Row leave(const char* nazwa, const char* ptrup3, const char* kod_sl, int dni) {
    return {{"NAZWA", Value(nazwa)}, {"PTRUP3", Value(ptrup3)}, {"KOD_SL", Value(kod_sl)}, {"DNI", Value(dni)}};
}

}  // namespace

void old_dictionary(SampleWriter& w) {
    w.table("SLOWNIK.DBF", old_dictionary_structure(),
            {entry("# \"", "UWYP", "urlop wyp", "Urlop wypoczynkowy"),
             entry("# #", "UZAD", "urlop z`a`d", "Urlop na z`a`danie"),
             entry("# $", "UOKO", "urlop okol", "Urlop okolicznos`ciowy", "_au"),
             entry("# %", "UBEZ", "urlop bezp", "Urlop bezpl`atny"),
             with(entry("$ \"", "PODST", "podstawa", "Podstawa wymiaru skl`adek"), "WART", Value(kWart100)),
             entry("Z \"", "ZUSE", "emerytal.", "Ubezpieczenie emerytalne", "_am"),
             entry("Z #", "ZUSR", "rentowe", "Ubezpieczenie rentowe", "_al"),
             entry("Z $", "ZUSC", "chorobowe", "Ubezpieczenie chorobowe", "_an"),
             entry("Z %", "ZUSW", "wypadkowe", "Ubezpieczenie wypadkowe", "_ao"),
             entry("Z &", "ZUSZ", "zdrowotne", "Ubezpieczenie zdrowotne", "_ap"),
             entry("Z '", "ZUSF", "FP", "Fundusz Pracy", "_aw"),
             with(entry("A \"", "KIER", "kierownik", "Kierownik dzial`u"), "KOD_KEDU", Value("KEDU0001")),
             entry("A #", "KSIEG", "ksie`gowa", "Gl`o`wna ksie`gowa"),
             entry("A #", "KSIEG", "ksie`gowa", "Gl`o`wna ksie`gowa"),   // an exact copy of the entry above
             entry("A $", "PORT", "portier", "Portier"),          // the user's own entry
             with(entry("A %", "STARY", "stary", "Usunie`te stanowisko"), "*", Value(true)),
             entry("9 1", "SYS1", "stara", "Stara nazwa systemowa 1"),
             entry("9 2", "SYS2", "systemowa", "Nazwa systemowa 2")});
    w.catalog({"SLOWNIK", path::kSystem, "SLOWNIK", 40, false, "SLOWNIK", "KOD"});

    w.table("kadry\\URLOPY.DBF", leave_structure(),
            {leave("Urlop wypoczynkowy", "_op", "X 1", 26), leave("Urlop na z`a`danie", "_uw", "", 4),
             leave("Urlop okolicznos`ciowy", "_au", "# 1", 2), leave("Urlop bezpl`atny", "", "# %", 0),
             with(leave("Urlop dawny", "_op", "X 9", 1), "*", Value(true))});
    w.catalog({"URLOPY", path::kKadry, "URLOPY", 41, false, "URLOPY", "KOD_SL"});

    VariableSet kadry_pp;
    kadry_pp.set("symbol_u_1", Value("X 1X 2X 3"), Scope::Public);
    kadry_pp.set("symbol_ob", Value("O 1"), Scope::Public);
    kadry_pp.set("symbol_ww", Value(2), Scope::Public);
    kadry_pp.set("kadry_opis", Value("Ustawienia kadrowe"), Scope::Public);
    w.variable_file("kadry\\kadry_pp.xpf", kadry_pp);

    VariableSet zus;
    zus.set("zsx_zus3", Value("X 1"));
    zus.set("zsx_zus12", Value("Z %"));   // the code of the entry marked _ao: emptied
    zus.set("zsx_zus13", Value("Q 9"));   // not the code of the entry marked _ap: kept
    zus.set("zsx_pl12", Value("#B"));
    zus.set("zsx_pl13", Value("#X"));
    zus.set("zsx_dni3", Value("!x"));
    zus.set("zsx_opis", Value("Ustawienia ubezpieczen`"));
    zus.set("zus_wersja", Value("26.10"));   // not a ZSX_ setting: not written back
    w.variable_file("SPEC\\ZAS.ZUS", zus);

    VariableSet pomost;
    pomost.set("pikheader", Value(ZASZYFR("System qaroVORANTA program POMOST")), Scope::Public);
    pomost.set("pik_kolor", Value(2), Scope::Public);
    w.variable_file("pomost.xpf", pomost);
}

void material_dictionary(SampleWriter& w) {
    w.structure_file("SLOWNIK", dictionary_structure());
    w.table("MODYFIK\\SL.NEW", dictionary_structure(),
            {entry("A \"", "KIER", "kierownik", "Kierownik"),
             entry("A 7", "KSIEG", "ksie`gowa", "Ksie`gowa"),          // present under another code
             entry("A 5", "DYREK", "dyrektor", "Dyrektor"),
             entry("A 6", "SEKR", "sekretar.", "Sekretarka"),
             with(entry("A 8", "USUN", "usunie`ta", "Pozycja usunie`ta"), "*", Value(true)),
             entry("# \"", "UWYP", "urlop wyp", "Urlop wypoczynkowy", "_op"),
             entry("# #", "UZAD", "urlop z`a`d", "Urlop na z`a`danie", "_uw"),
             entry("# 9", "UMAC", "urlop mac", "Urlop macierzyn`ski", "_um"),
             entry("K 1", "ZAKL", "zakl`ad", "Zakl`ad pracy", "_ak"),
             entry("Z \"", "ZUSE", "emerytal.", "Ubezpieczenie emerytalne", "_am"),
             entry("9 1", "SYS1", "nowa", "Nowa nazwa systemowa 1"),
             entry("9 3", "SYS3", "systemowa", "Nazwa systemowa 3")});
    w.table("MODYFIK\\SLOWNIK.DBF", dictionary_structure(),
            {entry("A \"", "KIER", "kierownik", "Kierownik"), entry("9 1", "SYS1", "nowa", "Nowa nazwa systemowa 1"),
             entry("B \"", "KASA", "kasa", "Kasa zakl`adowa")});
    w.table("MODYFIK\\URLOPY.DBF", leave_structure(),
            {leave("Urlop wypoczynkowy", "_op", "", 26), leave("Urlop na z`a`danie", "_uw", "", 4),
             leave("Urlop okolicznos`ciowy", "_au", "", 2)});
}

}  // namespace qaro::sample
