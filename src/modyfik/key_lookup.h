// Finding a record by the whole value of its key field through the area's index.
#pragma once

#include <string_view>

#include "platform/table/work_area.h"
#include "platform/value.h"

namespace qaro {

// Seeks `key` in `area`, whose active index is on the single field `field`, and tells whether a
// record holds exactly that value. A text is first padded or cut to the field's width, so that
// "A" does not find "AB" (a seek alone matches on a beginning); a value of another type is
// converted as record copying by name would store it. False when the area lacks the field.
bool seek_exact(WorkArea& area, std::string_view field, const Value& key);

}  // namespace qaro
