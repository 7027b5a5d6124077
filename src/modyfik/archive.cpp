#include "modyfik/archive.h"

namespace qaro {

// not built yet
void MOD_ARCHIW(MigrationState&) {}
void UZUP_ARCHIW(MigrationState&) {}
void MOD_STRARCHIW(MigrationState&) {}
void MOD_ARCH_ALG(MigrationState&) {}

}  // namespace qaro
