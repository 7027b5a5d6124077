#include "modyfik/settings_documents.h"

namespace qaro {

// not built yet
void MOD_DOKUMENT_DBF(MigrationState&) {}
void MOD_UPR_OPC(MigrationState&) {}
void MOD_MEMS(MigrationState&) {}
void BADKASA(MigrationState&) {}

}  // namespace qaro
