// Changes made to an installed table in place (records added, changed, marked deleted, a pack)
// are made on a working copy beside it, which a rename puts in place when the step is done. A
// crash leaves the table as it was or as the step left it, never half changed. The working copy's
// memo file only grows, so it is renamed into place first (see table_rebuild.h).
#pragma once

#include <string>

#include "modyfik/migration_state.h"
#include "platform/table/work_area.h"

namespace qaro {

class TableEdit {
public:
    // Opens a working copy of `table` exclusively under `alias` and selects it. opened() is false
    // when the table is missing (silently) or cannot be opened or copied (after a message).
    TableEdit(MigrationState& st, std::string table, std::string alias, std::string step);
    // Without commit() the working copy is dropped and the table stays as it was.
    ~TableEdit();
    TableEdit(const TableEdit&) = delete;
    TableEdit& operator=(const TableEdit&) = delete;

    bool opened() const { return opened_; }
    WorkArea& area();
    const std::string& table() const { return table_; }

    // Closes the working copy and puts it in place of the table when anything changed. False,
    // after a message, when it could not be put in place (the table is then as it was).
    bool commit();

private:
    void drop();

    MigrationState& st_;
    std::string table_;
    std::string alias_;
    std::string step_;
    std::string tmp_;
    std::string tmp_memo_;
    bool opened_ = false;
    bool has_memo_ = false;
};

}  // namespace qaro
