// The new version's table put in place of an installed one ("copy the shipped file over it").
//
// The shipped table is checked first (a damaged one is reported and the installed table kept) and
// copied beside the target under a temporary name; renames put it in place, memo file first. When
// both tables have memo files, the new memo file is the installed one with the shipped texts added
// after it, and the copied table points at them there: until the table's own rename the installed
// table still finds all of its texts. Records marked deleted are copied as they are.
#pragma once

#include <string>

#include "modyfik/migration_state.h"

namespace qaro {

enum class ReplaceOutcome {
    Replaced,
    SourceMissing,   // nothing to copy: the installed table is kept, nothing shown
    Failed,          // reported; the installed table is as it was
};

// Puts `source` (a table file, its memo file beside it when it has memo fields) in place of
// `target`. A missing target is simply created. Both must be plain paths under the system
// directory (inside_system); either one that is not fails after its message.
ReplaceOutcome install_table_copy(MigrationState& st, const std::string& source, const std::string& target,
                                  const std::string& step);

// Copies a file that is not a table (a structure file, a document) over `target` through a
// temporary name. False after a message when it could not be copied or either path is no plain
// path under the system directory.
bool install_file_copy(MigrationState& st, const std::string& source, const std::string& target);

}  // namespace qaro
