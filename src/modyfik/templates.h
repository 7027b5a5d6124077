// Template documents of the personnel module (kadry\*.dok).
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// Copies the new version's template documents that kadry\ lacks; asks whether to replace the
// archive header template when the system keeps RMUA settings.
void copy_template_documents(MigrationState& st);

}  // namespace qaro
