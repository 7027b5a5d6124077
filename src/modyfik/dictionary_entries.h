// Fixed dictionary entries, leave codes and insurance settings that point into the dictionary.
//
// Besides its code, a dictionary entry may carry a role mark in PTRUP3 ("_op", "_am"...) through
// which the leave types and the insurance settings find it whatever code it has in a given
// installation.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// With the dictionary open as "_slownik": the entry coded hash, blank, double quote gets the mark
// "_op" and the entry coded "# #" the mark "_uw" (the first of each). The area is left on the
// record it stood on.
bool UZ_PTRUP3(MigrationState& st);

// With the dictionary open as "_slownik": the leave types of URLOPY.DBF marked "_op", "_uw" or
// "_au" get the code of the dictionary entry of the same mark (empty when there is none), and
// symbol_u_1 of the personnel settings kadry_pp (beside URLOPY.DBF) the three codes joined.
// The public symbol_* variables stay in the run's variable set with their defaults, or with the
// values of kadry_pp when it was read. Without kadry_pp: "Brak pliku kadry_pp.mem !".
bool MOD_URLOPY(MigrationState& st);

// KOD_KEDU widened to 12 characters; the entry "$ " + double quote gets the value 1000; the entry
// "$ $" ("bez kadr", 2000) is added when it is missing and the personnel program is not installed.
void MOD_SLOWNIK(MigrationState& st);

// The ZSX_ settings of SPEC\ZAS.ZUS pointed at the dictionary's marked entries and set to their
// fixed values; the file keeps only its ZSX_ variables. A dictionary that cannot be read leaves
// the settings taken from it as they were.
bool MOD_ZSXZUS(MigrationState& st);

}  // namespace qaro
