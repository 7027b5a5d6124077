#include "modyfik/employee_tables.h"

namespace qaro {

// not built yet
void MOD_PLACE_DBP(MigrationState&) {}
void UZUSUN0PRAC(MigrationState&) {}
std::string UZWYPNRPRAC(MigrationState&) { return ""; }
void MOD_MAIN_UR(MigrationState&) {}
void MOD_MAIN_PLEC(MigrationState&) {}

}  // namespace qaro
