// The path list place.dbp during the catalog phase: one record per directory of the system, field
// PATH_TEXT. A catalog entry's path code c selects record |c| - 1 by its number, as the suite's
// own programs position on it: records marked deleted count like any other (their text is still
// in the file and the suite still reaches it), so codes never shift when a record is marked.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// The path list opens exclusively and every record reads. False after the stop message naming
// place.dbp and the reason (missing, held by another program, damaged, no field PATH_TEXT, fewer
// records in the file than its header gives): nothing has been written.
bool path_list_readable(MigrationState& st);

// Brings the path list up to date (MOD_PLACE_DBP, through a working copy renamed into place),
// fills st.place_dbp with the PATH_TEXT of every record, and warns once of each problem of the
// lookup (check_lookup). False after the stop message when the path list cannot be written.
bool update_path_list(MigrationState& st);

// Warns, once each, of a path list record whose text is no plain directory under the system
// directory (the tables of its code are skipped), of a catalog entry whose code selects no record
// (the table is skipped), and of a record marked deleted that a code selects (its directory is
// used, as the suite uses it). `deleted` holds the deletion mark of each record of st.place_dbp.
void check_lookup(MigrationState& st, const std::vector<bool>& deleted);

}  // namespace qaro
