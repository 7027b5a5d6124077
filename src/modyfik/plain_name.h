// The names the migration reads from files it did not write itself (the catalog place.dbn, the
// catalog fragments of MODYFIK\, the path list place.dbp) become parts of the paths of the files
// it opens, changes and creates. Only plain DOS names under the system directory may: the rules
// that package members obey (no drive, no root, no "..", no device name, no wildcard) and, for
// every name, the 8.3 form. Anything else is refused before any file is touched.
#pragma once

#include <string_view>

namespace qaro {

// True when `path`, relative to the system directory (the migration's current directory), stays
// under it in plain DOS names: names separated by single backslashes, one backslash allowed at
// the end (a directory); each name at most 8 characters, optionally followed by a dot and an
// extension of at most 3; no name "." or "..", no device name (CON, NUL, COM1...), no blank,
// wildcard, control character or any of  " * + , / : ; < = > [ ] |.
bool is_plain_system_path(std::string_view path);

// A table name of the catalog (BASE_NAME, trimmed): one plain name without an extension, since
// the table's file is the name followed by ".DBF".
bool is_plain_table_name(std::string_view name);

// A directory of the path list (PATH_TEXT, trimmed): empty for the system directory itself,
// otherwise plain names each followed by a backslash ("kadry\", "FIRMA.ARC\", "DANE\2024\").
bool is_plain_directory(std::string_view text);

}  // namespace qaro
