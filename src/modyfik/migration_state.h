// What the steps of one migration run share: the run's switch, the catalog lookup built from the
// rebuilt catalog, the reporter the caller supplied, and the record of the run: what happened to
// each table, which questions were asked and every problem once. The driver creates it and passes
// it down; the run's ending is computed from the problems it holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modyfik/migration_report.h"

namespace qaro {

// One catalog entry as the lookup keeps it: the table name (as stored, padded), its path code
// (6 already turned into 8) and its work-area alias.
struct CatalogEntry {
    std::string name;
    int path_code = 0;
    std::string alias;
};

// A payroll component's definition as the installed DANEPLAC.DBF held it before the update: the
// packed payroll input was written under it.
struct ComponentDefinition {
    bool dlugi = false;                  // the value is long: 10 bytes instead of 4
    bool slow[3] = {false, false, false};   // the first, second, third dictionary field is used
};

struct MigrationState {
    bool qaro_pl = true;                    // full migration (the installer always passes true)
    std::vector<CatalogEntry> place_dbn;    // in BASE_NAME order
    std::vector<std::string> place_dbp;     // PATH_TEXT of every record of the path list, in record
                                            // order, records marked deleted included
    std::vector<TableEvent> events;
    std::vector<std::string> questions;     // every question put to the user, as asked
    std::vector<std::string> answers;       // the answer to each question answered, in the same order
    std::vector<Problem> problems;          // every problem once, in the order they arose
    std::vector<std::string> unanswered;    // questions nobody could answer (the migration stopped)
    // Per rebuilt table (as its step named it): values a narrower field of the new structure cut
    // when the records were carried (texts shortened, numbers shown as asterisks).
    std::map<std::string, std::uint64_t> cut_values;
    // The payroll component definitions read before any step changed DANEPLAC.DBF, by code (as
    // stored); read only while DANE_WE.DBF still has the packed layout.
    std::map<std::string, ComponentDefinition> installed_components;
    // MAIN_2's structure file was not yet beside the table when this run began: this update is
    // the one that brings MAIN_2, and its dates of birth take precedence over MAIN's.
    bool main2_introduced = false;
    // Where problems, events, progress and questions go; nullptr: the screen kit, interactively.
    MigrationReporter* reporter = nullptr;

    MigrationReporter& report_to();

    void record(std::string table, TableAction action, std::string step);
    // Records a problem and passes it to the reporter, unless the same problem (the same file and
    // first line) was reported before: every problem reaches the run once (a repetition that stops
    // the migration makes the first one a stopping problem).
    void report(Problem p);
    // A problem of `severity` about `file` with the message `lines`.
    void report(Severity severity, std::string file, std::vector<std::string> lines);
    // A stopping problem was reported: no step may write anything more.
    bool stopped() const;
    MigrationOutcome outcome() const;

    // The questions, recorded as asked. A question nobody can answer here stops the migration
    // (a problem naming it) and gives nullopt.
    std::optional<int> choose(const Choice& c);
    std::optional<bool> confirm(const std::string& question, bool preselected);
    bool retry_in_use(const std::string& file);

    // Progress of the phases (see Progress for windows closed with their scope).
    void outer(double done, double total) { report_to().outer(done, total); }
    void inner(double done, double total) { report_to().inner(done, total); }

private:
    std::set<std::pair<std::string, std::string>> reported_;   // (file, title) in upper case
};

// A working window or progress bar of the reporter, closed when the scope ends (every exit of a
// step closes what it opened) or by close().
class Progress {
public:
    static Progress window(MigrationState& st, const std::string& text, int row = 0);
    static Progress outer_bar(MigrationState& st);
    static Progress inner_bar(MigrationState& st);
    Progress(Progress&& o) noexcept : st_(o.st_), h_(std::exchange(o.h_, 0)) {}
    // Closes what this one holds and takes the other's window.
    Progress& operator=(Progress&& o) noexcept {
        if (this != &o) {
            close();
            st_ = o.st_;
            h_ = std::exchange(o.h_, 0);
        }
        return *this;
    }
    ~Progress() { close(); }
    void close();

private:
    Progress(MigrationState& st, ProgressHandle h) : st_(&st), h_(h) {}
    MigrationState* st_;
    ProgressHandle h_;
};

}  // namespace qaro
