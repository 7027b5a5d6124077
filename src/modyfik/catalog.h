// The catalog of tables (place.dbn) and the path list (place.dbp) on update.
//
// The catalog is rebuilt in a work table MODYFIK\place.new: the installed entries (index
// definitions widened to 240 and 800), then the eight catalog fragments of MODYFIK\ applied in
// their order. The result, sorted on PRIORYTET, is written beside place.dbn and renamed over it,
// so place.dbn is always the installed catalog or the rebuilt one.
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
// st.place_dbp. False, after a message naming it, when place.dbn is missing or cannot be opened:
// nothing has been written then and the migration cannot go on. When the rebuilt catalog cannot
// be written the installed one stays, the problem is shown, the lookup is filled from the
// installed catalog and the result is true.
bool rebuild_catalog(MigrationState& st);

}  // namespace qaro
