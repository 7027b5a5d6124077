// The copy of an installed system taken before an update writes anything into it, so that an
// update can always be undone: the whole system tree (programs, tables, indexes, variable files)
// is copied into <system>\_VOR_KOP\KOPIA\ with a manifest, and a state marker journals the
// update (layout in tools/snapshot_format.h).
//
// The installer's own files are not part of the system and are neither copied, restored nor
// removed: the copy's directory itself, the staging directory _VOR_BAZ\, the migration's working
// directory MODYFIK\, the package listing _TMP_VOR.*, the diskette set's hand-over file and
// $sh.exe, a joined qarovor.dat, the variables saved around the legacy conversion _VOR_MEM.XPF,
// and whatever the caller adds (the run's scratch directory). Our own temporary files
// (~Q??????.TMP) are never copied; a restore removes them like every other file the update made.
//
// Files are copied with FileSystem::copy_file: a reflink clone where the host file system has
// them, a plain copy elsewhere.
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
    bool update_unfinished() const { return kind == Kind::Present && marker.state == State::Started; }
};
Status read_status(std::string_view sysdir);
// Rewrites the marker (creating the copy's directory when needed); atomic.
bool write_marker(std::string_view sysdir, const Marker& m);
// Changes only the state of the marker that is there.
bool set_state(std::string_view sysdir, State s);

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
    bool out_of_space() const;
};

// Called after each file copied with the bytes copied so far and the total.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Takes the copy: marker "taking", the old copy removed, every file copied and summed, the
// manifest written, marker "started". False with `failure` set when a file cannot be copied or
// the manifest or marker cannot be written; the partial copy is then removed again, and the marker
// stays "taking" (discarded by the next run) when even that fails.
bool take(std::string_view sysdir, const Scope& scope, const std::string& by, Failure* failure,
          const Progress& progress = {});

// The update goes on without a copy: an old copy is removed and the marker says "started"
// without a copy, so that an interrupted update is still recognised.
bool start_without_copy(std::string_view sysdir, const std::string& by);

// Removes the copy's directory with everything in it. False when something stays.
bool discard(std::string_view sysdir);

// ---- restore ----

struct Action {
    enum class Kind { RemoveFile, RemoveDir, MakeDir, Restore, SetAttributes } kind;
    std::string path;   // relative to the system directory
    std::string why;    // "changed", "missing", "made by the update", "attributes"...
    std::size_t entry = 0;   // index into Plan::manifest.entries (MakeDir, Restore, SetAttributes)
};

struct Plan {
    Manifest manifest;
    Marker marker;
    std::vector<Action> actions;   // in the order a restore carries them out
    std::uint64_t unchanged = 0;   // files already as in the copy
};

// What a restore would do: the system compared with the manifest, file by file (length and CRC).
// nullopt with `error` when there is no usable copy: none, incomplete, taken without a copy, or
// a manifest that cannot be read.
std::optional<Plan> plan_restore(std::string_view sysdir, const Scope& scope, std::string* error);

// The entries of the plan whose copy is missing or differs from the manifest ("path: reason").
std::vector<std::string> verify_copies(std::string_view sysdir, const Plan& plan);

// Carries out the plan after verifying every copy it needs (nothing is changed when one is
// damaged). Each file is copied beside its place, summed again and renamed over the file there.
// Returns the files that could not be restored ("path: reason"); empty when the system is again
// as the copy holds it. A complete restore sets the marker to "restored".
std::vector<std::string> restore(std::string_view sysdir, const Plan& plan);

}  // namespace qaro::snapshot
