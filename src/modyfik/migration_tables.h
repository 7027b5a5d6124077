// Opening the installed system's tables for the migration, and reporting what goes wrong.
//
// Every table is opened exclusively. A missing table is silent (a step whose input is absent does
// nothing); a table that exists but cannot be opened (held by another program, damaged) gives one
// message naming it, and the step skips its work on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modyfik/migration_state.h"
#include "dos/status.h"
#include "table/work_area.h"

namespace qaro {

// Opens `file` exclusively in the lowest free work area under `alias` and selects it. False when
// it does not open: silently when the file is missing, otherwise after the problem naming it. A
// file held by another program is asked about (or waited for) first; when it stays in use the
// migration stops. A path that is no plain path under the system directory is refused
// (inside_system).
bool open_table(MigrationState& st, std::string_view file, std::string_view alias);

// False, after a warning naming it (once per path), when `file` is no plain path under the
// system directory (plain_name.h): the migration never opens, changes or creates such a file.
bool inside_system(MigrationState& st, std::string_view file);

// Stops the migration with a problem about `file`: the message `lines`, and `reason` (English,
// for the run's last line). The caller returns; no step writes anything after it.
void stop_migration(MigrationState& st, std::string file, std::string reason, std::vector<std::string> lines);
// The stop for a file without which no table can be found (the catalog, the path list) that is
// missing or cannot be opened or read, before anything has been written.
void stop_unusable(MigrationState& st, std::string_view file, std::string_view detail);

// `text` from a file, as it may be shown in a message: control characters as '?'.
std::string shown_text(std::string_view text);

// The problem of a table the migration cannot use: its name, the reason for the status's kind,
// the status, and that its modification was skipped (a warning). A table that stays in use stops
// the migration.
void report_table_problem(MigrationState& st, std::string_view file, const Status& status);
// The same for a table whose content the step cannot work with (`detail` says why).
void report_table_problem(MigrationState& st, std::string_view file, std::string_view detail);
// With `severity` given, and `reason` (English, for the run's last line; default: the file and
// the status).
void report_table_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity,
                          std::string_view reason = {});
// The problem of a table that could not be written; the installed table stays as it was. A full
// disk, a failing disk or a file held by another program stops the migration; anything else is
// a warning.
void report_write_problem(MigrationState& st, std::string_view file, const Status& status);
void report_write_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity,
                          std::string_view reason = {});
void report_write_problem(MigrationState& st, std::string_view file, std::string_view detail);

// Whether a failed write of this kind stops the migration.
Severity write_severity(const Status& status);

// Closes the work area of `alias` if it is open.
void close_table(std::string_view alias);

// Closes an alias when the scope ends (every exit of a step closes what it opened).
class ScopedTable {
public:
    explicit ScopedTable(std::string alias) : alias_(std::move(alias)) {}
    ~ScopedTable() { close_table(alias_); }
    ScopedTable(const ScopedTable&) = delete;
    ScopedTable& operator=(const ScopedTable&) = delete;

private:
    std::string alias_;
};

// A single-key index built in the migration's working directory and deleted when the scope ends.
// The key is the concatenation of the named fields (as the key expression "A+B+C").
class TempIndex {
public:
    // Builds the index on the area of `alias` and makes it the active order; ok() false when it
    // could not be built (the area then stays in record order).
    TempIndex(std::string_view alias, std::string path, std::string_view expression);
    ~TempIndex();
    TempIndex(const TempIndex&) = delete;
    TempIndex& operator=(const TempIndex&) = delete;
    bool ok() const { return ok_; }

private:
    std::string alias_;
    std::string path_;
    bool ok_ = false;
};

// A file of the system is present (a file, not a directory). A path that is no plain path under
// the system directory is never looked at and counts as absent.
bool present(std::string_view file);
// An installed table is there to work on: false silently when it is missing, and after a problem
// naming it when a directory stands in its place (the step then leaves it alone).
bool installed_table(MigrationState& st, std::string_view file);

// Copies `from` to the new scratch file `to` without flushing it to disk: the caller flushes the
// finished scratch file once before putting it in place. False (and no `to`) when it cannot.
bool copy_scratch(std::string_view from, std::string_view to);

// Makes the directory and its missing parents; true when it exists afterwards.
bool make_dirs(std::string_view dir);

}  // namespace qaro
