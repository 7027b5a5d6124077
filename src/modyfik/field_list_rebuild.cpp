/*
 * Works out the structure change a field-list rebuild asks for and carries the table into it.
 * field_list_change turns each row into rules for change_by, and field_list_rebuild opens the
 * table, checks the precondition, then either closes it untouched or rebuilds it with a per-record
 * fill.
 */
#include "modyfik/field_list_rebuild.h"

#include "modyfik/migration_tables.h"
#include "modyfik/staged_table.h"

namespace qaro {

StructureChange field_list_change(const FieldListRebuild& r, const Structure& current) {
    std::vector<FieldChange> rules;
    for (const FieldListRow& row : r.rows) {
        // Each row gives an add rule (skipped when only widening) and then a widen rule that is
        // told whether only widening is asked.
        if (!r.widening_only) rules.push_back(FieldChange::add(row.field, row.insert_after));
        rules.push_back(FieldChange::widen(row.field, r.widening_only));
    }
    return change_by(current, rules);
}

bool field_list_rebuild(MigrationState& st, const FieldListRebuild& r) {
    if (!installed_table(st, r.file)) return false;
    if (!open_table(st, r.file, r.alias)) return false;
    WorkArea& a = *work_areas().find(r.alias);
    // A failed precondition gives an empty change, so the table is closed just like one that needs
    // nothing.
    const StructureChange change = r.precondition && !r.precondition(a) ? StructureChange{} : field_list_change(r, a.structure());
    if (change.empty()) {
        close_table(r.alias);
        return false;
    }
    Progress window = Progress::window(st, r.window_text);
    Rebuild rebuild;
    rebuild.table = r.file;
    rebuild.structure = change.target;
    rebuild.new_alias = r.temp_alias;
    rebuild.step = r.step;
    // After each record is carried, a row with a fill is applied only when its field is among the
    // changed ones; the temporary alias is selected before the value is stored.
    rebuild.fill.after_carry = [&](WorkArea& from, WorkArea& to) {
        for (const FieldChange& c : change.changes) {
            for (const FieldListRow& row : r.rows) {
                if (!row.fill || row.field.name != c.field.name) continue;
                Value v = row.fill(from);
                work_areas().select(r.temp_alias);
                to.put(row.field.name, v);
            }
        }
    };
    return rebuild_open_table(st, a, rebuild).ok();
}

}  // namespace qaro
