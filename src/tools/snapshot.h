// The copy of an installed system taken before an update writes anything into it, so that an
// update can always be undone: the whole system tree (programs, tables, indexes, variable files)
// is copied into <system>\_VOR_KOP\KOPIA\ with a manifest, a state marker says how far the update
// got, and a journal lists every file the update wrote (layout in tools/snapshot_format.h).
//
// The installer's own files are not part of the system and are neither copied, restored nor
// removed: the copy's directory itself, the lock of the system (_VOR_LCK), the staging directory
// _VOR_BAZ\, the migration's working directory MODYFIK\, the package listing _TMP_VOR.* and the
// unpacking's other leftovers that the clean-up removes, the diskette set's hand-over file and
// $sh.exe, a joined qarovor.dat, the variables saved around the legacy conversion _VOR_MEM.XPF,
// and whatever the caller adds (the run's scratch directory). Our own temporary files
// (~Q??????.TMP) are never copied; a restore removes them like every other file the update made.
//
// No walk follows a link: a symbolic link or junction inside the system tree or the copy is
// refused (links_in_the_way), so that nothing outside the system directory is read into the
// copy, removed or written.
//
// A copy is never put back over data the suite changed after the update: the restore's plan
// compares the system with the manifest and the journal, and names every file that differs from
// the copy although the update never wrote it, or that changed after the update's last write to it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/snapshot_format.h"

namespace qaro::snapshot {

// "C:\QARO\_VOR_KOP\" for the system directory "C:\QARO\" (with or without its backslash).
std::string directory(std::string_view sysdir);
std::string copy_root(std::string_view sysdir);       // ...\_VOR_KOP\KOPIA\ .
std::string marker_path(std::string_view sysdir);     // ...\_VOR_KOP\STAN.TXT
std::string manifest_path(std::string_view sysdir);   // ...\_VOR_KOP\SPIS.TXT
std::string journal_path(std::string_view sysdir);    // ...\_VOR_KOP\DZIENNIK.TXT

// Names at the top of the system directory that belong to the installer, not to the system.
bool is_installer_own(std::string_view top_level_name);

// What the copy covers: the whole system tree but the installer's own files and `also_excluded`
// (further names at the top level, e.g. the run's scratch directory).
struct Scope {
    std::vector<std::string> also_excluded;
    bool excluded(std::string_view top_level_name) const;
};

// The marker as found in the system directory.
struct Status {
    enum class Kind { None, Unreadable, Present } kind = Kind::None;
    Marker marker;
    std::string error;   // why an unreadable marker could not be read
    // An update (or a restore) began writing and did not end: the system may be mixed.
    bool update_unfinished() const {
        return kind == Kind::Present && (marker.state == State::Started || marker.state == State::Restoring);
    }
};
Status read_status(std::string_view sysdir);
// Rewrites the marker (creating the copy's directory when needed); atomic.
bool write_marker(std::string_view sysdir, const Marker& m);
// Changes only the state of the marker that is there.
bool set_state(std::string_view sysdir, State s);

// The links a copy, a restore or an update of the system must not pass: the copy's directory or
// the copy itself being one, and every link inside the system tree (in `scope`) and the copy.
// Full DOS paths; empty when there is none.
std::vector<std::string> links_in_the_way(std::string_view sysdir, const Scope& scope);

// The installed version of a system as one word: the programs in its EXE\ directory (names,
// lengths, dates and times). The same programs give the same word.
std::string installed_version(std::string_view sysdir);

// Room a copy of the system needs on the drive of the system directory.
struct Need {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;       // the files' lengths
    std::uint64_t needed = 0;      // with room for file-system blocks and the manifest
    std::optional<std::uint64_t> free;   // free now plus what the old copy (removed first) holds
    bool fits() const { return !free || *free >= needed; }
};
Need measure(std::string_view sysdir, const Scope& scope);

// Why taking a copy failed: the file concerned and the DOS error.
struct Failure {
    std::string file;
    int error = 0;
    bool link = false;   // `file` is a link, which the copy does not follow
    bool out_of_space() const;
};

// Called as the work goes on with the bytes done so far and the total.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Takes the copy: marker "taking", the old copy and journal removed, every file copied and summed
// (progress in bytes), the manifest written with the installed version, an empty journal, marker
// "started". False with `failure` set when a file cannot be copied, a link is met, or the manifest
// or marker cannot be written; the partial copy is then removed again, and the marker stays
// "taking" (discarded by the next run) when even that fails.
bool take(std::string_view sysdir, const Scope& scope, const std::string& by, Failure* failure,
          const Progress& progress = {});

// The update goes on without a copy: an old copy is removed and the marker says "started"
// without a copy, so that an interrupted update is still recognised.
bool start_without_copy(std::string_view sysdir, const std::string& by);

// Removes the copy's directory with everything in it. False when something stays (or the
// directory is a link, which is left alone).
bool discard(std::string_view sysdir);

// ---- the journal of the update's writes (tools/snapshot_journal.cpp) ----

// From now on every change the run's file system makes inside the system directory (but the
// installer's own files, `scope`'s and our temporary files) is recorded in the journal: before it
// an intent line, after it a line with the file's length and change stamp. `fresh` starts the
// journal anew (a copy was just taken or put back); otherwise it is continued. False when the
// journal cannot be opened (nothing is recorded then).
bool start_journal(std::string_view sysdir, const Scope& scope, bool fresh);
// Nothing more is recorded; the journal is closed.
void stop_journal();

// ---- restore (tools/snapshot_restore.cpp) ----

struct Action {
    enum class Kind { RemoveFile, RemoveDir, MakeDir, Restore, SetAttributes } kind;
    std::string path;   // relative to the system directory
    std::string why;    // "changed", "missing", "made by the update", "attributes"...
    std::size_t entry = 0;   // index into Plan::manifest.entries (MakeDir, Restore, SetAttributes)
};

// A file of the system that the suite changed after the update: restoring the copy would lose it.
struct Newer {
    std::string path;   // relative to the system directory
    std::string why;    // "changed after the update", "changed, the update never wrote it"...
};

struct Plan {
    Manifest manifest;
    Marker marker;
    std::vector<Action> actions;   // in the order a restore carries them out
    std::uint64_t unchanged = 0;   // files already as in the copy
    std::vector<Newer> newer;      // what a restore would overwrite or remove of later work
    std::uint64_t bytes() const;   // what the restore copies back
};

// What a restore would do: the system compared with the manifest, file by file (length and CRC),
// and with the journal. nullopt with `error` when there is no usable copy: none, incomplete,
// taken without a copy, a manifest that cannot be read or is damaged, or a link in the way.
std::optional<Plan> plan_restore(std::string_view sysdir, const Scope& scope, std::string* error);

// The entries of the plan whose copy is missing or differs from the manifest ("path: reason").
std::vector<std::string> verify_copies(std::string_view sysdir, const Plan& plan);

// The tables of the system (.DBF, .DBN, .DBP) that another program holds open and locked.
std::vector<std::string> tables_in_use(std::string_view sysdir, const Scope& scope);

struct RestoreOptions {
    bool force = false;   // also over the files of Plan::newer
    // The restore spends the copy: each file goes back by a rename out of the copy instead of a
    // copy of it, so that putting a large system back costs little more than removing what the
    // update made. The copy then no longer holds those files, and the marker says "restored"
    // without a copy. For a restore that ends the update (qarotool restore, the rollback of a
    // stopped migration); a recovery that goes on with the update keeps its copy.
    bool spend_copy = false;
    Scope scope;
    Progress progress;    // bytes copied back
};

struct RestoreResult {
    enum class Stop {
        None,          // the system is again as the copy holds it
        NewerData,     // files changed after the update (`files`); nothing changed
        TableInUse,    // tables another program holds (`files`); nothing changed
        NoRoom,        // `needed` bytes, `free` free; nothing changed
        DamagedCopy,   // copies missing or damaged (`files`); nothing changed
        State,         // the marker could not be set to "restoring" (`files`); nothing changed
        Failed,        // files that could not be restored (`files`); the marker stays "restoring"
    } stop = Stop::None;
    std::vector<std::string> files;
    std::uint64_t needed = 0, free = 0;
    bool done() const { return stop == Stop::None; }
};

// Carries out the plan, refusing before any write when the data changed after the update (unless
// forced), a table is in use, the drive lacks room or a copy is damaged. The marker says
// "restoring" from the first write until the system is again as the copy holds it ("restored"),
// so that an interrupted restore is restored again by the next run, never copied. Each file is
// copied beside its place, summed again and renamed over the file there, or, spending the copy,
// renamed from the copy over the file there (verified beforehand like every copy).
RestoreResult restore(std::string_view sysdir, const Plan& plan, const RestoreOptions& options = {});

}  // namespace qaro::snapshot
