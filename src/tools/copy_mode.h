// Copy mode: refreshes only the suite's executables from a package into a directory.
#pragma once

#include <string>
#include <string_view>

namespace qaro {

// Stages the copy-mode members of `src` + "QAROVOR.DAT" into `tmpkat` + "ARCH\".
bool PRZYG_EXY(std::string_view modules, std::string_view src, std::string_view tmpkat);
// Renames the staged archives for the unpacking batch and runs it in `tmpkat`. A staged file
// that cannot be copied is reported (its name and the reason) and gives false before the batch
// runs; a failed unpacker run throws LeaveSequence (RUN_PRG); otherwise true.
bool ROZPARCH(std::string_view modules, std::string_view tmpkat);
// The seven steps of copy mode; true when steps 2 to 6 succeeded. A failed unpacking run counts
// as a failed step 5. `why`, when given, receives the reason of a failure (English).
bool KOPEXEKI(std::string_view adana, std::string_view dst, std::string_view tmpkat, std::string* why = nullptr);
// Copies every file of `tmpkat` + "EXE\" into `dst`; false when `dst` cannot be made or an
// executable cannot be copied (one message names the first that failed and the reason; the
// others are still tried).
bool KOPKATEXE(std::string_view tmpkat, std::string_view dst);

}  // namespace qaro
