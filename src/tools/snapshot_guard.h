// What every update of an installed system does before its first write into the system directory
// and after its last: the installer (interactive, unattended, the diskette set's second stage)
// and qarotool migrate alike.
//
// Before: an update that an earlier run left unfinished (marker "started") is not migrated over
// blindly. Interactively the user chooses between restoring the data from before that update
// (the default; the update then starts from the beginning) and migrating the data as it is; an
// unattended run restores and goes on. Otherwise a copy of the system is taken (tools/snapshot.h);
// when the drive has no room for it (or fills while it is taken) a message says how much is
// needed and where, and the user chooses between going on without a copy and giving up (the
// default; an unattended run gives up).
//
// After: the marker says the update finished; the copy stays as the backup of the old version
// until the next update replaces it.
#pragma once

#include <string>
#include <string_view>

#include "tools/snapshot.h"

namespace qaro {

struct UpdateGuardOptions {
    bool unattended = false;
    std::string by;          // who takes the copy: "qarovor", "qarotool migrate"
    snapshot::Scope scope;   // further names the copy leaves out (the run's scratch directory)
};

struct GuardResult {
    bool proceed = false;
    bool with_copy = false;   // a usable copy of the system from before the update exists
    bool restored = false;    // an unfinished update was undone from its copy
    std::string reason;       // why the update cannot go on (English, for the run's last line)
};

// Runs before the update's first write into `sysdir`. The messages and questions are the
// suite's; nothing of the system is changed unless a restore was chosen.
GuardResult guard_update(std::string_view sysdir, const UpdateGuardOptions& options);

// Runs after the update's last write: marks the update finished. True when a copy from before
// the update is there to name in the closing message.
bool update_finished(std::string_view sysdir);

// The closing message's lines naming the copy ("Kopia systemu sprzed aktualizacji:", its
// directory), digraph form.
std::vector<std::string> copy_location_lines(std::string_view sysdir);

}  // namespace qaro
