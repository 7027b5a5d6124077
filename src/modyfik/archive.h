// The payroll archive ARCHIW.DBF (retention, added fields) and its algorithms ARCH_ALG.DBF.
#pragma once

#include <string>

#include "modyfik/migration_state.h"

namespace qaro {

void MOD_ARCHIW(MigrationState& st);
void UZUP_ARCHIW(MigrationState& st);
void MOD_STRARCHIW(MigrationState& st);
void MOD_ARCH_ALG(MigrationState& st);

}  // namespace qaro
