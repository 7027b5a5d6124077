// Removal of what an installation leaves in the system directory, and deletion of the files
// of a directory that match a mask.
#pragma once

#include <string>
#include <string_view>

#include "values/value.h"

namespace qaro {

// Deletes the tree under the staging directory `src` (when given), the migration working
// directory `dst`MODYFIK\, the listing, batch and unpacker files and the stray temporary files
// of an interrupted run left in `dst`. `opis` (the installation description) is not used.
// Files that cannot be deleted are left silently.
// With `dst` empty (the system directory is not known) nothing is touched. Returns true.
bool POSPRZATAJ(const Value& opis, std::string_view src, std::string_view dst);

// True for the name of a file the unpacking leaves at the top of the system directory and the
// clean-up removes (the listing, the batch, the unpacker and its archives), in any letter case.
bool is_installation_leftover(std::string_view name);

// Deletes every plain file of `katalog` (ending with a backslash) matching `szablon`;
// subdirectories are not entered, files that cannot be deleted are left silently.
void DELFILE(std::string_view katalog, std::string_view szablon);

// Deletes the temporary files of our own naming ("~Q" + six hex digits + ".TMP",
// FileSystem::temp_name_beside) directly in `dir`, which a run killed while it replaced a file
// leaves behind. Subdirectories are not entered; other files are never touched. Returns how
// many were deleted.
int remove_stray_temp_files(std::string_view dir);

// True for a file name of that form (any letter case).
bool is_own_temp_name(std::string_view name);

}  // namespace qaro
