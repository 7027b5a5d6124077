// The declaration module's header completed with the tail of the master module's header.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

bool ZMIEN_PIKHEADER(MigrationState& st);

}  // namespace qaro
