/*
 * Decides, immediately before an update writes into the system directory, whether it may go on and
 * with which copy of the system behind it. guard_update first refuses links, then reads the
 * marker's status: an unreadable or unfinished update goes to recovery (restore then go on, or
 * migrate as it is); otherwise a copy left by an earlier update to this same version is kept, or a
 * new one is measured and taken, with going on without a copy as the only fallback. Every path
 * ends either in go_on, which starts the journal when a copy exists, or in give_up, which logs the
 * English reason and returns proceed false. update_finished closes the run by stopping the journal
 * and marking the update Finished. restore_shown wraps snapshot::restore in the kit's window and
 * progress bar and turns a refusal into the suite's message.
 */
#include "tools/snapshot_guard.h"

#include "dos/dos_error_text.h"
#include "screen/kit.h"
#include "screen/polish_text.h"
#include "screen/run_log.h"

namespace qaro {

namespace {

using snapshot::State;
using snapshot::Status;

// Both texts are shown as given in several messages below; kNoFurther always ends a message after
// which the update is given up.
constexpr const char* kUnfinished = "Poprzednia aktualizacja nie zostal`a zakon`czona.";
constexpr const char* kNoFurther = "Dalsza instalacja niemox`liwa!";
// Each message line is cut to 70 shown characters by lines_value, not wrapped, so whatever lies
// past that width is lost.
constexpr std::size_t kLineWidth = 70;
// At most five names are listed in a message or in the English reason; the rest are only counted.
constexpr std::size_t kListedFiles = 5;

// Megabytes with one decimal: what is needed rounded up, what is free rounded down, so that the
// message never makes the shortage look smaller than it is.
std::string megabytes(std::uint64_t bytes, bool round_up) {
    // 1048576 / 10 is 104857 in integer arithmetic. Example: 1,500,000 bytes needed gives (1500000
    // + 104856) / 104857 = 15 tenths, "1.5"; the same 1,500,000 bytes free gives 1500000 / 104857
    // = 14 tenths, "1.4".
    const std::uint64_t tenth = 1048576 / 10;
    const std::uint64_t tenths = round_up ? (bytes + tenth - 1) / tenth : bytes / tenth;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
std::string needed_mb(std::uint64_t bytes) { return megabytes(bytes, true); }
std::string free_mb(std::uint64_t bytes) { return megabytes(bytes, false); }

// Lines cut to the message's width as shown (a Polish letter is one character on screen, two in
// the digraph form).
Value lines_value(const std::vector<std::string>& lines) {
    Array a;
    for (const auto& l : lines) {
        std::string shown = P(l);
        if (shown.size() > kLineWidth) shown.resize(kLineWidth);
        a.push_back(Value(std::move(shown)));
    }
    return Value(std::move(a));
}

std::string drive_of(std::string_view sysdir) {
    // "C:\SYS" gives "C:"; a path without a drive letter gives an empty string, so the message
    // then names no drive.
    return sysdir.size() >= 2 && sysdir[1] == ':' ? std::string(sysdir.substr(0, 2)) : std::string("");
}

// The first files of a list on screen, then how many more there are.
void add_listed(std::vector<std::string>& lines, const std::vector<std::string>& files) {
    // With seven files, the first five are listed and one further line carries the count 2 of the
    // others.
    for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) lines.push_back(files[i]);
    if (files.size() > kListedFiles) lines.push_back("... i " + std::to_string(files.size() - kListedFiles) + " innych");
}
// The same in English, for the run's last line.
std::string listed(const std::vector<std::string>& files) {
    std::string s;
    // With seven files the result is "A, B, C, D, E and 2 more"; an empty list gives an empty
    // string.
    for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) s += (i ? ", " : "") + files[i];
    if (files.size() > kListedFiles) s += " and " + std::to_string(files.size() - kListedFiles) + " more";
    return s;
}

// proceed stays false from its default, so every refusal returns this result, and the log and the
// caller get the same reason.
GuardResult give_up(std::string reason) {
    log_step("update given up: " + reason);
    GuardResult r;
    r.reason = std::move(reason);
    return r;
}

GuardResult state_not_written(const std::string& file) {
    // Must run right after the failed write, because the error text shown is the file system's
    // last error.
    KOM3(lines_value({"Nie mox`na zapisac` stanu aktualizacji:", file, dos_error_text(fs().last_error())}), 0, 0, 3);
    return give_up("the state of the update cannot be written to " + file);
}

// The update goes on; with a copy, the journal records its writes from here on (anew when the
// copy was just taken or put back).
GuardResult go_on(std::string_view sysdir, const UpdateGuardOptions& o, bool with_copy, bool fresh_journal) {
    // Only a run with a copy keeps a journal, since the journal only serves to tell the update's
    // writes from later ones against that copy. fresh_journal true makes start_journal skip the
    // old journal's lines instead of appending to them.
    if (with_copy && !snapshot::start_journal(sysdir, o.scope, fresh_journal))
        return state_not_written(snapshot::journal_path(sysdir));
    GuardResult r;
    r.proceed = true;
    r.with_copy = with_copy;
    return r;
}

// ---- the copy ----

// The copy could not be taken: says why and lets the user go on without one (not the default).
GuardResult no_copy(std::string_view sysdir, const UpdateGuardOptions& o, std::vector<std::string> lines,
                    std::string reason) {
    // An unattended run never goes on without a copy: it shows the lines with kNoFurther and gives
    // up.
    if (o.unattended) {
        lines.push_back(kNoFurther);
        KOM3(lines_value(lines), 0, 0, 3);
        return give_up(std::move(reason));
    }
    // A refused question gives up, with the user's refusal added to the reason.
    if (!DECYZJA(false, "Czy kontynuowac` aktualizacje` bez kopii systemu ?", Value(0), Value(0), lines_value(lines)))
        return give_up(std::move(reason) + "; the user gave up");
    log_step("the update goes on without a copy of the system: " + reason);
    // The marker is written to say the update runs without a copy, so a later recovery finds
    // has_copy false and cannot offer a restore.
    if (!snapshot::start_without_copy(sysdir, o.by)) return state_not_written(snapshot::marker_path(sysdir));
    // No journal is started (with_copy false).
    return go_on(sysdir, o, false, false);
}

std::vector<std::string> shortage_lines(std::string_view sysdir, const snapshot::Need& need, std::uint64_t free) {
    // Needed is rounded up and free rounded down (see megabytes), so a shortage is never shown
    // smaller than it is.
    return {"Brak miejsca na kopie` systemu sprzed aktualizacji.",
            "Potrzeba " + needed_mb(need.needed) + " MB, wolne jest " + free_mb(free) + " MB na dysku " +
                drive_of(sysdir) + ",",
            "kopia jest zapisywana w kartotece " + snapshot::directory(sysdir)};
}

std::string shortage_reason(std::string_view sysdir, const snapshot::Need& need, std::uint64_t free) {
    return "no room for the copy of the system before the update: " + needed_mb(need.needed) + " MB needed, " +
           free_mb(free) + " MB free on " + drive_of(sysdir) + " (" + snapshot::directory(sysdir) + ")";
}

GuardResult take_copy(std::string_view sysdir, const UpdateGuardOptions& o) {
    const snapshot::Need need = snapshot::measure(sysdir, o.scope);
    // The same lines and reason serve the shortage found here and the one found while the copy is
    // written.
    if (!need.fits()) return no_copy(sysdir, o, shortage_lines(sysdir, need, *need.free), shortage_reason(sysdir, need, *need.free));

    log_step("copy of the system before the update into " + snapshot::directory(sysdir) + ": " +
             std::to_string(need.files) + " files, " + std::to_string(need.bytes) + " bytes");
    // ZWIN is called on the bar and then the window before any follow-up message, so nothing below
    // is shown over the progress display.
    WindowHandle window = KOM4("Kopia systemu sprzed aktualizacji ...", 9);
    WindowHandle bar = INITPROGRES();
    snapshot::Failure failure;
    // The callback hands the bytes copied and the bytes in all to GOPROGRES as doubles.
    const bool taken = snapshot::take(sysdir, o.scope, o.by, &failure, [](std::uint64_t done, std::uint64_t total) {
        GOPROGRES(static_cast<double>(done), static_cast<double>(total));
    });
    ZWIN(bar);
    ZWIN(window);
    // A copy just taken starts a fresh journal, since nothing written before it can concern this
    // copy.
    if (taken) return go_on(sysdir, o, true, true);

    if (failure.out_of_space()) {
        // The drive filled while the copy was taken: the same choice as for a shortage found before.
        const std::uint64_t free = fs().free_space(snapshot::directory(sysdir)).value_or(0);
        auto lines = shortage_lines(sysdir, need, free);
        lines.push_back("Zabrakl`o miejsca przy zapisie pliku " + failure.file);
        return no_copy(sysdir, o, lines, shortage_reason(sysdir, need, free) + "; the drive filled at " + failure.file);
    }
    // Any other failure names the file where the copy stopped and the DOS error text.
    return no_copy(sysdir, o,
                   {"Nie mox`na wykonac` kopii systemu sprzed aktualizacji.", "Plik: " + failure.file,
                    dos_error_text(failure.error)},
                   "the copy of the system before the update failed at " + failure.file + ": " +
                       dos_error_text(failure.error));
}

// The last update to the version now installed finished and its copy is whole: a run that
// migrates that version again keeps it, so that it stays the undo of the version change.
bool same_version_again(std::string_view sysdir, const Status& status, const UpdateGuardOptions& o) {
    // Only a Finished update that had a copy and recorded the version it left qualifies.
    if (status.kind != Status::Kind::Present || status.marker.state != State::Finished || !status.marker.has_copy ||
        status.marker.after.empty())
        return false;
    // An empty package skips this check; a given one must be the package the last update
    // installed.
    if (!o.package.empty() && o.package != status.marker.package) return false;
    // The system must still be at the version that update left, otherwise its copy is not the undo
    // of the version change.
    if (snapshot::installed_version(sysdir) != status.marker.after) return false;
    std::string text;
    // Only the manifest is read and parsed here; the copied files themselves are not checked.
    return fs().read_all(snapshot::manifest_path(sysdir), text) && snapshot::parse_manifest(text, nullptr);
}

GuardResult keep_copy(std::string_view sysdir, const UpdateGuardOptions& o, const Status& status) {
    log_step("the system is at the version its last update left (" + status.marker.after +
             "): the copy from before that update is kept in " + snapshot::directory(sysdir));
    // The marker is copied whole (has_copy, after, package) and only its state goes back to
    // Started, which update_finished requires before it marks the run Finished.
    snapshot::Marker m = status.marker;
    m.state = State::Started;
    if (!snapshot::write_marker(sysdir, m)) return state_not_written(snapshot::marker_path(sysdir));
    // The old journal is continued rather than restarted: it still holds the earlier update's
    // writes against this same copy, which a later plan_restore needs to tell them from later
    // changes.
    GuardResult r = go_on(sysdir, o, true, false);
    // kept is set only when go_on could start the journal.
    r.kept = r.proceed;
    return r;
}

// ---- recovery of an unfinished update ----

GuardResult restore_then_go_on(std::string_view sysdir, const UpdateGuardOptions& o, const snapshot::Plan& plan, bool force) {
    log_step("the unfinished update of " + std::string(sysdir) + " is undone from " + snapshot::directory(sysdir) +
             (force ? " over the data changed since" : ""));
    snapshot::RestoreOptions ro;
    // force is true only when coming from recover_over_newer, where the user chose to overwrite
    // the later changes.
    ro.force = force;
    ro.scope = o.scope;
    std::string why;
    // restore_shown has already shown the message; only the English reason is added here.
    if (!restore_shown(sysdir, plan, ro, &why)) return give_up("the data from before the unfinished update could not be restored: " + why);
    // The copy holds exactly what the system now holds again: it stays the copy of this update,
    // and the journal starts anew.
    if (!snapshot::set_state(sysdir, State::Started)) return state_not_written(snapshot::marker_path(sysdir));
    // The restore left the marker Restored and the copy matches the system again, so the journal
    // restarts empty.
    GuardResult r = go_on(sysdir, o, true, true);
    r.restored = r.proceed;
    return r;
}

GuardResult migrate_as_it_is(std::string_view sysdir, const UpdateGuardOptions& o, const Status& status) {
    log_step("the migration runs again over the data as it is");
    // A copy counts only when the marker is readable and says one was taken; an unreadable marker
    // runs without journal.
    const bool with_copy = status.kind == Status::Kind::Present && status.marker.has_copy;
    // A marker left in Restoring (a restore stopped midway) is set back to Started, so
    // update_finished can later mark the run Finished; other states are not rewritten.
    if (status.kind == Status::Kind::Present && status.marker.state == State::Restoring &&
        !snapshot::set_state(sysdir, State::Started))
        return state_not_written(snapshot::marker_path(sysdir));
    // The journal is continued, since the copy still predates the writes already recorded.
    return go_on(sysdir, o, with_copy, false);
}

// Why a copy cannot be restored, in the suite's words.
std::string unusable_copy_line(const Status& status) {
    // Three cases: a readable marker without copy, a readable marker whose copy could not be
    // planned, or an unreadable marker.
    if (status.kind == Status::Kind::Present && !status.marker.has_copy)
        return "Aktualizacja byl`a wykonywana bez kopii danych.";
    if (status.kind == Status::Kind::Present) return "Kopia danych sprzed aktualizacji jest uszkodzona.";
    return "Stan aktualizacji jest nieczytelny.";
}

// The data changed after the update stopped: restoring would lose that work.
GuardResult recover_over_newer(std::string_view sysdir, const UpdateGuardOptions& o, const Status& status,
                               const snapshot::Plan& plan) {
    std::vector<std::string> files;
    // Only the paths are kept; the reason each file counts as newer is not shown here.
    for (const auto& n : plan.newer) files.push_back(n.path);
    log_step("the data changed after the unfinished update: " + listed(files));
    std::vector<std::string> lines = {"Dane systemu zostal`y zmienione po przerwanej aktualizacji.",
                                      "Liczba zmienionych pliko`w: " + std::to_string(files.size())};
    add_listed(lines, files);
    // An unattended run never restores over later changes: the message names a forced restore to
    // run by hand, and the update is given up.
    if (o.unattended) {
        lines.push_back("Odtworzenie danych sprzed aktualizacji mimo to:");
        lines.push_back("qarotool restore --force " + std::string(sysdir));
        lines.push_back(kNoFurther);
        KOM3(lines_value(lines), 0, 0, 3);
        return give_up("the last update did not finish and the data changed after it stopped (" + listed(files) +
                       "); an unattended run does not restore over them: restore deliberately with qarotool restore "
                       "--force " + std::string(sysdir) + ", or run the installer interactively");
    }
    lines.push_back("Odtworzenie danych sprzed aktualizacji utraci te zmiany.");
    // Choice 1 restores with force and loses the listed changes, 2 migrates the data as it is; any
    // other value gives up.
    const int choice = ALERT(Value(kUnfinished),
                             Value(Array{Value("Odtworzenie danych sprzed aktualizacji"),
                                         Value("Ponowna modyfikacja danych w obecnym stanie")}),
                             2, Value(false), lines_value(lines));
    if (choice == 1) return restore_then_go_on(sysdir, o, plan, true);
    if (choice == 2) return migrate_as_it_is(sysdir, o, status);
    return give_up("the last update did not finish; the user gave up");
}

GuardResult recover(std::string_view sysdir, const UpdateGuardOptions& o, const Status& status) {
    log_step("the last update of " + std::string(sysdir) + " did not finish");
    std::string why;
    std::optional<snapshot::Plan> plan;
    // A plan is only attempted for a readable marker; for an unreadable one the status error
    // becomes the reason.
    if (status.kind == Status::Kind::Present) plan = snapshot::plan_restore(sysdir, o.scope, &why);
    else why = "the state of the update in " + snapshot::marker_path(sysdir) + " cannot be read: " + status.error;

    // No plan means there is nothing to restore from: unattended runs give up, interactive users
    // may only migrate as is.
    if (!plan) {
        std::vector<std::string> lines = {kUnfinished, unusable_copy_line(status)};
        if (o.unattended) {
            lines.push_back(kNoFurther);
            KOM3(lines_value(lines), 0, 0, 3);
            return give_up("the last update did not finish and cannot be undone: " + why);
        }
        if (!DECYZJA(false, "Czy modyfikowac` dane w obecnym stanie ?", Value(0), Value(0), lines_value(lines)))
            return give_up("the last update did not finish and cannot be undone (" + why + "); the user gave up");
        return migrate_as_it_is(sysdir, o, status);
    }
    // Later changes take precedence over the plain question, since a restore would overwrite them.
    if (!plan->newer.empty()) return recover_over_newer(sysdir, o, status, *plan);
    // With no later changes an unattended run restores without force and goes on, without asking.
    if (o.unattended) return restore_then_go_on(sysdir, o, *plan, false);

    const int choice = ALERT(Value(kUnfinished),
                             Value(Array{Value("Odtworzenie danych sprzed aktualizacji"),
                                         Value("Ponowna modyfikacja danych w obecnym stanie")}),
                             1, Value(false),
                             lines_value({"Dane systemu moga` byc` przeniesione do nowej wersji tylko cze`s`ciowo.",
                                          "Kopia danych sprzed aktualizacji: " + snapshot::directory(sysdir)}));
    // Same choices as in recover_over_newer, but the restore here runs without force.
    if (choice == 1) return restore_then_go_on(sysdir, o, *plan, false);
    if (choice == 2) return migrate_as_it_is(sysdir, o, status);
    return give_up("the last update did not finish; the user gave up");
}

// Links are refused even interactively: no question is asked and the update always gives up.
GuardResult refuse_links(const std::vector<std::string>& links) {
    std::vector<std::string> lines = {"W kartotece systemu sa` dowia`zania (linki) do innych miejsc:"};
    add_listed(lines, links);
    lines.push_back("Aktualizacja nie zapisuje niczego poza kartoteka` systemu.");
    lines.push_back(kNoFurther);
    KOM3(lines_value(lines), 0, 0, 3);
    return give_up("links are in the way, which an update never follows: " + listed(links));
}

}  // namespace

GuardResult guard_update(std::string_view sysdir, const UpdateGuardOptions& options) {
    // Links are checked before the marker is even read, so no recovery or copy starts while one is
    // in the way.
    if (auto links = snapshot::links_in_the_way(sysdir, options.scope); !links.empty()) return refuse_links(links);
    const Status status = snapshot::read_status(sysdir);
    // An unreadable marker is treated like an unfinished update and goes to recovery.
    if (status.kind == Status::Kind::Unreadable || status.update_unfinished()) return recover(sysdir, options, status);
    // A copy left in Taking is only logged here: its marker is not Finished, so same_version_again
    // fails and a new copy is taken.
    if (status.kind == Status::Kind::Present && status.marker.state == State::Taking)
        log_step("an incomplete copy in " + snapshot::directory(sysdir) + " is discarded");
    if (same_version_again(sysdir, status, options)) return keep_copy(sysdir, options, status);
    return take_copy(sysdir, options);
}

bool update_finished(std::string_view sysdir, const std::string& package) {
    // The journal is stopped first so that nothing written from here on, the marker included, is
    // recorded as the update's work.
    snapshot::stop_journal();
    Status status = snapshot::read_status(sysdir);
    // Only a marker in Started is finished; otherwise nothing is written and false is returned.
    if (status.kind != Status::Kind::Present || status.marker.state != State::Started) return false;
    status.marker.state = State::Finished;
    // The version left is stored so that the next run's same_version_again can recognise a
    // migration to it again.
    status.marker.after = snapshot::installed_version(sysdir);
    // An empty package keeps the one already in the marker.
    if (!package.empty()) status.marker.package = package;
    if (!snapshot::write_marker(sysdir, status.marker)) {
        log_step("the end of the update cannot be written to " + snapshot::marker_path(sysdir));
        return false;
    }
    log_step("update finished; the copy from before it stays in " + snapshot::directory(sysdir));
    // A run without a copy still has its marker marked Finished, but returns false, so no copy is
    // named.
    return status.marker.has_copy;
}

std::vector<std::string> copy_location_lines(std::string_view sysdir, bool kept) {
    // kept chooses the first line's wording; the second line is always the copy's directory.
    if (kept) return {"Zachowana kopia systemu sprzed aktualizacji do tej wersji:", snapshot::directory(sysdir)};
    return {"Kopia systemu sprzed aktualizacji:", snapshot::directory(sysdir)};
}

bool restore_shown(std::string_view sysdir, const snapshot::Plan& plan, const snapshot::RestoreOptions& options,
                   std::string* reason, snapshot::RestoreResult* result) {
    using Stop = snapshot::RestoreResult::Stop;
    WindowHandle window = KOM4("Odtwarzanie danych sprzed aktualizacji ...", 9);
    WindowHandle bar = INITPROGRES();
    // The caller's options are copied so that only the progress callback changes; the caller's own
    // callback, if any, is still called after the bar moves.
    snapshot::RestoreOptions o = options;
    const snapshot::Progress outer = options.progress;
    o.progress = [&outer](std::uint64_t done, std::uint64_t total) {
        GOPROGRES(static_cast<double>(done), static_cast<double>(total));
        if (outer) outer(done, total);
    };
    const snapshot::RestoreResult r = snapshot::restore(sysdir, plan, o);
    ZWIN(bar);
    ZWIN(window);
    // result receives what the restore said even when it succeeded.
    if (result) *result = r;
    if (r.done()) return true;

    std::vector<std::string> lines;
    std::string why;
    switch (r.stop) {
    // Stop::None adds no header line; only the files and kNoFurther are then shown.
    case Stop::None: break;
    case Stop::NewerData:
        lines = {"Dane systemu zostal`y zmienione po aktualizacji:"};
        why = "the data changed after the update: " + listed(r.files);
        break;
    case Stop::TableInUse:
        lines = {"Tabele systemu sa` otwarte w innym programie:"};
        why = "tables of the system are open in another program: " + listed(r.files);
        break;
    // needed and free are the values restore computed, with free already including the space the
    // removals would release.
    case Stop::NoRoom:
        lines = {"Brak miejsca na odtworzenie danych sprzed aktualizacji.",
                 "Potrzeba " + needed_mb(r.needed) + " MB, wolne jest " + free_mb(r.free) + " MB na dysku " +
                     drive_of(sysdir) + "."};
        why = "no room to restore: " + needed_mb(r.needed) + " MB needed, " + free_mb(r.free) + " MB free on " + drive_of(sysdir);
        break;
    case Stop::DamagedCopy:
    case Stop::State:
    // These three stops share one header line; the English reason is then only the list of files.
    case Stop::Failed:
        lines = {"Nie udal`o sie` odtworzyc` danych sprzed aktualizacji:"};
        why = listed(r.files);
        break;
    }
    // The files follow the header line, at most five, the rest counted.
    add_listed(lines, r.files);
    // Only for tables in use, an extra line asks for the system to be closed everywhere.
    if (r.stop == Stop::TableInUse) lines.push_back("Zamknij system qaroVORANTA na wszystkich stanowiskach.");
    lines.push_back(kNoFurther);
    KOM3(lines_value(lines), 0, 0, 3);
    // reason is written only on failure, and only when given.
    if (reason) *reason = why;
    return false;
}

}  // namespace qaro
