// The dictionary SLOWNIK.DBF: the new version's entries merged in, duplicate codes removed.
#pragma once

#include <string>

#include "modyfik/migration_state.h"

namespace qaro {

void ZMIEN_SLOWNIK(MigrationState& st);
// The next free code of group `symbol` in the dictionary open as "_slownik".
std::string USTAL_KOD(MigrationState& st, char symbol);

}  // namespace qaro
