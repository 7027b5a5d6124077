#include "modyfik/shipped_tables.h"

namespace qaro {

// not built yet
bool CZY_PUSTY(MigrationState&, std::string_view) { return false; }
void apply_shipped_table(MigrationState&, std::size_t) {}
void refresh_daneplac(MigrationState&) {}
void refresh_slow_zes(MigrationState&) {}
void POPR_KDANE(MigrationState&, bool) {}
void NAPR_KEDUPLAC(MigrationState&) {}
void MOD_FUNCTION(MigrationState&) {}

}  // namespace qaro
