// Variable files read and rewritten by migration steps. A step works on a set of its own, so that
// what one file holds never travels into another, and a file that cannot be read is left exactly
// as it is (never replaced by one holding only what the step set).
#pragma once

#include <string_view>

#include "modyfik/migration_state.h"
#include "values/variable_set.h"

namespace qaro {

// Adds the variables of `file` to `set`. False, after one message naming the file, when it
// cannot be read or is not an intact variable file.
bool read_variable_file(MigrationState& st, std::string_view file, VariableSet& set);

// Replaces `file` (atomically) with the variables of `set` matching `mask`. False, after one
// message naming the file, when it could not be written; the file is then as it was.
bool write_variable_file(MigrationState& st, std::string_view file, std::string_view mask, const VariableSet& set);

}  // namespace qaro
