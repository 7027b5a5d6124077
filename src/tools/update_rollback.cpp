#include "tools/update_rollback.h"

#include <algorithm>

#include "platform/screen/run_log.h"

namespace qaro {

Rollback roll_back_update(std::string_view sysdir, const snapshot::Scope& scope) {
    Rollback r;
    const std::string dir = add_backslash(strip_backslash(std::string(sysdir)));
    log_step("undoing the update from the copy in " + snapshot::directory(dir));
    std::string error;
    auto plan = snapshot::plan_restore(dir, scope, &error);
    if (!plan) {
        r.result = Rollback::Result::NoCopy;
        r.why_no_copy = error;
        log_line("the update cannot be undone: " + error);
        return r;
    }
    for (const auto& a : plan->actions) {
        if (a.kind == snapshot::Action::Kind::Restore) ++r.put_back;
        if (a.kind == snapshot::Action::Kind::RemoveFile || a.kind == snapshot::Action::Kind::RemoveDir) ++r.removed;
    }
    r.failures = snapshot::restore(dir, *plan);
    r.result = r.failures.empty() ? Rollback::Result::Restored : Rollback::Result::Failed;
    for (const auto& f : r.failures) log_line("not restored: " + f);
    log_line(rollback_summary(r, dir));
    return r;
}

std::vector<std::string> rollback_lines(const Rollback& r, std::string_view sysdir) {
    switch (r.result) {
    case Rollback::Result::Restored: return {"Dane systemu przywro`cono do stanu sprzed aktualizacji."};
    case Rollback::Result::NoCopy:
        return {"Danych systemu nie przywro`cono: brak kopii sprzed aktualizacji.",
                "Dane w kartotece " + std::string(sysdir) + " moga` byc` niekompletne."};
    case Rollback::Result::Failed: {
        std::vector<std::string> lines = {"Nie wszystkie pliki przywro`cono z kopii sprzed aktualizacji:"};
        const std::size_t shown = std::min<std::size_t>(r.failures.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) {
            std::string path = r.failures[i].substr(0, r.failures[i].find(':'));
            lines.push_back("  " + path);
        }
        if (r.failures.size() > shown)
            lines.push_back("  oraz " + std::to_string(r.failures.size() - shown) + " innych (qarotool restore).");
        return lines;
    }
    }
    return {};
}

std::string rollback_summary(const Rollback& r, std::string_view sysdir) {
    switch (r.result) {
    case Rollback::Result::Restored:
        return "the data of " + std::string(sysdir) + " was restored as it was before the update (" +
               std::to_string(r.put_back) + " files put back, " + std::to_string(r.removed) + " removed)";
    case Rollback::Result::NoCopy: return "the data was not restored: " + r.why_no_copy;
    case Rollback::Result::Failed:
        return std::to_string(r.failures.size()) + " files could not be restored from the copy (first: " +
               r.failures.front() + "); " + std::string(sysdir) + " is not as it was before the update";
    }
    return "";
}

}  // namespace qaro
