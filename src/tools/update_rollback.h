// Undoing an update whose migration stopped: the system is put back at once as the copy taken
// before the update holds it (every file checked against the manifest before anything changes,
// as qarotool restore checks it; what the update added is removed), and the copy's state says
// "restored". The installer and qarotool migrate both end a stopped migration here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/snapshot.h"

namespace qaro {

struct Rollback {
    enum class Result {
        Restored,   // the system is again as it was before the update
        NoCopy,     // there is no usable copy (none was taken, or it cannot be read): nothing changed
        Failed,     // some files could not be put back (`failures`)
    } result = Result::NoCopy;
    std::string why_no_copy;            // NoCopy: why
    std::vector<std::string> failures;  // Failed: "path: reason" of each file not put back
    std::size_t put_back = 0;           // files put back
    std::size_t removed = 0;            // files and directories the update had made, removed
};

// Puts `sysdir` (with or without its backslash) back from its copy; `scope` names what the copy
// leaves out besides the installer's own files (the run's scratch directory). No table of the
// system may be open.
Rollback roll_back_update(std::string_view sysdir, const snapshot::Scope& scope = {});

// The closing message's lines about the data (digraph text): restored, or why not and which files.
std::vector<std::string> rollback_lines(const Rollback& r, std::string_view sysdir);
// The same in one English line, for the run's last line and the log.
std::string rollback_summary(const Rollback& r, std::string_view sysdir);

}  // namespace qaro
