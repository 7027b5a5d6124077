// The catalog of tables (place.dbn) and the path list (place.dbp) on update.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// Rebuilds place.dbn from the installed catalog and the eight catalog fragments of MODYFIK\ (with
// an inner bar over the fragments), fills st.place_dbn, brings the path list up to date
// (MOD_PLACE_DBP) and fills st.place_dbp. A catalog that cannot be opened is reported and the
// lookup stays empty.
void rebuild_catalog(MigrationState& st);

}  // namespace qaro
