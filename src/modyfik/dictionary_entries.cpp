#include "modyfik/dictionary_entries.h"

namespace qaro {

// not built yet
bool UZ_PTRUP3(MigrationState&) { return true; }
bool MOD_URLOPY(MigrationState&) { return true; }
void MOD_SLOWNIK(MigrationState&) {}
bool MOD_ZSXZUS(MigrationState&) { return true; }

}  // namespace qaro
