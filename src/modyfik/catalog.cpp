#include "modyfik/catalog.h"

namespace qaro {

void rebuild_catalog(MigrationState&) {}   // not built yet

}  // namespace qaro
