/*
 * Finds and changes records by value through a WorkArea. Both seek_exact and put_if_changed first
 * convert the value with convert_for_field, and a nil result is treated as "no match" or "nothing
 * to store". put_if_changed writes only when the field's stored bytes would differ, and
 * carry_by_name stores each shared field through it.
 */
#include "modyfik/record_access.h"

#include <cstring>

#include "table/field_codec.h"

namespace qaro {

bool seek_exact(WorkArea& area, std::string_view field, const Value& key) {
    const int pos = area.field_pos(field);
    if (pos == 0) return false;
    const FieldDef f = area.structure()[static_cast<std::size_t>(pos - 1)];
    Value k = convert_for_field(f, key);
    if (k.is_nil()) return false;
    if (k.is_text()) {
        // The whole field's width: a seek then matches only the one value.
        const std::string t = rtrim(k.text());
        // A key longer than the field cannot equal any stored value. With a width of 3, "ABCD"
        // returns false instead of seeking the cut "ABC", which would find a different record.
        if (t.size() > static_cast<std::size_t>(f.width)) return false;
        k = Value(pad_right(t, static_cast<std::size_t>(f.width)));
    }
    return area.seek(k) && area.found();
}

bool put_if_changed(WorkArea& area, std::string_view field, const Value& value) {
    const int pos = area.field_pos(field);
    // When there is no such field or no current record (at end), nothing is stored, which counts
    // as success.
    if (pos == 0 || !area.table() || area.table()->at_end()) return true;
    const FieldDef f = area.structure()[static_cast<std::size_t>(pos - 1)];
    const Value v = convert_for_field(f, value);
    if (v.is_nil()) return true;
    if (f.type == 'M') {
        if (area.get(pos).text() == v.text()) return true;
    } else {
        // Compared as the field would store it (a text cut or padded, a number rounded).
        std::string bytes(static_cast<std::size_t>(f.width), ' ');
        // A value the field cannot encode is taken as unsuitable and leaves the field unchanged.
        if (!encode_field(f, v, bytes.data())) return true;
        if (std::memcmp(bytes.data(), area.table()->field_bytes(pos - 1), bytes.size()) == 0) return true;
    }
    return area.put(pos, v);
}

bool carry_by_name(WorkArea& from, WorkArea& to, const std::vector<std::string>& fields) {
    bool ok = true;
    if (fields.empty()) {
        const Structure s = from.structure();
        for (std::size_t i = 0; i < s.size(); ++i)
            if (to.has_field(s[i].name)) ok = put_if_changed(to, s[i].name, from.get(static_cast<int>(i) + 1)) && ok;
        return ok;
    }
    for (const auto& name : fields)
        if (from.has_field(name) && to.has_field(name)) ok = put_if_changed(to, name, from.get(name)) && ok;
    return ok;
}

}  // namespace qaro
