/*
 * Seeks a key on its whole field width so that a match on a beginning is not taken as found.
 */
#include "modyfik/key_lookup.h"

#include "platform/table/field_codec.h"

namespace qaro {

bool seek_exact(WorkArea& area, std::string_view field, const Value& key) {
    const int pos = area.field_pos(field);
    // field_pos counts from 1, and 0 means no such field.
    if (pos == 0) return false;
    const FieldDef f = area.structure()[static_cast<std::size_t>(pos - 1)];
    Value k = convert_for_field(f, key);
    if (k.is_nil()) return false;
    // For example "A" in a width-3 field becomes "A  ".
    if (k.is_text()) k = Value(pad_right(k.text(), static_cast<std::size_t>(f.width)));
    return area.seek(k) && area.found();
}

}  // namespace qaro
