// Where a table of the installed system lives, from the catalog lookup.
#pragma once

#include <string>
#include <string_view>

#include "modyfik/migration_state.h"

namespace qaro {

// The migration's working directory under the system directory, where the new version's material
// lies and every temporary table and index is made.
inline constexpr const char* kWorkDir = "MODYFIK\\";

// The directory (relative to the system directory, ending in a backslash, or "" for the system
// directory itself) of the table named `baza` (without extension; letter case and surrounding
// blanks ignored). Path code c selects entry |c| - 1 of the path list, counted from 1. A name
// missing from the catalog, path code 0, and a code without an entry in the path list (1, or past
// its end) all give "".
std::string PATH_TO_DBF(const MigrationState& st, std::string_view baza);

// The file of a table in its directory: PATH_TO_DBF of the name without extension followed by
// `file_name` ("ARCHIW.DBF" -> "FIRMA.ARC\ARCHIW.DBF").
std::string table_file(const MigrationState& st, std::string_view file_name);

}  // namespace qaro
