// The payroll component definitions (DANEPLAC.DBF) and the employees' input data (DANE_WE.DBF).
//
// Older versions kept all input values of one employee in one DANE_WE record, packed into the
// character field WARTOSCI as six-byte slots (2 bytes component code, then the value: 4 bytes, or
// 10 bytes for a long component, which then covers the next slot as well), with 3 bytes per slot
// in ARK_PRZEP and UZ_PRZEP. The new version keeps one record per employee and component.
#pragma once

#include "modyfik/migration_state.h"
#include "table/structure.h"

namespace qaro {

// Reads the component definitions of the installed DANEPLAC.DBF into st.installed_components
// while DANE_WE.DBF is still packed, before any step changes them: the packed slots are read with
// the lengths and flags they were written under.
void read_installed_components(MigrationState& st);
// Overwrites installed component definitions with the shipped templates of the same code
// (MODYFIK\DANEWZOR.DBF, those whose ZM_NAZW is false; with rmua.xpf present also every template
// of MODYFIK\DANERMUA.DBF). Templates whose code is not installed are not added.
void PAR_DANEPLAC(MigrationState& st);
// Adds (or widens to) ARK_PRZEP C 18 after WARTOSCI and UZ_PRZEP C 18 after it in a packed
// DANE_WE.DBF.
void MOD_DANE_WE(MigrationState& st);
// Converts a packed DANE_WE.DBF into one record per employee and component slot. Each slot is read
// with the definition of its code read before the update, else with the refreshed one; a code
// neither knows is read short, with a warning naming the employee and the code.
void NEW_DANE_WE(MigrationState& st);
// MOD_DANE_WE and NEW_DANE_WE in the driver's order, carried out as one rebuild when both change
// the table: the conversion reads the transfer fields the widening would only have padded, so the
// result is the one the two steps give one after the other.
void payroll_input_phase(MigrationState& st);
// Sets POKAZ of the contracts module's components (MODYFIK\DANEUMZ.DBF, by NR_KL + KOD) to "T"
// when the module is in use (exe\umzlec.exe and umzlec.xpf present), else to "N".
void UZ_DPLAC(MigrationState& st);

// The structure of the converted DANE_WE.DBF for a packed table of structure `packed`: NR_PRAC,
// KOD, WARTOSC, ARK_PRZEP, UZ_PRZEP, then every field of the packed table whose name begins with
// "SL_", in its order.
Structure converted_dane_we_structure(const Structure& packed);

}  // namespace qaro
