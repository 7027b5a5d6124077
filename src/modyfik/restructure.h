// Restructuring of the installed tables into the new version's structure files (MODYFIK\*.STM),
// and the two table repairs that run beside it (MAIN_2 account fields, HO enciphering).
//
// A table whose structure differs from its structure file is rebuilt through rebuild_table: its
// records carried by field name into the new structure, a few changed fields converted and new
// fields given their defaults, the result renamed over the table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "modyfik/migration_state.h"

namespace qaro {

// The structure files in processing order; without the full migration only the first 34.
extern const std::array<const char*, 38> kStructureFiles;
inline constexpr std::size_t kStructureFilesShort = 34;

// True when the table file `source` has the structure of the structure file `destination` (same
// fields by name, type, width and decimals, in any order), or when either file is missing. A file
// that exists but cannot be opened is reported by name and also gives true: nothing can be rebuilt
// from it or into it.
bool CZY_STR_OK(MigrationState& st, std::string_view source, std::string_view destination);

// The account number joined from four parts: trimmed, empty parts left out, "-" between.
std::string TWORZ_KONTO(std::string_view k1, std::string_view k2, std::string_view k3, std::string_view k4);

// Rebuilds the table of one structure file when its structure differs (conversions and defaults
// of new fields included). A structure file never creates a table.
void restructure_table(MigrationState& st, std::string_view structure_file);

// Widens the account fields of MAIN_2.DBF (only when the full migration is not run). A field that
// is already wider than wanted keeps its width: account numbers are never cut.
void widen_main2_accounts(MigrationState& st);

// Brings DODATEK and PALETA of HO.DBF to enciphered form, each record once.
void encipher_ho(MigrationState& st);

}  // namespace qaro
