/*
 * Turns a migration's outcome into standard-error lines and an exit code: each problem's message
 * becomes one UTF-8 line, tagged stopped or warning by its severity.
 */
#include "migration_outcome.h"

#include <cstdio>

#include "screen/polish_text.h"
#include "report.h"

namespace qaro::tool {

std::string problem_text(const Problem& p) {
    std::string out;
    for (const auto& l : p.lines) {
        // Empty lines are skipped, so lines "A", "", "B" give "A / B".
        if (l.empty()) continue;
        out += (out.empty() ? "" : " / ") + oem_to_utf8(P(l), polish_standard());
    }
    return out;
}

int report_outcome(const char* command, const MigrationOutcome& outcome) {
    for (const auto& p : outcome.problems)
        std::fprintf(stderr, "qarotool %s: %s: %s\n", command, p.severity == Severity::Stop ? "stopped" : "warning",
                     problem_text(p).c_str());
    return outcome.ending == Ending::Completed ? kExitOk : kExitFailed;
}

}  // namespace qaro::tool
