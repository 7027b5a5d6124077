// Finding and changing records of an open table by value, for the steps that look entries up by
// a code or a mark, set a few fields, or carry a record into another table by field name. Every
// store changes a field only when its value would change, so that a step run again over its own
// result leaves the table as it is (and a stage that nothing changed is not put in place).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/work_area.h"
#include "values/value.h"

namespace qaro {

// Positions `area`, whose active index is on the single field `field`, on the first record (in
// that order) whose `field` holds exactly `key`; trailing blanks do not count, so "A" does not
// find "AB" (a seek alone matches on a beginning). A value of another type is compared as record
// copying by name would store it. False when there is none (the position is then undefined) or
// the area lacks the field.
bool seek_exact(WorkArea& area, std::string_view field, const Value& key);

// Stores `value`, converted as record copying by name converts it, into `field` of the current
// record when the field would change. A field the table lacks, or a value that does not suit it,
// changes nothing. False only when the store failed (the area's status says why).
bool put_if_changed(WorkArea& area, std::string_view field, const Value& value);

// Carries the current record of `from` into the current record of `to` by field name: every field
// of `from`, or only the named ones; fields `to` lacks are passed over. False when a store failed.
bool carry_by_name(WorkArea& from, WorkArea& to, const std::vector<std::string>& fields = {});

}  // namespace qaro
