// Fixed dictionary entries, leave codes and insurance settings that point into the dictionary.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

bool UZ_PTRUP3(MigrationState& st);
bool MOD_URLOPY(MigrationState& st);
void MOD_SLOWNIK(MigrationState& st);
bool MOD_ZSXZUS(MigrationState& st);

}  // namespace qaro
