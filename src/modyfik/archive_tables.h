// The payroll archive ARCHIW.DBF (retention, added fields) and its algorithms ARCH_ALG.DBF.
//
// ARCHIW.DBF keeps one record per archived payroll item; its character field WARTOSCI holds the
// item's values, four bytes per month, so its width is the retention period (144 = 3 years).
// Each step that changes the archive rebuilds it into a new table beside it and renames that into
// place, so the archive on disk is always the old one or the new one.
#pragma once

#include <string>
#include <vector>

#include "modyfik/migration_state.h"
#include "values/value.h"

namespace qaro {

// Lets the user lengthen the retention period (the width of WARTOSCI): every record keeps its old
// values at the start of the field, followed by zero bytes for the added months.
void MOD_ARCHIW(MigrationState& st);
// Adds NR_LIST (half as wide as WARTOSCI, after it) and NR_BIEZ (2, after MIES_BIEZ), both filled
// with zero bytes, when the archive lacks them.
void UZUP_ARCHIW(MigrationState& st);
// Adds the payroll class code NR_KL (1, after NR_PRAC), filled by DAJ_KODKL.
void MOD_STRARCHIW(MigrationState& st);
// The three steps above in the driver's order, carried out as one rebuild of the archive: the
// retention question first, then every change of the three at once, so that a company's largest
// table is rewritten once. The result is the one the three steps give one after the other.
void archive_phase(MigrationState& st);
// Brings the new version's archive algorithms into ARCH_ALG.DBF: missing names are added, the
// description of every shipped name is taken over.
void MOD_ARCH_ALG(MigrationState& st);

// The retention periods offered for a WARTOSCI `width` bytes wide, in order: option text and new
// width; "Bez zmian" (no width) closes the list when any period is offered. Empty: none offered.
struct RetentionOption {
    std::string text;
    int width = 0;   // 0: unchanged
};
std::vector<RetentionOption> retention_options(int width);

// The payroll class number of a payroll component code: the character code of the code's first
// character minus 32 (0 for an empty code). The suite derives a component's class from the
// character that opens its code, the same rule that gives a new NR_KL of DANEPLAC its default.
int KLASA_SP(const Value& code);

// The class code of the archive record on which the work area "ARCHIW" stands: the character
// whose code is 32 plus KLASA_SP of its SK_PLAC. Because KLASA_SP is the first character's code
// minus 32, this is the first character of SK_PLAC itself (a blank for an empty component).
std::string DAJ_KODKL();

}  // namespace qaro
