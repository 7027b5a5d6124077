/*
 * Passes the reporter's problems, working windows, progress bars and questions on to the screen
 * kit's routines. The handles that the window and bar openers return are closed through close.
 */
#include "modyfik/kit_reporter.h"

#include "screen/kit.h"

namespace qaro {

namespace {

Value lines_value(const std::vector<std::string>& lines) {
    Array a;
    for (const auto& l : lines) a.push_back(Value(l));
    return Value(std::move(a));
}

}  // namespace

void KitReporter::problem(const Problem& p) {
    // Nothing is shown when problems are not to be shown, when this one was shown already, or when
    // it has no lines.
    if (!options_.show_problems || p.shown || p.lines.empty()) return;
    // The fourth argument of KOM3 is 3 for warning colours and 0 otherwise.
    const int kind = p.warning_colours ? 3 : 0;
    // A single line goes as plain text, and several go as an array.
    if (p.lines.size() == 1)
        KOM3(Value(p.lines.front()), 0, 0, kind);
    else
        KOM3(lines_value(p.lines), 0, 0, kind);
}

ProgressHandle KitReporter::open_window(const std::string& text, int row) { return KOM4(Value(text), row); }
ProgressHandle KitReporter::open_outer_bar() { return INITDBASE(); }
ProgressHandle KitReporter::open_inner_bar() { return INITPROGRES(); }
void KitReporter::outer(double done, double total) { GODBASE(done, total); }
void KitReporter::inner(double done, double total) { GOPROGRES(done, total); }
void KitReporter::close(ProgressHandle h) { ZWIN(h); }

std::optional<int> KitReporter::choose(const Choice& c) {
    Array options;
    for (const auto& o : c.options) options.push_back(Value(o));
    // The options and lines are turned into arrays; the preselected option is passed on as given.
    return ALERT(Value(c.title), Value(std::move(options)), c.preselected, Value(false), lines_value(c.lines));
}

std::optional<bool> KitReporter::confirm(const std::string& question, bool preselected) {
    return DECYZJA(preselected, Value(question));
}

}  // namespace qaro
