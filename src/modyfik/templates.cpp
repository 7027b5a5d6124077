#include "modyfik/templates.h"

namespace qaro {

void copy_template_documents(MigrationState&) {}   // not built yet

}  // namespace qaro
