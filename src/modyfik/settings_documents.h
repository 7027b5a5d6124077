// The document list, the modules' settings and the cash-office sample data.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

void MOD_DOKUMENT_DBF(MigrationState& st);
void MOD_UPR_OPC(MigrationState& st);
void MOD_MEMS(MigrationState& st);
void BADKASA(MigrationState& st);

}  // namespace qaro
