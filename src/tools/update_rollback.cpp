/*
 * Undoes a stopped update from its snapshot copy. A restore plan is made first and the files it
 * would put back and remove are counted. An empty plan only needs the state set to restored;
 * otherwise tables held elsewhere are offered to the caller's retry callback and the shown restore
 * runs. Each outcome ends in a Rollback whose result picks both the closing lines and the one-line
 * summary, and every outcome writes one line to the run log.
 */
#include "tools/update_rollback.h"

#include <algorithm>

#include "screen/run_log.h"
#include "tools/snapshot_guard.h"

namespace qaro {

namespace {

// "path: reason" -> "path".
std::string path_of(const std::string& file) { return file.substr(0, file.find(':')); }

}  // namespace

Rollback roll_back_update(std::string_view sysdir, const RollbackOptions& o) {
    Rollback r;
    // Normalizes to exactly one trailing backslash, so "C:\SYS" and "C:\SYS\" give the same
    // directory to every snapshot call below.
    const std::string dir = add_backslash(strip_backslash(std::string(sysdir)));
    log_step("undoing the update from the copy in " + snapshot::directory(dir));
    std::string error;
    // A plan that cannot be made leaves the system untouched, so the result is NoCopy with the
    // planner's reason and no counts.
    auto plan = snapshot::plan_restore(dir, o.scope, &error);
    if (!plan) {
        r.result = Rollback::Result::NoCopy;
        r.why = error;
        log_line("the update cannot be undone: " + error);
        return r;
    }
    // The counts come from the plan before any write, so a Refused or Failed result still carries
    // them; only the Restored summary prints them.
    for (const auto& a : plan->actions) {
        if (a.kind == snapshot::Action::Kind::Restore) ++r.put_back;
        if (a.kind == snapshot::Action::Kind::RemoveFile || a.kind == snapshot::Action::Kind::RemoveDir) ++r.removed;
    }
    if (plan->actions.empty()) {
        // The migration stopped before it wrote anything: the system is as its copy holds it, and
        // only the state says so (a table held by another program does not stand in the way).
        if (snapshot::set_state(dir, snapshot::State::Restored)) {
            r.result = Rollback::Result::Restored;
        } else {
            r.result = Rollback::Result::Failed;
            // Failed here has no `why`; the single entry follows the "path: reason" form so
            // rollback_lines shows just the marker's path.
            r.files = {snapshot::marker_path(dir) + ": the end of the update cannot be written"};
        }
        log_line(rollback_summary(r, dir));
        return r;
    }
    // Re-reads the held tables after every callback that returns true and stops as soon as none is
    // held or the callback returns false. Only the first held table is offered each turn; if one
    // is still held afterwards, the restore itself refuses.
    if (o.retry_in_use) {
        for (auto held = snapshot::tables_in_use(dir, o.scope); !held.empty() && o.retry_in_use(held.front());
             held = snapshot::tables_in_use(dir, o.scope)) {
        }
    }
    snapshot::RestoreOptions options;
    options.scope = o.scope;
    // The files go back by renames out of the copy, which this run took for itself; a copy kept
    // from an earlier update to this version is copied back instead and stays that update's undo.
    options.spend_copy = !o.copy_kept;
    snapshot::RestoreResult result;
    std::string why;
    if (restore_shown(dir, *plan, options, &why, &result)) {
        r.result = Rollback::Result::Restored;
    } else {
        // Any stop other than Failed is reported as Refused; only Failed means some files were
        // already written and could not be put back.
        r.result = result.stop == snapshot::RestoreResult::Stop::Failed ? Rollback::Result::Failed : Rollback::Result::Refused;
        r.why = why;
        r.files = result.files;
        for (const auto& f : r.files) log_line("not restored: " + f);
    }
    log_line(rollback_summary(r, dir));
    return r;
}

std::vector<std::string> rollback_lines(const Rollback& r, std::string_view sysdir) {
    switch (r.result) {
    case Rollback::Result::Restored: return {"Dane systemu przywro`cono do stanu sprzed aktualizacji."};
    case Rollback::Result::NoCopy:
        return {"Danych systemu nie przywro`cono: brak kopii sprzed aktualizacji.",
                "Dane w kartotece " + std::string(sysdir) + " moga` byc` niekompletne."};
    case Rollback::Result::Refused:
        return {"Danych systemu nie przywro`cono z kopii sprzed aktualizacji.",
                "Kopia: " + snapshot::directory(sysdir) + " (qarotool restore)"};
    case Rollback::Result::Failed: {
        std::vector<std::string> lines = {"Nie wszystkie pliki przywro`cono z kopii sprzed aktualizacji:"};
        // At most three paths are listed; for example 5 files give 3 path lines and one line
        // counting the 2 others.
        const std::size_t shown = std::min<std::size_t>(r.files.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) lines.push_back("  " + path_of(r.files[i]));
        if (r.files.size() > shown)
            lines.push_back("  oraz " + std::to_string(r.files.size() - shown) + " innych (qarotool restore).");
        return lines;
    }
    }
    // Reached only if `result` holds a value outside the enum.
    return {};
}

std::string rollback_summary(const Rollback& r, std::string_view sysdir) {
    switch (r.result) {
    case Rollback::Result::Restored:
        return "the data of " + std::string(sysdir) + " was restored as it was before the update (" +
               std::to_string(r.put_back) + " files put back, " + std::to_string(r.removed) + " removed)";
    case Rollback::Result::NoCopy: return "the data was not restored: " + r.why;
    case Rollback::Result::Refused:
        return "the data was not restored: " + r.why + "; the copy stays in " + snapshot::directory(sysdir) +
               " (qarotool restore)";
    case Rollback::Result::Failed:
        return std::to_string(r.files.size()) + " files could not be restored from the copy (first: " +
               (r.files.empty() ? std::string("?") : r.files.front()) + "); " + std::string(sysdir) +
               " is not as it was before the update (qarotool restore completes it)";
    }
    // Reached only if `result` holds a value outside the enum.
    return "";
}

}  // namespace qaro
