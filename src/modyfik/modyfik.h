// The database migration of an update: brings the installed system's tables and variable files to
// the new version, from the material the new version unpacked into MODYFIK\.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// Runs every step of the migration in its fixed order with the system directory as the current
// directory. `qaro_pl` true is the full migration (the installer always passes true). True unless
// the catalog place.dbn cannot be opened, which stops the migration before anything is written; a
// step that cannot do its work says so on screen and the migration goes on.
bool MODYFIK(bool qaro_pl);

// The same on a state the caller keeps (st.qaro_pl chooses the full migration), so that what
// happened to each table can be looked at afterwards.
bool MODYFIK(MigrationState& st);

}  // namespace qaro
