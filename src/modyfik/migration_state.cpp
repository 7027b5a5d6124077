/*
 * Records what one migration run produced and passes each item to the reporter. Problems are kept
 * once per file and title, while table events, questions and answers are kept in order. Every call
 * goes through report_to(), which falls back to one shared interactive screen-kit reporter when
 * the caller set none. The ending and the stop reason are worked out afterwards from the stored
 * problems alone.
 */
#include "modyfik/migration_state.h"

#include "modyfik/kit_reporter.h"
#include "values/value.h"

namespace qaro {

const std::string& Problem::title() const {
    // A static empty string, so the returned reference stays valid for a problem without lines.
    static const std::string none;
    return lines.empty() ? none : lines.front();
}

std::vector<const Problem*> MigrationOutcome::of(Severity severity) const {
    std::vector<const Problem*> out;
    for (const auto& p : problems)
        if (p.severity == severity) out.push_back(&p);
    return out;
}

std::string MigrationOutcome::stop_reason() const {
    for (const auto& p : problems) {
        if (p.severity != Severity::Stop) continue;
        if (!p.reason.empty()) return p.reason;
        // Only the first stopping problem counts. Without a reason it is named by its file, e.g.
        // "MAIN.DBF could not be migrated", or by a general line when the file is empty too.
        return p.file.empty() ? std::string("a problem stopped it") : p.file + " could not be migrated";
    }
    return std::string();
}

MigrationReporter& MigrationState::report_to() {
    if (reporter) return *reporter;
    // Built on first use with default options, so problems are shown and tables in use are asked
    // about. Every state without its own reporter shares this one.
    static KitReporter interactive{KitReporter::Options{}};
    return interactive;
}

void MigrationState::record(std::string table, TableAction action, std::string step) {
    events.push_back({std::move(table), action, std::move(step)});
    report_to().event(events.back());
}

void MigrationState::report(Problem p) {
    // The key is upper-cased, so "a.dbf" and "A.DBF" with the same first line are one problem. A
    // repetition is never shown again, but if it stops the migration it raises every stored match
    // to Stop.
    if (!reported_.insert({upper(p.file), upper(p.title())}).second) {
        // Said already; it may only have become worse (a table the migration cannot go on without).
        if (p.severity == Severity::Stop)
            for (Problem& q : problems)
                if (upper(q.file) == upper(p.file) && upper(q.title()) == upper(p.title())) q.severity = Severity::Stop;
        return;
    }
    problems.push_back(std::move(p));
    report_to().problem(problems.back());
}

void MigrationState::report(Severity severity, std::string file, std::vector<std::string> lines) {
    Problem p;
    p.severity = severity;
    p.file = std::move(file);
    p.lines = std::move(lines);
    report(std::move(p));
}

bool MigrationState::stopped() const {
    for (const auto& p : problems)
        if (p.severity == Severity::Stop) return true;
    return false;
}

MigrationOutcome MigrationState::outcome() const {
    MigrationOutcome o;
    o.problems = problems;
    // Any stopping problem wins; otherwise any stored problem, even a single warning, gives
    // CompletedWithWarnings.
    o.ending = stopped() ? Ending::Stopped : problems.empty() ? Ending::Completed : Ending::CompletedWithWarnings;
    return o;
}

namespace {

// A question nobody could answer: the migration stops here, naming it.
void stop_unanswered(MigrationState& st, const std::string& question) {
    st.unanswered.push_back(question);
    Problem p;
    p.severity = Severity::Stop;
    p.lines = {"Brak odpowiedzi na pytanie: " + question, "Pytanie wymaga odpowiedzi ux`ytkownika.",
               "Modyfikacja danych zostal`a przerwana."};
    p.reason = "a question has no answer here: " + question;
    st.report(std::move(p));
}

}  // namespace

std::optional<int> MigrationState::choose(const Choice& c) {
    questions.push_back(c.title);
    auto answer = report_to().choose(c);
    // An answer outside 1..options, such as 0 for a choice left without one, is logged as "Esc"
    // but still returned to the caller unchanged.
    if (!answer)
        stop_unanswered(*this, c.title);
    else if (*answer >= 1 && static_cast<std::size_t>(*answer) <= c.options.size())
        answers.push_back(c.options[static_cast<std::size_t>(*answer - 1)]);
    else
        answers.push_back("Esc");
    return answer;
}

std::optional<bool> MigrationState::confirm(const std::string& question, bool preselected) {
    questions.push_back(question);
    auto answer = report_to().confirm(question, preselected);
    if (!answer)
        stop_unanswered(*this, question);
    else
        answers.push_back(*answer ? "Tak" : "Nie");
    return answer;
}

bool MigrationState::retry_in_use(const std::string& file) { return report_to().retry_in_use(file); }

Progress Progress::window(MigrationState& st, const std::string& text, int row) {
    return Progress(st, st.report_to().open_window(text, row));
}
Progress Progress::outer_bar(MigrationState& st) { return Progress(st, st.report_to().open_outer_bar()); }
Progress Progress::inner_bar(MigrationState& st) { return Progress(st, st.report_to().open_inner_bar()); }

void Progress::close() {
    if (h_ != 0) st_->report_to().close(h_);
    h_ = 0;
}

}  // namespace qaro
