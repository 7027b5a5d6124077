// The tables the new version ships with its own contents: copied over or merged into the
// installed ones, and the reference tables whose contents are refreshed.
#pragma once

#include <cstddef>
#include <string_view>

#include "modyfik/migration_state.h"

namespace qaro {

inline constexpr std::size_t kShippedTableCount = 37;
inline constexpr std::size_t kShippedTableCountShort = 34;

// Element 2 of the installation description, read as the driver reads it: anything but a logical
// false counts as true (the installer always sets it true). True makes the shipped KEDUDANE.DBF
// replace the installed one.
bool opis_flag();

// True when the table file `plik` holds no records (records marked deleted not counted).
bool CZY_PUSTY(MigrationState& st, std::string_view plik);

// Applies the copy rule or keyed merge of the shipped table at `index` (0-based, list order).
void apply_shipped_table(MigrationState& st, std::size_t index);

// Content refreshes: the shipped table replaces the installed one after the user's values of the
// chosen fields were carried into it.
void refresh_daneplac(MigrationState& st);
void refresh_slow_zes(MigrationState& st);
void POPR_KDANE(MigrationState& st, bool czy_alg);

// Removes duplicate entries from KEDUPLAC.DBF.
void NAPR_KEDUPLAC(MigrationState& st);
// Adds the four archive-sum functions FUNCTION.DBF lacks.
void MOD_FUNCTION(MigrationState& st);

}  // namespace qaro
