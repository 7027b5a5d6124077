// The dictionary SLOWNIK.DBF: the new version's entries merged in, duplicate codes removed.
//
// An entry's code KOD is three characters: a group character, a blank and an ordinal character.
// The new version ships its dictionary as MODYFIK\SL.NEW. Ordinary entries are recognised by
// their short name SKROT, entries the suite defines by their mark PTRUP3, system entries (group
// "9") by their code. Every change is made on a working copy of the installed dictionary, which
// is put in place once the merge and the clean-up are done.
#pragma once

#include <string>

#include "modyfik/migration_state.h"

namespace qaro {

// The merge of MODYFIK\SL.NEW (when both dictionaries are present), then the clean-up: of
// entries with equal codes the first in code order stays (record order among them), the others
// are removed; at its end the leave types are pointed at the dictionary (MOD_URLOPY). A shipped
// entry whose group has no free ordinal left is not added; one message names the group.
void ZMIEN_SLOWNIK(MigrationState& st);

// The next free code of group `symbol` in the dictionary open as "_slownik": the symbol, a blank
// and the ordinal above the group's highest (the symbol and two blanks for a group without
// entries). "" when the group is full (its highest ordinal is the character 255). The area is
// left on the record it stood on.
std::string USTAL_KOD(MigrationState& st, char symbol);

}  // namespace qaro
