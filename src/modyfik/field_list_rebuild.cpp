#include "modyfik/field_list_rebuild.h"

#include "modyfik/migration_tables.h"
#include "modyfik/table_rebuild.h"

namespace qaro {

Structure field_list_structure(const FieldListRebuild& r, const Structure& current, std::vector<std::size_t>& changes) {
    changes.clear();
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const FieldDef& want = r.rows[i].field;
        int pos = field_position(current, want.name);
        if (pos == 0) {
            if (!r.widening_only) changes.push_back(i);
            continue;
        }
        const FieldDef& have = current[static_cast<std::size_t>(pos - 1)];
        // A character or number field is changed when it is narrower than wanted.
        if ((r.widening_only || have.type == 'C' || have.type == 'N') && have.width < want.width) changes.push_back(i);
    }
    Structure s = current;
    for (std::size_t i : changes) {
        const FieldListRow& row = r.rows[i];
        int pos = field_position(s, row.field.name);
        if (pos > 0) {
            s[static_cast<std::size_t>(pos - 1)] = row.field;
            continue;
        }
        auto at = s.end();
        if (!row.insert_after.empty()) {
            for (auto it = s.begin(); it != s.end(); ++it)
                if (it->name == row.insert_after) {
                    at = it + 1;
                    break;
                }
        }
        s.insert(at, row.field);
    }
    return s;
}

bool field_list_rebuild(MigrationState& st, const FieldListRebuild& r) {
    if (!present(r.file)) return false;
    Structure next;
    std::vector<std::size_t> changes;
    {
        if (!open_table(st, r.file, r.alias)) return false;
        ScopedTable opened(r.alias);
        WorkArea& a = *work_areas().find(r.alias);
        if (r.precondition && !r.precondition(a)) return false;
        next = field_list_structure(r, a.structure(), changes);
    }
    if (changes.empty()) return false;

    Progress window = Progress::window(st, r.window_text);
    RebuildPlan plan;
    plan.table = r.file;
    plan.structure = next;
    plan.old_alias = r.alias;
    plan.new_alias = r.temp_alias;
    plan.step = r.step;
    plan.after_carry = [&](WorkArea& from, WorkArea& to) {
        for (std::size_t i : changes) {
            const FieldListRow& row = r.rows[i];
            if (!row.fill) continue;
            Value v = row.fill(from);
            work_areas().select(r.temp_alias);
            to.put(row.field.name, v);
        }
    };
    return rebuild_table(st, plan) == RebuildOutcome::Rebuilt;
}

}  // namespace qaro
