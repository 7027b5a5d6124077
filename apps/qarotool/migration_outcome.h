// How qarotool migrate and its dry run end: every problem of the migration on standard error,
// one line each ("qarotool migrate: warning: ..."), and the exit code: 0 when the migration
// completed, 1 when it completed with warnings or stopped.
#pragma once

#include <string>

#include "modyfik/migration_report.h"

namespace qaro::tool {

// The problem in one line: its message's lines joined, as the user reads them (UTF-8).
std::string problem_text(const Problem& p);

// Prints the problems of `outcome` for `command` and returns the exit code.
int report_outcome(const char* command, const MigrationOutcome& outcome);

}  // namespace qaro::tool
