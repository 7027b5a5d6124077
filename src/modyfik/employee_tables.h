// Employee master tables and the contracts module's tables.
#pragma once

#include <string>

#include "modyfik/migration_state.h"

namespace qaro {

// Adds the contracts directory to the path list open (as a working copy) under the alias "PLACE";
// leaves it on the record where it found it.
void MOD_PLACE_DBP(MigrationState& st);
// Removes the records of employee number 0 from every contracts table.
void UZUSUN0PRAC(MigrationState& st);
// The employee number of the contract list record being rebuilt ("TYMCZ" current).
std::string UZWYPNRPRAC(MigrationState& st);
// Copies the date of birth from MAIN_2.DBF into MAIN.DBF: a valid date only, over MAIN's own only
// in the update that brings MAIN_2's structure file (st.main2_introduced), else only where MAIN's
// date is empty.
void MOD_MAIN_UR(MigrationState& st);
// Fills an empty dictionary code of the employees when the personnel module is not installed.
void MOD_MAIN_PLEC(MigrationState& st);

}  // namespace qaro
