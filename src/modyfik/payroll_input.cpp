#include "modyfik/payroll_input.h"

namespace qaro {

// not built yet
void PAR_DANEPLAC(MigrationState&) {}
void MOD_DANE_WE(MigrationState&) {}
void NEW_DANE_WE(MigrationState&) {}
void UZ_DPLAC(MigrationState&) {}

}  // namespace qaro
