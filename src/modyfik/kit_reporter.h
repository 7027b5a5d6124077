// The migration's reporter on the screen kit, as an update shows it: each problem in a message
// that waits for a key, the phases' working windows and progress bars, the questions as dialogs.
// qarotool uses it with its problems kept quiet (it reports them itself at the end).
#pragma once

#include "modyfik/in_use_wait.h"
#include "modyfik/migration_report.h"

namespace qaro {

class KitReporter : public MigrationReporter {
public:
    struct Options {
        bool show_problems = true;   // false: problems are only collected by the run
        bool unattended = false;     // tables in use are waited for instead of asked about
    };
    explicit KitReporter(Options o) : options_(o), in_use_(o.unattended) {}

    void problem(const Problem& p) override;
    void event(const TableEvent&) override {}
    ProgressHandle open_window(const std::string& text, int row) override;
    ProgressHandle open_outer_bar() override;
    ProgressHandle open_inner_bar() override;
    void outer(double done, double total) override;
    void inner(double done, double total) override;
    void close(ProgressHandle h) override;
    std::optional<int> choose(const Choice& c) override;
    std::optional<bool> confirm(const std::string& question, bool preselected) override;
    bool retry_in_use(const std::string& file) override { return in_use_.again(file); }

private:
    Options options_;
    InUseWait in_use_;
};

}  // namespace qaro
