// qarotool migrate --dry-run: the migration of an installed system run on a scratch copy of it,
// with a report per table of what it would do. The system directory is only read.
#pragma once

#include <string>

namespace qaro::tool {

// `sysdir` is the system directory's DOS path on the run's file system (fs()), which the dry run
// replaces by its own. `full` chooses the full migration. Returns the process exit code: 0 when
// the dry run went through, 1 when the copy could not be made or the migration stopped.
int migrate_dry_run(const std::string& sysdir, bool full);

}  // namespace qaro::tool
