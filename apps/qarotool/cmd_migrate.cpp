// qarotool migrate: runs the update migration again on an installed system whose MODYFIK\ holds
// the new version's material, exactly as an update run would (current directory = the system
// directory, records marked deleted hidden, the migration's own progress and questions on the
// screen). Like an update run it first deals with an update an earlier run left unfinished and
// takes a copy of the system (everything but MODYFIK\), which `qarotool restore` puts back, or
// keeps the copy of an earlier update when the system is still at the version that update left;
// a migration that stops is undone from it at once. It holds the system's lock from start to end:
// a second migrate, restore or installer run on it is refused. Its problems are printed on
// standard error at the end (exit code 1), not shown in message windows. With --dry-run the
// migration runs on a scratch copy instead (migrate_dry_run.h), without the lock.
#include <cstdio>
#include <optional>

#include "command.h"
#include "migrate_dry_run.h"
#include "instal/run_start.h"
#include "migration_outcome.h"
#include "system_dir_argument.h"
#include "modyfik/in_use_wait.h"
#include "modyfik/kit_reporter.h"
#include "modyfik/modyfik.h"
#include "dos/file_system.h"
#include "screen/console.h"
#include "screen/kit.h"
#include "screen/polish_text.h"
#include "table/work_area.h"
#include "tools/snapshot_guard.h"
#include "tools/system_lock.h"
#include "tools/update_rollback.h"

namespace qaro::tool {
namespace {

int fail(const std::string& msg) {
    std::fprintf(stderr, "qarotool migrate: %s\n", msg.c_str());
    return 1;
}

const char* action_word(TableAction a) {
    switch (a) {
    case TableAction::Rebuilt: return "rebuilt";
    case TableAction::Copied: return "copied from the new version";
    case TableAction::Changed: return "changed";
    case TableAction::Removed: return "removed";
    }
    return "";
}

int run_migrate(const std::vector<std::string>& args) {
    std::string sysdir;
    bool full = true;
    bool dry_run = false;
    for (const auto& a : args) {
        if (a == "--short")
            full = false;
        else if (a == "--dry-run")
            dry_run = true;
        else if (!a.empty() && a[0] == '-')
            return fail("unknown option " + a), 2;
        else if (sysdir.empty())
            sysdir = a;
        else
            return fail("one system directory only"), 2;
    }
    if (sysdir.empty()) {
        std::fprintf(stderr, "usage: qarotool migrate SYSDIR [--short] [--dry-run]\n");
        return 2;
    }
    // The migration sees the drives an update run would see.
    std::string error;
    const auto system = resolve_system_dir(sysdir, CatalogRule::Required, &error);
    if (!system) return fail(error);
    const std::string dos = system->dos;
    if (!fs().is_dir(join_path(dos, "MODYFIK")))
        std::fprintf(stderr, "qarotool migrate: %s holds no MODYFIK\\ material; only the catalog is rebuilt\n",
                     sysdir.c_str());
    // The dry run changes nothing of the system and takes no lock.
    if (dry_run) return migrate_dry_run(dos, full);
    if (!console_possible())
        return fail("the migration shows its progress and asks its questions on a screen: run it on a terminal or "
                    "with QARO_KEYS (qarotool migrate --dry-run runs without one)");
    // One update of a system at a time, until this one ends.
    SystemLock lock;
    if (auto taken = lock.take(dos); taken != SystemLock::Result::Held) return fail(lock.refusal(taken));
    if (!fs().set_current_drive(dos[0]) || !fs().change_dir(dos)) return fail(sysdir + ": cannot be made the current directory");
    begin_run(true);

    // A system in use on another workstation is found before anything is copied or changed.
    InUseWait wait(false);
    const Status catalog = wait_until_free(join_path(dos, "place.dbn"), wait);
    if (catalog.kind == StatusKind::InUse) {
        STARY_GEN();
        console().restore();
        return fail(catalog.text() + "; nothing was changed");
    }
    // An unfinished earlier update, then the copy of the system from before this migration. A
    // catalog that does not open stops the migration before it writes anything: no copy for it.
    bool guarded = false;
    GuardResult guard;
    if (catalog.ok()) {
        UpdateGuardOptions options;
        options.by = "qarotool migrate";
        guard = guard_update(add_backslash(dos), options);
        guarded = true;
        if (!guard.proceed) {
            work_areas().close_all();
            STARY_GEN();
            console().restore();
            return fail(guard.reason);
        }
    }

    KitReporter reporter(KitReporter::Options{false, false});
    MigrationState st;
    st.qaro_pl = full;
    st.reporter = &reporter;
    const MigrationOutcome outcome = MODYFIK(st);
    work_areas().close_all();
    // A migration that stopped is undone at once from the copy; one that completed leaves the
    // copy as the backup of the old version.
    std::optional<Rollback> rollback;
    bool copy_kept = false;
    if (outcome.ending == Ending::Stopped && guarded) {
        InUseWait again(false);
        RollbackOptions undo;
        undo.copy_kept = guard.kept;
        undo.retry_in_use = [&again](const std::string& table) { return again.again(table); };
        rollback = roll_back_update(add_backslash(dos), undo);
    }
    else if (outcome.ending != Ending::Stopped)
        copy_kept = guarded && update_finished(add_backslash(dos));
    snapshot::stop_journal();
    STARY_GEN();
    console().restore();

    for (const auto& e : st.events)
        std::printf("  %-28s %s (%s)\n", e.table.c_str(), action_word(e.action), e.step.c_str());
    if (guard.restored) std::printf("the unfinished earlier update was undone from its copy first\n");
    const int code = report_outcome("migrate", outcome);
    switch (outcome.ending) {
    case Ending::Completed: std::printf("migration of %s done\n", dos.c_str()); break;
    case Ending::CompletedWithWarnings:
        std::fprintf(stderr, "qarotool migrate: the migration of %s completed with %zu warning%s\n", dos.c_str(),
                     outcome.problems.size(), outcome.problems.size() == 1 ? "" : "s");
        break;
    case Ending::Stopped:
        std::fprintf(stderr, "qarotool migrate: the migration of %s stopped: %s; %s\n", dos.c_str(),
                     outcome.stop_reason().c_str(),
                     rollback ? rollback_summary(*rollback, dos).c_str() : "nothing was changed");
        break;
    }
    if (copy_kept && guard.kept)
        std::printf("the system is at the version its last update left; the copy from before that update is kept: "
                    "%s (qarotool restore %s puts it back)\n",
                    snapshot::directory(add_backslash(dos)).c_str(), sysdir.c_str());
    else if (copy_kept)
        std::printf("the system as it was before: %s (qarotool restore %s puts it back)\n",
                    snapshot::directory(add_backslash(dos)).c_str(), sysdir.c_str());
    else if (guarded && !guard.with_copy && !rollback)
        std::printf("no copy of the system was taken before the migration\n");
    return code;
}

}  // namespace

QAROTOOL_COMMAND("migrate", "migrate SYSDIR [--short]    run the update migration on an installed system\n"
                            "                             (a copy of the system is taken first; --short:\n"
                            "                             the suite's short migration, see migrate --help)\n"
                            "migrate --dry-run SYSDIR     run it on a scratch copy and report per table\n"
                            "                             what it would do; the system is not changed",
                 run_migrate,
                 "SYSDIR is a DOS path (C:\\QARO) or a host path inside a drive of QARO_DRIVES (unset: C: is the "
                 "host root); the system directory holds place.dbn and, for anything but the catalog, the new "
                 "version's material in MODYFIK\\. The migration shows its windows and asks its questions in "
                 "the terminal, as in an update run.\n"
                 "--short: the short migration the suite's own programs run, not the installer's full one: the "
                 "structure files UZ69, UZ70, ZAKLAD_S and KEDUMAIN and the shipped tables PARUZ70, KEDUBXML and "
                 "SL_KRAJ are left out, the contents of DANEPLAC and SLOW_ZES are not refreshed, KEDUFORM is not "
                 "replaced, and the account fields of kadry\\MAIN_2 are widened.\n"
                 "--dry-run: the system directory is copied (without _VOR_KOP\\) into a scratch directory under "
                 "TMPDIR, the migration runs there, and the report gives per table what was done, the records "
                 "before and after and the fields changed, then a summary line and the questions with the "
                 "answers given; the scratch copy is removed.\n"
                 "Every problem of the migration is printed on standard error. Exit code 0 when the migration "
                 "completed, 1 when it completed with warnings or stopped; a migration that stopped (without "
                 "--dry-run) is undone at once from the copy taken before it.");

}  // namespace qaro::tool
