// The catalog of tables (place.dbn) and the path list (place.dbp) on update.
//
// The catalog is rebuilt as a stage beside place.dbn (staged_table.h): the installed entries (index
// definitions widened to 240 and 800), then the eight catalog fragments of MODYFIK\ applied in
// their order, packed and sorted on PRIORYTET, renamed over place.dbn; so place.dbn is always the
// installed catalog or the rebuilt one.
#pragma once

#include <array>

#include "modyfik/migration_state.h"

namespace qaro {

// How a catalog fragment is applied to the catalog.
enum class MergeMode {
    ChangeOnly = 0,    // changes entries the catalog has
    ChangeOrAdd = 1,   // changes entries the catalog has and adds the others
    Remove = 2,        // removes the listed entries
};

struct CatalogFragment {
    const char* file;   // in MODYFIK\ .
    MergeMode mode;
    bool company;       // added entries take the directory of the catalog's PRZEDS entry
};

// The fragments in the order they are applied.
extern const std::array<CatalogFragment, 8> kCatalogFragments;

// Rebuilds place.dbn from the installed catalog and the catalog fragments (with an inner bar over
// the fragments), fills st.place_dbn, brings the path list up to date (MOD_PLACE_DBP) and fills
// st.place_dbp (path_list.h). Without them no table can be found: when place.dbn or place.dbp is
// missing or cannot be opened or read (checked before anything is written), or either cannot be
// written, the problem naming it stops the migration and the result is false; a catalog that was
// not rewritten is then as it was. Entry names that are no plain DOS names are warned of and left
// out of the lookup (and never taken from a fragment).
bool rebuild_catalog(MigrationState& st);

}  // namespace qaro
