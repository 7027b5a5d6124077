// What every update of an installed system does immediately before its first write into the
// system directory and after its last: the installer (interactive, unattended, the diskette set's
// second stage) and qarotool migrate alike. The caller holds the system's lock
// (tools/system_lock.h) from before the guard until its end, and asks every question that can
// still end the run before it: a run that ends before the guard leaves the copy and its state as
// they were.
//
// Before: links in the way of the copy or the update stop the run. An update that an earlier run
// left unfinished (marker "started" or "restoring") is not migrated over blindly. When nothing
// changed since it stopped, the interactive user chooses between restoring the data from before
// it (the default; the update then starts from the beginning) and migrating the data as it is; an
// unattended run restores and goes on. When the suite changed files after it (tools/snapshot.h),
// the interactive default is not to restore, and an unattended run stops and names the files.
// Otherwise the copy of an earlier update to this same version is kept (the undo of the version
// change), or a new copy is taken; when the drive has no room for it (or fills while it is
// taken) a message says how much is needed and where, and the user chooses between going on
// without a copy and giving up (the default; an unattended run gives up). From then on the
// journal records the update's writes.
//
// After: the marker says the update finished, with the installed version it left; the copy stays
// as the backup of the old version until an update to another version replaces it.
#pragma once

#include <string>
#include <string_view>

#include "tools/snapshot.h"

namespace qaro {

struct UpdateGuardOptions {
    bool unattended = false;
    std::string by;          // who takes the copy: "qarovor", "qarotool migrate"
    snapshot::Scope scope;   // further names the copy leaves out (the run's scratch directory)
    std::string package;     // the package the update installs (tools/package.h); "" none
};

struct GuardResult {
    bool proceed = false;
    bool with_copy = false;   // a usable copy of the system from before the update exists
    bool restored = false;    // an unfinished update was undone from its copy
    bool kept = false;        // the copy of an earlier update to this version is kept
    std::string reason;       // why the update cannot go on (English, for the run's last line)
};

// Runs immediately before the update's first write into `sysdir`. The messages and questions are
// the suite's; nothing of the system is changed unless a restore was chosen.
GuardResult guard_update(std::string_view sysdir, const UpdateGuardOptions& options);

// Runs after the update's last write: stops the journal and marks the update finished with the
// installed version it left and `package` (kept from before when empty). True when a copy from
// before the update is there to name in the closing message.
bool update_finished(std::string_view sysdir, const std::string& package = {});

// The closing message's lines naming the copy, digraph form.
std::vector<std::string> copy_location_lines(std::string_view sysdir, bool kept = false);

// Puts the copy back with the kit's window and a progress bar in bytes; when the restore refuses
// or fails, shows why in the suite's words (ending with "Dalsza instalacja niemox`liwa!") and
// returns false with the reason in English (and what the restore said in `result`, when given).
// The update's recovery calls it, and the undoing of a stopped migration (tools/update_rollback.h).
bool restore_shown(std::string_view sysdir, const snapshot::Plan& plan, const snapshot::RestoreOptions& options,
                   std::string* reason, snapshot::RestoreResult* result = nullptr);

}  // namespace qaro
