/*
 * Exposes the selected work area to library code: each function takes work_areas().current() and
 * returns an empty or zero result when no table is in use, rather than failing. Field writes go
 * through WorkArea::put, so the index-key upkeep stays with the area.
 */
#include "table/table_functions.h"

#include "table/field_codec.h"
#include "table/work_area.h"

namespace qaro {

Value READ_REKORD() {
    WorkArea& w = work_areas().current();
    Array pairs;
    if (!w.used()) return Value(std::move(pairs));
    const Structure& s = w.table()->structure();
    pairs.reserve(s.size());
    // DbfTable::get takes a 0-based column, unlike WorkArea::get, so the loop index is passed as
    // it is.
    for (std::size_t i = 0; i < s.size(); ++i)
        pairs.emplace_back(Array{Value(s[i].name), w.table()->get(static_cast<int>(i))});
    return Value(std::move(pairs));
}

int WRITE_REKORD(const Value& pairs) {
    WorkArea& w = work_areas().current();
    if (!w.used() || !pairs.is_array()) return 0;
    const Structure& s = w.table()->structure();
    int stored = 0;
    for (const auto& p : pairs.array()) {
        if (!p.is_array() || p.array().size() < 2 || !p.array()[0].is_text()) continue;
        int pos = w.field_pos(p.array()[0].text());
        if (pos == 0) continue;
        const FieldDef& f = s[static_cast<std::size_t>(pos - 1)];
        const Value& given = p.array()[1];
        // A value already of the field's type is stored as given. Any other value goes through
        // convert_for_field, whose NIL result means no sensible conversion, and the field is left
        // untouched.
        const bool same = (given.is_text() && (f.type == 'C' || f.type == 'M')) ||
                          (given.is_number() && (f.type == 'N' || f.type == 'F')) || (given.is_date() && f.type == 'D') ||
                          (given.is_logical() && f.type == 'L');
        if (same) {
            // A put the field refuses is neither counted nor stops the loop; the area's status
            // keeps the last refusal.
            if (w.put(pos, given)) ++stored;
            continue;
        }
        Value v = convert_for_field(f, given);
        if (v.is_nil()) continue;
        if (w.put(pos, v)) ++stored;
    }
    return stored;
}

bool CMXAUTOOPEN(bool on) {
    bool before = work_areas().auto_open_compound();
    work_areas().set_auto_open_compound(on);
    return before;
}

std::uint32_t CMXKEYCOUNT() {
    WorkArea& w = work_areas().current();
    return w.used() ? w.key_count() : 0;
}

bool APPE_BLAN() {
    WorkArea& w = work_areas().current();
    return w.used() && w.append_blank();
}

bool TEST_ALIAS(const Value& alias) { return alias.is_text() && work_areas().find(alias.text()) != nullptr; }

}  // namespace qaro
