#include "tools/snapshot_guard.h"

#include "platform/dos_error_text.h"
#include "platform/screen/kit.h"
#include "platform/screen/run_log.h"

namespace qaro {

namespace {

using snapshot::State;
using snapshot::Status;

constexpr const char* kUnfinished = "Poprzednia aktualizacja nie zostal`a zakon`czona.";
constexpr const char* kNoFurther = "Dalsza instalacja niemox`liwa!";
constexpr std::size_t kLineWidth = 70;
constexpr std::size_t kListedFiles = 5;

// Megabytes with one decimal: what is needed rounded up, what is free rounded down, so that the
// message never makes the shortage look smaller than it is.
std::string megabytes(std::uint64_t bytes, bool round_up) {
    const std::uint64_t tenth = 1048576 / 10;
    const std::uint64_t tenths = round_up ? (bytes + tenth - 1) / tenth : bytes / tenth;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
std::string needed_mb(std::uint64_t bytes) { return megabytes(bytes, true); }
std::string free_mb(std::uint64_t bytes) { return megabytes(bytes, false); }

Value lines_value(const std::vector<std::string>& lines) {
    Array a;
    for (const auto& l : lines) a.push_back(Value(l.size() > kLineWidth ? l.substr(0, kLineWidth) : l));
    return Value(std::move(a));
}

std::string drive_of(std::string_view sysdir) {
    return sysdir.size() >= 2 && sysdir[1] == ':' ? std::string(sysdir.substr(0, 2)) : std::string("");
}

GuardResult give_up(std::string reason) {
    log_step("update given up: " + reason);
    GuardResult r;
    r.reason = std::move(reason);
    return r;
}

GuardResult go_on(bool with_copy, bool restored = false) {
    GuardResult r;
    r.proceed = true;
    r.with_copy = with_copy;
    r.restored = restored;
    return r;
}

// ---- the copy ----

// The copy could not be taken: says why and lets the user go on without one (not the default).
GuardResult no_copy(std::string_view sysdir, const UpdateGuardOptions& o, std::vector<std::string> lines,
                    std::string reason) {
    if (o.unattended) {
        lines.push_back(kNoFurther);
        KOM3(lines_value(lines), 0, 0, 3);
        return give_up(std::move(reason));
    }
    if (!DECYZJA(false, "Czy kontynuowac` aktualizacje` bez kopii systemu ?", Value(0), Value(0), lines_value(lines)))
        return give_up(std::move(reason) + "; the user gave up");
    log_step("the update goes on without a copy of the system: " + reason);
    if (!snapshot::start_without_copy(sysdir, o.by)) {
        KOM3(lines_value({"Nie mox`na zapisac` stanu aktualizacji:", snapshot::marker_path(sysdir),
                          dos_error_text(fs().last_error())}),
             0, 0, 3);
        return give_up("the state of the update cannot be written to " + snapshot::marker_path(sysdir));
    }
    return go_on(false);
}

std::vector<std::string> shortage_lines(std::string_view sysdir, const snapshot::Need& need, std::uint64_t free) {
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
    if (!need.fits()) return no_copy(sysdir, o, shortage_lines(sysdir, need, *need.free), shortage_reason(sysdir, need, *need.free));

    log_step("copy of the system before the update into " + snapshot::directory(sysdir) + ": " +
             std::to_string(need.files) + " files, " + std::to_string(need.bytes) + " bytes");
    WindowHandle window = KOM4("Kopia systemu sprzed aktualizacji ...", 9);
    WindowHandle bar = INITPROGRES();
    snapshot::Failure failure;
    const bool taken = snapshot::take(sysdir, o.scope, o.by, &failure, [](std::uint64_t done, std::uint64_t total) {
        GOPROGRES(static_cast<double>(done), static_cast<double>(total));
    });
    ZWIN(bar);
    ZWIN(window);
    if (taken) return go_on(true);

    if (failure.out_of_space()) {
        // The drive filled while the copy was taken: the same choice as for a shortage found before.
        const std::uint64_t free = fs().free_space(snapshot::directory(sysdir)).value_or(0);
        auto lines = shortage_lines(sysdir, need, free);
        lines.push_back("Zabrakl`o miejsca przy zapisie pliku " + failure.file);
        return no_copy(sysdir, o, lines, shortage_reason(sysdir, need, free) + "; the drive filled at " + failure.file);
    }
    return no_copy(sysdir, o,
                   {"Nie mox`na wykonac` kopii systemu sprzed aktualizacji.", "Plik: " + failure.file,
                    dos_error_text(failure.error)},
                   "the copy of the system before the update failed at " + failure.file + ": " +
                       dos_error_text(failure.error));
}

// ---- recovery of an unfinished update ----

GuardResult restore_then_go_on(std::string_view sysdir, const snapshot::Plan& plan) {
    log_step("the unfinished update of " + std::string(sysdir) + " is undone from " + snapshot::directory(sysdir));
    WindowHandle window = KOM4("Odtwarzanie danych sprzed aktualizacji ...", 9);
    auto failed = snapshot::restore(sysdir, plan);
    ZWIN(window);
    if (!failed.empty()) {
        std::vector<std::string> lines = {"Nie udal`o sie` odtworzyc` danych sprzed aktualizacji:"};
        for (std::size_t i = 0; i < failed.size() && i < kListedFiles; ++i) lines.push_back(failed[i]);
        if (failed.size() > kListedFiles) lines.push_back("... i " + std::to_string(failed.size() - kListedFiles) + " innych");
        lines.push_back(kNoFurther);
        KOM3(lines_value(lines), 0, 0, 3);
        std::string reason = "the data from before the unfinished update could not be restored: " + failed[0];
        if (failed.size() > 1) reason += " (and " + std::to_string(failed.size() - 1) + " more)";
        return give_up(reason);
    }
    // The copy holds exactly what the system now holds again: it stays the copy of this update.
    if (!snapshot::set_state(sysdir, State::Started)) {
        KOM3(lines_value({"Nie mox`na zapisac` stanu aktualizacji:", snapshot::marker_path(sysdir),
                          dos_error_text(fs().last_error())}),
             0, 0, 3);
        return give_up("the state of the update cannot be written to " + snapshot::marker_path(sysdir));
    }
    return go_on(true, true);
}

// Why a copy cannot be restored, in the suite's words.
std::string unusable_copy_line(const Status& status) {
    if (status.kind == Status::Kind::Present && !status.marker.has_copy)
        return "Aktualizacja byl`a wykonywana bez kopii danych.";
    if (status.kind == Status::Kind::Present) return "Kopia danych sprzed aktualizacji jest uszkodzona.";
    return "Stan aktualizacji jest nieczytelny.";
}

GuardResult recover(std::string_view sysdir, const UpdateGuardOptions& o, const Status& status) {
    log_step("the last update of " + std::string(sysdir) + " did not finish");
    std::string why;
    std::optional<snapshot::Plan> plan;
    if (status.kind == Status::Kind::Present) plan = snapshot::plan_restore(sysdir, o.scope, &why);
    else why = "the state of the update in " + snapshot::marker_path(sysdir) + " cannot be read: " + status.error;

    if (!plan) {
        std::vector<std::string> lines = {kUnfinished, unusable_copy_line(status)};
        if (o.unattended) {
            lines.push_back(kNoFurther);
            KOM3(lines_value(lines), 0, 0, 3);
            return give_up("the last update did not finish and cannot be undone: " + why);
        }
        if (!DECYZJA(false, "Czy modyfikowac` dane w obecnym stanie ?", Value(0), Value(0), lines_value(lines)))
            return give_up("the last update did not finish and cannot be undone (" + why + "); the user gave up");
        log_step("the migration runs again over the data as it is");
        return go_on(status.kind == Status::Kind::Present && status.marker.has_copy);
    }
    if (o.unattended) return restore_then_go_on(sysdir, *plan);

    const int choice = ALERT(Value(kUnfinished),
                             Value(Array{Value("Odtworzenie danych sprzed aktualizacji"),
                                         Value("Ponowna modyfikacja danych w obecnym stanie")}),
                             1, Value(false),
                             lines_value({"Dane systemu moga` byc` przeniesione do nowej wersji tylko cze`s`ciowo.",
                                          "Kopia danych sprzed aktualizacji: " + snapshot::directory(sysdir)}));
    if (choice == 1) return restore_then_go_on(sysdir, *plan);
    if (choice == 2) {
        log_step("the migration runs again over the data as it is");
        return go_on(true);
    }
    return give_up("the last update did not finish; the user gave up");
}

}  // namespace

GuardResult guard_update(std::string_view sysdir, const UpdateGuardOptions& options) {
    const Status status = snapshot::read_status(sysdir);
    if (status.kind == Status::Kind::Unreadable || status.update_unfinished()) return recover(sysdir, options, status);
    if (status.kind == Status::Kind::Present && status.marker.state == State::Taking)
        log_step("an incomplete copy in " + snapshot::directory(sysdir) + " is discarded");
    return take_copy(sysdir, options);
}

bool update_finished(std::string_view sysdir) {
    const Status status = snapshot::read_status(sysdir);
    if (!status.update_unfinished()) return false;
    if (!snapshot::set_state(sysdir, State::Finished)) {
        log_step("the end of the update cannot be written to " + snapshot::marker_path(sysdir));
        return false;
    }
    log_step("update finished; the copy from before it stays in " + snapshot::directory(sysdir));
    return status.marker.has_copy;
}

std::vector<std::string> copy_location_lines(std::string_view sysdir) {
    return {"Kopia systemu sprzed aktualizacji:", snapshot::directory(sysdir)};
}

}  // namespace qaro
