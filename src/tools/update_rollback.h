// Undoing an update whose migration stopped: the system is put back at once as the copy taken
// before the update holds it, by the same restore as qarotool restore (tools/snapshot.h): it
// refuses, changing nothing, when files changed after the update, a table is open in another
// program, the drive lacks room or a copy is damaged; it records "restoring" before its first
// write and "restored" at the end, and moves its progress bar with the bytes. The installer and
// qarotool migrate both end a stopped migration here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/snapshot.h"

namespace qaro {

struct Rollback {
    enum class Result {
        Restored,   // the system is again as it was before the update
        NoCopy,     // there is no usable copy (none was taken, or it cannot be read): nothing changed
        Refused,    // the restore refused before its first write (`why`, `files`): nothing changed
        Failed,     // some files could not be put back (`files`); the state stays "restoring"
    } result = Result::NoCopy;
    std::string why;                    // NoCopy, Refused: why (English)
    std::vector<std::string> files;     // Refused, Failed: "path: reason" of the files concerned
    std::size_t put_back = 0;           // files put back
    std::size_t removed = 0;            // files and directories the update had made, removed
};

struct RollbackOptions {
    snapshot::Scope scope;   // what the copy leaves out besides the installer's own files
    // The copy was kept from an earlier update to this version: it is copied back and stays the
    // undo of the version change. Otherwise it is spent (its files are renamed back).
    bool copy_kept = false;
    // A table of the system is held by another program (the suite on another workstation, often
    // the very program that stopped the migration): true to look again, after the caller asked
    // or waited as for the migration's tables; false (or none) lets the restore refuse.
    std::function<bool(const std::string& table)> retry_in_use;
};

// Puts `sysdir` (with or without its backslash) back from its copy, in the kit's window with a
// progress bar in bytes (a refusal is shown there too). A migration that stopped before it wrote
// anything needs nothing put back: only the state then says "restored". No table of the system may
// be open in this process.
Rollback roll_back_update(std::string_view sysdir, const RollbackOptions& options = {});

// The closing message's lines about the data (digraph text): restored, or why not and which files.
std::vector<std::string> rollback_lines(const Rollback& r, std::string_view sysdir);
// The same in one English line, for the run's last line and the log.
std::string rollback_summary(const Rollback& r, std::string_view sysdir);

}  // namespace qaro
