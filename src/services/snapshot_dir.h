// The pre-update copy of an installed system lives in one directory inside the system directory
// (see tools/snapshot.h). Every walk over a system tree (the index clean-up, the conversion of
// variable files, the search for installed systems, the clean-up) must leave that directory
// alone: it holds the old version's tables, indexes and variable files, which are not the
// system's live files.
#pragma once

#include <string_view>

#include "values/value.h"

namespace qaro {

// Name of the copy's directory inside the system directory (an 8.3 name).
inline constexpr std::string_view kSnapshotDirName = "_VOR_KOP";

// The lock file of the system directory, there while an update, a migration or a restore runs
// (tools/system_lock.h).
inline constexpr std::string_view kLockFileName = "_VOR_LCK";

// A directory entry of that name, in any letter case.
inline bool is_snapshot_dir_name(std::string_view name) { return equal_nocase(name, kSnapshotDirName); }

}  // namespace qaro
