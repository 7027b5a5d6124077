// Storing values into the current record of a table only where they differ from what it holds,
// so that a step run again over its own result changes nothing (and a working copy that nothing
// changed is not put in place).
#pragma once

#include <string_view>

#include "platform/table/work_area.h"
#include "platform/value.h"

namespace qaro {

// Stores `value`, converted as record copying by name converts it, into `field` of the current
// record of `area` when the field would change. A field the table lacks, or a value that does
// not suit it, changes nothing. False only when the store failed.
bool put_changed(WorkArea& area, std::string_view field, const Value& value);

// Copies the current record of `from` into the current record of `to` by field name (fields the
// target lacks are passed over), storing only the fields that change. False when a store failed.
bool copy_record_changed(WorkArea& from, WorkArea& to);

}  // namespace qaro
