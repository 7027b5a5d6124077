// A change of a table's structure as a value: fields added after a named one, widened, given
// another definition, or dropped. It is worked out in one place, either from the new version's
// structure file (the file's structure is the target) or from a step's own rules applied to the
// installed structure; the rebuild then carries the records into its target.
#pragma once

#include <string>
#include <vector>

#include "table/structure.h"

namespace qaro {

struct FieldChange {
    enum class Kind {
        Add,        // the field, when the table lacks it, right after `after` (at the end without it)
        Widen,      // the field's definition, when the table's field is narrower (never cut)
        Redefine,   // the field's definition in place of another one of the same name
        Drop,       // the field of this name goes
    };
    Kind kind = Kind::Add;
    FieldDef field;
    std::string after;            // Add: the field it follows; "" or a field the table lacks: the end
    bool any_type = true;         // Widen: false widens only character and numeric fields

    static FieldChange add(FieldDef f, std::string after = {}) { return {Kind::Add, std::move(f), std::move(after)}; }
    static FieldChange widen(FieldDef f, bool any_type = true) { return {Kind::Widen, std::move(f), {}, any_type}; }
};

struct StructureChange {
    Structure target;                  // the structure after the change
    std::vector<FieldChange> changes;  // what differs from the installed structure, in order
    bool empty() const { return changes.empty(); }
};

// The change that gives a table of structure `installed` the structure file's structure `wanted`.
// Fields are compared by name, type, width and decimals; their order does not matter, so a table
// whose fields only stand in another order needs no change.
StructureChange change_to(const Structure& installed, const Structure& wanted);

// `rules` applied to `installed` in order; the changes are the rules that applied.
StructureChange change_by(const Structure& installed, const std::vector<FieldChange>& rules);

// The field of `s` whose definition is `name` (letter case ignored); nullptr when there is none.
const FieldDef* find_field(const Structure& s, std::string_view name);

}  // namespace qaro
