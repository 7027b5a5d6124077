// Where a table of the installed system lives, from the catalog lookup.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "modyfik/migration_state.h"

namespace qaro {

// The migration's working directory under the system directory, where the new version's material
// lies and every temporary table and index is made.
inline constexpr const char* kWorkDir = "MODYFIK\\";

// The record of the path list (counted from 1, records marked deleted included, as the suite's
// programs count them) that path code `code` selects: code c selects record |c| - 1. Nothing for
// code 0 (the system directory, no record) and for a code that selects no record of a list of
// `records`: code 1 and codes past the end.
std::optional<std::size_t> path_record(int code, std::size_t records);

// The directory (relative to the system directory, ending in a backslash, or "" for the system
// directory itself) of the table named `baza` (without extension; letter case and surrounding
// blanks ignored). "" for a name missing from the catalog and for path code 0. Nothing when the
// table has no usable directory: its code selects no record of the path list, or the record's
// text is no plain directory under the system directory. The catalog phase warned of each such
// entry once; a step that gets nothing skips the table and never looks for it elsewhere.
std::optional<std::string> PATH_TO_DBF(const MigrationState& st, std::string_view baza);

// The file of a table in its directory: PATH_TO_DBF of the name without extension followed by
// `file_name` ("ARCHIW.DBF" -> "FIRMA.ARC\ARCHIW.DBF"); nothing when PATH_TO_DBF gives nothing.
std::optional<std::string> table_file(const MigrationState& st, std::string_view file_name);

}  // namespace qaro
