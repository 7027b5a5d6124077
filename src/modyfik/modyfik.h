// The database migration of an update: brings the installed system's tables and variable files to
// the new version, from the material the new version unpacked into MODYFIK\.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// Runs every step of the migration in its fixed order with the system directory as the current
// directory; `qaro_pl` true is the full migration (the installer always passes true). Problems,
// events, progress and questions go to `reporter` (nullptr: the screen kit, interactively).
//
// The outcome says how it ended, with every problem once: completed; completed with warnings (a
// step left a table or a value as it was, and said so); or stopped (the migration could not go on
// without leaving the data inconsistent: the catalog or path list unusable, a write into a table
// failing for a full or failing disk, a table that stays in use, a question nobody could answer).
// A stopped migration leaves each table old or new, never half written; the caller undoes the
// update.
MigrationOutcome MODYFIK(bool qaro_pl, MigrationReporter* reporter = nullptr);

// The same on a state the caller keeps (st.qaro_pl chooses the full migration, st.reporter the
// reporter), so that what happened to each table can be looked at afterwards.
MigrationOutcome MODYFIK(MigrationState& st);

}  // namespace qaro
