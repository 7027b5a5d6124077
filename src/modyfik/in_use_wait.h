// A table the migration must have alone is held by another program (the suite started on another
// workstation). An interactive run asks "Plik ... jest ux`ywany przez inny program." with
// "Pono`w" / "Przerwij" until the user stops; an unattended run tries again for QARO_LOCK_WAIT
// seconds (60 when unset) from the first refusal of that file, then gives up.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "dos/status.h"

namespace qaro {

class InUseWait {
public:
    // `screen` false: a run without a screen, which waits as an unattended one does and shows
    // nothing while it waits.
    explicit InUseWait(bool unattended, bool screen = true) : unattended_(unattended || !screen), screen_(screen) {}
    // `file` was found in use: true to try again (after the user said so, or after a short wait).
    bool again(const std::string& file);

    // The seconds an unattended run waits for one file (QARO_LOCK_WAIT, else 60).
    static double wait_seconds();

private:
    bool unattended_;
    bool screen_;
    std::map<std::string, std::chrono::steady_clock::time_point> first_refusal_;
};

// Opens `table` exclusively and closes it again, trying again while it is in use and `wait` says
// so. The last open's status: success, in use when the wait gave up, or why it does not open.
Status wait_until_free(std::string_view table, InUseWait& wait);

// Whether the catalog place.dbn of the system directory `sysdir` can be had alone, asked about or
// waited for as above: checked once before the copy of the system is taken, so that a system in
// use is found before anything is copied or changed. In use when it stays held; success when it
// opens or there is none (what else keeps it from opening is the migration's to report).
Status catalog_free(std::string_view sysdir, InUseWait& wait);

}  // namespace qaro
