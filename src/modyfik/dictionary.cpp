#include "modyfik/dictionary.h"

namespace qaro {

// not built yet
void ZMIEN_SLOWNIK(MigrationState&) {}
std::string USTAL_KOD(MigrationState&, char) { return ""; }

}  // namespace qaro
