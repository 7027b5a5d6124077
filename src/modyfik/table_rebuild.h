// The one table rebuild of the migration: an installed table is carried record by record into a
// new structure and then put in place of the old one.
//
// The new table is written beside the installed one under a temporary name; only when it is
// complete and on disk does a rename put it in place. A memo file is never rewritten: the new
// table's memo file starts as a copy of the old one and only grows (carried memo fields keep
// their block numbers, new texts go to the end), and it is renamed into place before the table.
// So at every moment the table on disk is the old one or the new one, each with a memo file that
// holds all of its texts. Records marked deleted are not carried.
#pragma once

#include <functional>
#include <string>

#include "modyfik/migration_state.h"
#include "platform/table/structure.h"
#include "platform/table/work_area.h"

namespace qaro {

// Where the records of one old record go. The new table's area is selected while a conversion runs.
class RebuildTarget {
public:
    // Appends a record carrying the old record's fields by name (WRITE_REKORD rules for fields whose
    // definition changed) and makes it current. False when the record could not be written; the
    // rebuild then fails and leaves the installed table as it was.
    bool append_carried();
    // Appends an empty record and makes it current.
    bool append_blank();
    WorkArea& area() { return *to_; }
    WorkArea& old_area() { return *from_; }

private:
    friend class TableRebuild;
    WorkArea* from_ = nullptr;
    WorkArea* to_ = nullptr;
    std::function<bool()> carry_;
    std::string error_;
};

struct RebuildPlan {
    std::string table;            // the installed table's file, e.g. "kadry\MAIN_2.DBF"
    Structure structure;          // the new structure
    std::string old_alias = "GLOWNA";
    std::string new_alias = "TYMCZ";
    // Runs after each carried record with the old record current in `from` and the new one in
    // `to` (conversions and defaults of new fields).
    std::function<void(WorkArea& from, WorkArea& to)> after_carry;
    // Replaces the one-to-one carrying: called once per old record, it appends as many records as
    // it wants through the target (none drops the record).
    std::function<void(RebuildTarget& to)> convert;
    bool progress = true;         // drive the inner progress bar (opened and closed here)
    std::string step;             // name of the calling step, for the record of the run
};

enum class RebuildOutcome {
    Rebuilt,     // the new table is in place
    Missing,     // no such table: nothing done, nothing shown
    NotOpened,   // it exists but did not open: reported, left as it is
    Failed,      // it could not be written or put in place: reported, left as it is
};

RebuildOutcome rebuild_table(MigrationState& st, const RebuildPlan& plan);

}  // namespace qaro
