// A reporter for a migration without a screen (a support tool's run, the making of a sample): the
// problems and table events are only collected by the run, nothing is drawn, and the questions
// get the cautious answer (the one Esc gives) or none at all, which stops the migration naming
// the question. A table in use is waited for as in an unattended update (QARO_LOCK_WAIT).
#pragma once

#include "modyfik/in_use_wait.h"
#include "modyfik/migration_report.h"

namespace qaro {

class QuietReporter : public MigrationReporter {
public:
    enum class Answers { Cautious, None };
    explicit QuietReporter(Answers answers) : answers_(answers), in_use_(true, false) {}

    void problem(const Problem&) override {}
    void event(const TableEvent&) override {}
    ProgressHandle open_window(const std::string&, int) override { return 0; }
    ProgressHandle open_outer_bar() override { return 0; }
    ProgressHandle open_inner_bar() override { return 0; }
    void outer(double, double) override {}
    void inner(double, double) override {}
    void close(ProgressHandle) override {}
    std::optional<int> choose(const Choice&) override {
        return answers_ == Answers::Cautious ? std::optional<int>(0) : std::nullopt;
    }
    std::optional<bool> confirm(const std::string&, bool) override {
        return answers_ == Answers::Cautious ? std::optional<bool>(false) : std::nullopt;
    }
    bool retry_in_use(const std::string& file) override { return in_use_.again(file); }

private:
    Answers answers_;
    InUseWait in_use_;
};

}  // namespace qaro
