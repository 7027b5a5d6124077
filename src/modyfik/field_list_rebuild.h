// The field-list rebuild: a table rebuilt into its own structure with listed fields added (after a
// named field) or widened, each added or changed field optionally filled per record. The archive's
// payroll class, the packed payroll input's transfer fields and the dictionary's declaration code
// use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modyfik/migration_state.h"
#include "modyfik/structure_change.h"
#include "table/structure.h"
#include "table/work_area.h"

namespace qaro {

struct FieldListRow {
    FieldDef field;
    std::string insert_after;   // a missing field goes right after this one; "" or absent: at the end
    // Value stored into the field of every carried record, with the old record current in `from`.
    std::function<Value(WorkArea& from)> fill;
};

struct FieldListRebuild {
    std::string file;            // the installed table's file
    std::string alias;           // the alias it is opened under
    std::vector<FieldListRow> rows;
    std::string temp_alias;      // the alias of the table being written
    std::string window_text;     // the working window shown while records are carried
    // Checked on the open table; false leaves it alone.
    std::function<bool(WorkArea& table)> precondition;
    // Only existing fields narrower than their row are changed (widened); nothing is added.
    bool widening_only = false;
    std::string step;
};

// True when the table was rebuilt. A missing table, a failed precondition and a table that needs
// no change leave it untouched; a table that cannot be opened or written is reported and kept.
bool field_list_rebuild(MigrationState& st, const FieldListRebuild& r);

// The change of `current` by the rows of `r`: a missing field is added after its named one (unless
// only widening), a narrower one is widened (a character or numeric one; only widening: any).
// Empty when nothing needs doing.
StructureChange field_list_change(const FieldListRebuild& r, const Structure& current);

}  // namespace qaro
