// The declaration module's header completed with the tail of the master module's header.
//
// Both headers are the enciphered variable pikheader of a module configuration file in the
// system directory: master's and pomost's. The tail is master's plain header from its first
// ", " on (the whole header when it has none); pomost's header gets it appended unless it
// already holds it, and pomost is rewritten with its own pik variables only.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// Returns true. A missing file is named in a message ("Brak pliku: ..."), a damaged one too;
// master is never written, pomost only when both were read.
bool ZMIEN_PIKHEADER(MigrationState& st);

}  // namespace qaro
