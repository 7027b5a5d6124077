// The payroll component definitions (DANEPLAC.DBF) and the employees' input data (DANE_WE.DBF).
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

void PAR_DANEPLAC(MigrationState& st);
void MOD_DANE_WE(MigrationState& st);
void NEW_DANE_WE(MigrationState& st);
void UZ_DPLAC(MigrationState& st);

}  // namespace qaro
