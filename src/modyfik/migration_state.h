// What the steps of one migration run share: the run's switch, the catalog lookup built from the
// rebuilt catalog, and a record of what happened to each table and which questions were asked
// (for support staff and for a trial run). The driver creates it and passes it down.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qaro {

// One catalog entry as the lookup keeps it: the table name (as stored, padded), its path code
// (6 already turned into 8) and its work-area alias.
struct CatalogEntry {
    std::string name;
    int path_code = 0;
    std::string alias;
};

enum class TableAction {
    Rebuilt,   // carried record by record into a new structure
    Copied,    // replaced by the new version's table
    Changed,   // records added, changed or removed in place
    Removed,   // deleted by the migration
};

struct TableEvent {
    std::string table;   // the table's path as the step named it
    TableAction action;
    std::string step;    // the step's name, e.g. "MOD_ARCHIW"
};

struct MigrationState {
    bool qaro_pl = true;                    // full migration (the installer always passes true)
    std::vector<CatalogEntry> place_dbn;    // in BASE_NAME order
    std::vector<std::string> place_dbp;     // PATH_TEXT of every record of the path list, in record
                                            // order, records marked deleted included
    std::vector<TableEvent> events;
    std::vector<std::string> questions;     // every question put to the user, as asked
    std::vector<std::string> answers;       // the answer given to each question, in the same order
    std::vector<std::string> problems;      // every problem message shown, first line
    std::string stopped;                    // why the migration stopped (for the run's last line);
                                            // empty while it goes on
    // Per rebuilt table (as its step named it): values a narrower field of the new structure cut
    // when the records were carried (texts shortened, numbers shown as asterisks).
    std::map<std::string, std::uint64_t> cut_values;

    void record(std::string table, TableAction action, std::string step) {
        events.push_back({std::move(table), action, std::move(step)});
    }
};

}  // namespace qaro
