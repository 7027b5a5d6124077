/*
 * Works out how a table's fields must change, either by comparing the installed structure with a
 * wanted one or by applying rules to a copy of it. The result holds the target structure and the
 * field changes leading there.
 */
#include "modyfik/structure_change.h"

#include <algorithm>

namespace qaro {

// field_position is 1-based, so 0 or less means the name is absent.
const FieldDef* find_field(const Structure& s, std::string_view name) {
    const int p = field_position(s, name);
    return p > 0 ? &s[static_cast<std::size_t>(p - 1)] : nullptr;
}

StructureChange change_to(const Structure& installed, const Structure& wanted) {
    StructureChange c;
    c.target = wanted;
    std::string previous;
    // previous names the wanted field before f, so an added field goes after it; for the first
    // field it is empty.
    for (const FieldDef& f : wanted) {
        const FieldDef* have = find_field(installed, f.name);
        if (!have)
            c.changes.push_back(FieldChange::add(f, previous));
        else if (!(*have == f))
            c.changes.push_back(have->type == f.type && have->width <= f.width && have->decimals <= f.decimals
                                    ? FieldChange::widen(f)
                                    : FieldChange{FieldChange::Kind::Redefine, f, {}, true});
        previous = f.name;
    }
    for (const FieldDef& f : installed)
        if (!find_field(wanted, f.name)) c.changes.push_back({FieldChange::Kind::Drop, f, {}, true});
    return c;
}

namespace {

// Applies one rule to `s`; false when it does not apply.
bool apply(Structure& s, const FieldChange& r) {
    const int pos = field_position(s, r.field.name);
    FieldDef* have = pos > 0 ? &s[static_cast<std::size_t>(pos - 1)] : nullptr;
    switch (r.kind) {
    case FieldChange::Kind::Add: {
        if (have) return false;
        auto at = s.end();
        if (!r.after.empty()) {
            const int after = field_position(s, r.after);
            // begin()+after inserts just behind that field: adding X after B in [A,B,C] gives
            // [A,B,X,C]. An unknown or empty name appends.
            if (after > 0) at = s.begin() + after;
        }
        s.insert(at, r.field);
        return true;
    }
    case FieldChange::Kind::Widen:
        // Only a strictly wider field applies, and only to C or N fields unless any_type is set.
        if (!have || have->width >= r.field.width) return false;
        if (!r.any_type && have->type != 'C' && have->type != 'N') return false;
        *have = r.field;
        return true;
    case FieldChange::Kind::Redefine:
        if (!have || *have == r.field) return false;
        *have = r.field;
        return true;
    case FieldChange::Kind::Drop:
        if (!have) return false;
        s.erase(s.begin() + (pos - 1));
        return true;
    }
    return false;
}

}  // namespace

StructureChange change_by(const Structure& installed, const std::vector<FieldChange>& rules) {
    StructureChange c;
    c.target = installed;
    // Rules act in order on the changing target, and only rules that took effect are recorded.
    for (const FieldChange& r : rules)
        if (apply(c.target, r)) c.changes.push_back(r);
    return c;
}

}  // namespace qaro
