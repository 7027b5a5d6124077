/*
 * Decides whether to try again to open a table held by another program, and repeats opens until it
 * frees or the wait gives up. An unattended wait is timed from the first refusal of each file,
 * kept in first_refusal_ under the upper-cased name so that a differently spelled name does not
 * restart the clock.
 */
#include "modyfik/in_use_wait.h"

#include <cstdlib>
#include <thread>

#include "dos/file_system.h"
#include "host/environment.h"
#include "screen/kit.h"
#include "table/dbf_table.h"

namespace qaro {

namespace {

constexpr double kDefaultWait = 60;
constexpr auto kPause = std::chrono::milliseconds(250);

std::string in_use_line(const std::string& file) { return "Plik " + file + " jest ux`ywany przez inny program."; }

}  // namespace

double InUseWait::wait_seconds() {
    const auto text = environment().get("QARO_LOCK_WAIT");
    if (!text || text->empty()) return kDefaultWait;
    char* end = nullptr;
    const double s = std::strtod(text->c_str(), &end);
    // Only a number that fills the whole value and is not negative counts; "30s" or "-5" fall back
    // to 60.
    return end && *end == '\0' && s >= 0 ? s : kDefaultWait;
}

bool InUseWait::again(const std::string& file) {
    if (!unattended_) {
        const int choice = ALERT(Value(in_use_line(file)), Value(Array{Value("Pono`w"), Value("Przerwij")}), 1,
                                 Value(false), Value(Array{Value("Zamknij program qaroVORANTA na pozostal`ych"),
                                                           Value("stanowiskach i wybierz \"Pono`w\".")}));
        return choice == 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // emplace keeps the first time stored for the file; later refusals only read it.
    const auto first = first_refusal_.emplace(upper(file), now).first->second;
    const std::chrono::duration<double> waited = now - first;
    if (waited.count() >= wait_seconds()) return false;
    // The notice is shown only on a screen, and it is closed after the 250 ms pause.
    const WindowHandle w =
        screen_ ? KOM4(Value(Array{Value(in_use_line(file)), Value("Oczekiwanie na jego zwolnienie ...")}), 9) : kNoWindow;
    std::this_thread::sleep_for(kPause);
    ZWIN(w);
    return true;
}

Status wait_until_free(std::string_view table, InUseWait& wait) {
    for (;;) {
        Status status;
        if (auto t = DbfTable::open(table, {}, status)) return Status::success();
        // Any failure other than in use is returned at once, without asking.
        if (status.kind != StatusKind::InUse || !wait.again(std::string(table))) return status;
    }
}

Status catalog_free(std::string_view sysdir, InUseWait& wait) {
    const std::string catalog = add_backslash(strip_backslash(std::string(sysdir))) + "place.dbn";
    if (!fs().is_file(catalog)) return Status::success();
    Status status = wait_until_free(catalog, wait);
    // Only in use is passed on; every other failure counts as success here.
    return status.kind == StatusKind::InUse ? status : Status::success();
}

}  // namespace qaro
