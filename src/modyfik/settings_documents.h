// The document list, the modules' settings and the cash-office sample data.
#pragma once

#include <array>

#include "modyfik/migration_state.h"

namespace qaro {

// Brings the new version's document list MODYFIK\DOKUMENT.DBF into DOKUMENT.DBF: a document the
// installation lacks is added with the shipped values; one it has is no longer editable (EDYCJA
// false), except the archive header "NAGARCH", which the user keeps editing.
void MOD_DOKUMENT_DBF(MigrationState& st);
// With PIK_MENU true in place.xpf, UPR_OPC2.DBF is put in place of UPR_OPC.DBF.
void MOD_UPR_OPC(MigrationState& st);
// Lengthens pik_pic_na of every module configuration file (bank, kadry, place, podatek, zus,
// pomost) to 25 characters by repeating its last character.
void MOD_MEMS(MigrationState& st);
// Marks deleted the two sample entries that earlier versions installed as records 1 and 2 of the
// cash-office table KASA.DBF.
void BADKASA(MigrationState& st);

// A sample cash-office entry as earlier versions installed it: its record number and the values
// of the nine fields BADKASA compares (with blanks around them removed).
struct CashSampleEntry {
    int record;
    const char* typ;        // TYP
    const char* numer_ks;   // NUMER_KS
    const char* miasto;     // MIASTO: city
    const char* kod;        // KOD: postal code
    const char* poczta;     // POCZTA: post office
    const char* ulica;      // ULICA: street
    const char* nr_d;       // NR_D: house number
    const char* skrytka;    // SKRYTKA: post-office box
    const char* konto;      // KONTO: account
};

// The two sample entries, exactly as the previous version's sample company installs them (the
// sample system writes them from here, so the two cannot drift apart). A company's own entry
// differs from them in at least one of these values and is never touched.
inline constexpr std::array<CashSampleEntry, 2> kCashSampleEntries = {{
    {1, "F", "1", "Przykladowo", "00-001", "Przykladowo", "Kasowa", "1", "", "11 1111 1111 1111 1111 1111 1111"},
    {2, "F", "2", "Wzorowo", "99-999", "Wzorowo", "Probna", "2", "12", "22 2222 2222 2222 2222 2222 2222"},
}};

}  // namespace qaro
