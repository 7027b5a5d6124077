/*
 * The converted value is stored only when it differs. A memo is compared as a value, and any other
 * field by the bytes encode_field produces against the record's bytes.
 */
#include "modyfik/record_update.h"

#include <cstring>

#include "platform/table/field_codec.h"

namespace qaro {

bool put_changed(WorkArea& area, std::string_view field, const Value& value) {
    const int pos = area.field_pos(field);
    // A missing field or table is not a failed store.
    if (pos == 0 || !area.table()) return true;
    const FieldDef f = area.structure()[static_cast<std::size_t>(pos - 1)];
    const Value v = convert_for_field(f, value);
    if (v.is_nil()) return true;
    if (f.type == 'M') {
        if (area.get(pos) == v) return true;
    } else {
        // Compared as the field would store it (a text cut or padded, a number rounded).
        std::string bytes(static_cast<std::size_t>(f.width), ' ');
        if (!encode_field(f, v, bytes.data())) return true;
        if (std::memcmp(bytes.data(), area.table()->field_bytes(pos - 1), bytes.size()) == 0) return true;
    }
    return area.put(pos, v);
}

bool copy_record_changed(WorkArea& from, WorkArea& to) {
    const Structure s = from.structure();
    bool ok = true;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (to.has_field(s[i].name)) ok = put_changed(to, s[i].name, from.get(static_cast<int>(i) + 1)) && ok;
    return ok;
}

}  // namespace qaro
