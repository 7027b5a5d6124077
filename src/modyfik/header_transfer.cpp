#include "modyfik/header_transfer.h"

namespace qaro {

bool ZMIEN_PIKHEADER(MigrationState&) { return true; }   // not built yet

}  // namespace qaro
