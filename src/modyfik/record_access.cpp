#include "modyfik/record_access.h"

#include <cstring>
#include <string>

#include "platform/table/field_codec.h"

namespace qaro {

bool seek_exact(WorkArea& a, std::string_view field, std::string_view value) {
    const std::string want = rtrim(value);
    if (!a.seek(Value(want))) return false;
    // Keys beginning with `want` are together in the order; the one equal to it, if any, is
    // among them.
    while (!a.eof()) {
        const std::string have = rtrim(a.get(field).text());
        if (have == want) return true;
        if (have.compare(0, want.size(), want) != 0) return false;
        if (!a.skip(1)) return false;
    }
    return false;
}

bool store_if_changed(WorkArea& a, std::string_view field, const Value& value) {
    const int pos = a.field_pos(field);
    if (pos == 0 || !a.table() || a.eof()) return true;
    const FieldDef& def = a.table()->structure()[static_cast<std::size_t>(pos - 1)];
    const Value v = convert_for_field(def, value);
    if (v.is_nil()) return true;
    if (def.type == 'M') {
        if (a.get(pos).text() == v.text()) return true;
    } else {
        std::string bytes(static_cast<std::size_t>(def.width), ' ');
        if (!encode_field(def, v, bytes.data())) return true;
        if (std::memcmp(a.table()->field_bytes(pos - 1), bytes.data(), bytes.size()) == 0) return true;
    }
    return a.put(pos, v);
}

}  // namespace qaro
