// What a migration tells its caller, and how the caller answers: the problems (each with its
// severity and the file at fault), what happened to each table, the progress of the phases, and
// the questions the migration asks. The caller supplies the reporter: the installer shows all of
// it with the screen kit (kit_reporter.h); qarotool collects the problems and reports them itself.
// The migration's primitives and steps never open a window of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qaro {

enum class Severity {
    Warning,   // a table or a value was left as it was; the migration goes on
    Stop,      // the migration cannot go on without leaving the data inconsistent
};

struct Problem {
    Severity severity = Severity::Warning;
    std::string file;                 // the file at fault, as the step names it
    std::vector<std::string> lines;   // the message as the user reads it (digraph text)
    // The cause in English, for the run's last line, the log and qarotool ("place.dbp cannot be
    // read: ..."); empty: the file and the message's first line say it.
    std::string reason;
    bool shown = false;               // the user already saw it (in a question): not shown again
    bool warning_colours = false;     // a message the suite shows in its warning colours

    // The message's first line, which names the problem.
    const std::string& title() const;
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

// A choice among options with the extra lines shown above them (the archive's retention period).
struct Choice {
    std::string title;
    std::vector<std::string> options;
    std::vector<std::string> lines;
    int preselected = 1;   // 1-based
};

// How a migration run ended.
enum class Ending { Completed, CompletedWithWarnings, Stopped };

struct MigrationOutcome {
    Ending ending = Ending::Completed;
    std::vector<Problem> problems;   // every problem once, in the order they arose
    // The problems of one severity.
    std::vector<const Problem*> of(Severity severity) const;
    // Why a stopped migration stopped, in English: the first stopping problem's reason ("" when
    // nothing stopped it).
    std::string stop_reason() const;
};

// A progress window opened through the reporter; 0 is none.
using ProgressHandle = int;

class MigrationReporter {
public:
    virtual ~MigrationReporter() = default;

    // A problem, once (the run already dropped repetitions). The installer shows it and waits for
    // a key, unless it was already shown.
    virtual void problem(const Problem& p) = 0;
    // A table the migration rebuilt, copied, changed or removed.
    virtual void event(const TableEvent& e) = 0;

    // Progress: a phase's working window with its text (row 0: the usual place), the outer bar over
    // tables, the inner bar over records; each open call is paired with close().
    virtual ProgressHandle open_window(const std::string& text, int row) = 0;
    virtual ProgressHandle open_outer_bar() = 0;
    virtual ProgressHandle open_inner_bar() = 0;
    virtual void outer(double done, double total) = 0;
    virtual void inner(double done, double total) = 0;
    virtual void close(ProgressHandle h) = 0;

    // The questions of the migration. nullopt: nobody can answer it here (a run without a
    // terminal and no unattended answer); the migration then stops, naming the question.
    // A choice answers 1.. for an option, 0 when it was left without one.
    virtual std::optional<int> choose(const Choice& c) = 0;
    virtual std::optional<bool> confirm(const std::string& question, bool preselected) = 0;
    // A file the migration must open exclusively is held by another program: true to try again.
    // Interactively the user decides; an unattended run waits a while before it gives up.
    virtual bool retry_in_use(const std::string& file) = 0;
};

}  // namespace qaro
