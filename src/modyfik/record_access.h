// Finding and changing records of an open table by value, for the steps that look entries up by
// a code or a mark and set a few fields.
#pragma once

#include <string_view>

#include "platform/table/work_area.h"
#include "platform/value.h"

namespace qaro {

// Positions the area on the first record, in its active order, whose `field` equals `value` when
// trailing blanks are ignored on both sides; the active order must be an index on `field`. False
// (the position is then undefined) when there is none. Unlike a partial-key seek, "AB" does not
// find "ABC".
bool seek_exact(WorkArea& a, std::string_view field, std::string_view value);

// Stores `value` (converted as record copying by name converts it) into `field` of the current
// record, but only when the field would change, so that a step run again over its own result
// leaves the table as it is. A field the table lacks, or a value that does not suit it, changes
// nothing. False only when the store itself failed.
bool store_if_changed(WorkArea& a, std::string_view field, const Value& value);

}  // namespace qaro
