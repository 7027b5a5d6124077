/*
 * Keeps a copy of a system directory taken before an update, inside a directory named
 * kSnapshotDirName that holds a marker, a manifest, a journal and the copy itself under KOPIA.
 * take() refuses to work when links are in the way, writes a "taking" marker, clears any older
 * copy, and copies every in-scope entry while recording lengths, checksums and attributes in the
 * manifest. It then flushes file data and directory names, writes the manifest and the journal,
 * and only last switches the marker to "started"; any failure on the way undoes the partial copy.
 * read_status and set_state read and rewrite the marker, measure estimates the space a copy needs,
 * start_without_copy records a start with no copy, and discard removes everything. Scope keeps the
 * installer's own files, and this directory itself, out of the copy.
 */
#include "tools/snapshot.h"

#include <algorithm>
#include <cstdio>

#include "services/snapshot_dir.h"
#include "dos/checksum.h"
#include "host/clock.h"
#include "dos/dos_error_text.h"
#include "library/lib_files.h"
#include "tools/cleanup.h"
#include "tools/snapshot_walk.h"

namespace qaro::snapshot {

using walk::kKeptAttributes;
using walk::PendingCopy;
using walk::copy_summed;
using walk::flush_pending;

namespace {

// Room per file and directory beyond its length: its last file-system block, and its manifest line.
constexpr std::uint64_t kPerEntry = 4096 + 128;

// Adds a trailing backslash so the path helpers can append names directly.
std::string sys(std::string_view sysdir) { return add_backslash(sysdir); }

// An error of 0 becomes kWriteFault, so a recorded failure always carries a cause. The function
// returns false, which lets callers write `return fail(...)`.
bool fail(Failure* failure, std::string file, int error, bool link = false) {
    if (failure) {
        failure->file = std::move(file);
        failure->error = error ? error : doserr::kWriteFault;
        failure->link = link;
    }
    return false;
}

}  // namespace

// Marker, manifest, journal and copy all live under this one directory, so discard() removing it
// takes all of them at once.
std::string directory(std::string_view sysdir) { return sys(sysdir) + std::string(kSnapshotDirName) + "\\"; }
std::string copy_root(std::string_view sysdir) { return directory(sysdir) + "KOPIA\\"; }
std::string marker_path(std::string_view sysdir) { return directory(sysdir) + "STAN.TXT"; }
std::string manifest_path(std::string_view sysdir) { return directory(sysdir) + "SPIS.TXT"; }
std::string journal_path(std::string_view sysdir) { return directory(sysdir) + "DZIENNIK.TXT"; }

// Every comparison ignores case. The last test is a prefix check: rfind(..., 0) == 0 matches
// "_tmp_vor.idx", for example, once the name is upper-cased.
bool is_installer_own(std::string_view name) {
    static const char* const kOwn[] = {"_VOR_BAZ", "MODYFIK", "$sh.exe", "qarovor.dat", "_VOR_MEM.XPF"};
    if (is_snapshot_dir_name(name) || equal_nocase(name, kLockFileName) || is_installation_leftover(name)) return true;
    for (const char* own : kOwn)
        if (equal_nocase(name, own)) return true;
    if (equal_nocase(name, FMEMORXPF("instal.mem"))) return true;   // the diskette set's hand-over
    return upper(name).rfind("_TMP_VOR.", 0) == 0;                    // the package listing and its index
}

bool Scope::excluded(std::string_view name) const {
    if (is_installer_own(name)) return true;
    // Empty names in also_excluded are skipped, so an empty entry never matches anything.
    for (const auto& n : also_excluded)
        if (!n.empty() && equal_nocase(name, n)) return true;
    return false;
}

bool Failure::out_of_space() const { return error == doserr::kDiskFull; }

// A missing marker returns the Status exactly as default-constructed. A read failure gives
// Unreadable with the DOS error text, and a parse failure gives Unreadable with the parser's own
// message in s.error.
Status read_status(std::string_view sysdir) {
    Status s;
    const std::string path = marker_path(sysdir);
    if (!fs().exists(path)) return s;
    std::string text;
    if (!fs().read_all(path, text)) {
        s.kind = Status::Kind::Unreadable;
        s.error = dos_error_text(fs().last_error());
        return s;
    }
    auto m = parse_marker(text, &s.error);
    if (!m) {
        s.kind = Status::Kind::Unreadable;
        return s;
    }
    s.kind = Status::Kind::Present;
    s.marker = *m;
    return s;
}

bool write_marker(std::string_view sysdir, const Marker& m) {
    // The snapshot directory is made first, because the marker cannot be written before it exists.
    if (!walk::make_dirs(directory(sysdir))) return false;
    return fs().write_atomic(marker_path(sysdir), format_marker(m));
}

// Only a marker that is present and parsed is rewritten. An unreadable one is left on disk as it
// is, and false is returned.
bool set_state(std::string_view sysdir, State state) {
    Status s = read_status(sysdir);
    if (s.kind != Status::Kind::Present) return false;
    s.marker.state = state;
    return write_marker(sysdir, s.marker);
}

// The scan covers links inside the scoped system tree, the snapshot directory or its copy root
// being links themselves, links inside an existing copy (walked without a scope), and the lock
// file.
std::vector<std::string> links_in_the_way(std::string_view sysdir, const Scope& scope) {
    std::vector<std::string> links;
    const std::string root = sys(sysdir);
    for (auto& l : walk::tree(root, &scope, true).links) links.push_back(root + l);
    const std::string copy_dir = directory(sysdir);
    for (const std::string& dir : {copy_dir, copy_root(sysdir)}) {
        if (walk::is_link(dir)) {
            links.push_back(strip_backslash(dir));
            return links;   // nothing below it is looked at
        }
    }
    // The copy is walked only when it exists, which after a discard it does not.
    if (fs().is_dir(strip_backslash(copy_root(sysdir))))
        for (auto& l : walk::tree(copy_root(sysdir), nullptr, true).links) links.push_back(copy_root(sysdir) + l);
    if (walk::is_link(root + std::string(kLockFileName))) links.push_back(root + std::string(kLockFileName));
    return links;
}

// Builds a fingerprint of the EXE directory from a name, size, date and time line for each
// program. Sorting by upper-cased name makes the result independent of listing order. With 3
// programs, for example, it reads "EXE-3-" followed by the CRC-32 of those lines in 8 upper-case
// hex digits.
std::string installed_version(std::string_view sysdir) {
    auto programs = fs().list(sys(sysdir) + "EXE\\*.*", attr::kHidden | attr::kSystem);
    std::sort(programs.begin(), programs.end(), [](const DirEntry& a, const DirEntry& b) { return upper(a.name) < upper(b.name); });
    std::string text;
    unsigned count = 0;
    for (const auto& p : programs) {
        if (p.link || equal_nocase(p.name, "wersja.xpf")) continue;   // the installation record is no program
        // A file with an empty date shows "-" in place of the date.
        text += upper(p.name) + " " + std::to_string(p.size) + " " + (p.time.date.empty() ? "-" : p.time.date.dtos()) +
                " " + p.time.hms() + "\n";
        ++count;
    }
    char word[32];
    // At most "EXE-", 10 digits, "-", 8 hex digits and the terminator are written, which is 24
    // bytes and fits in 32.
    std::snprintf(word, sizeof word, "EXE-%u-%08X", count, static_cast<unsigned>(crc32_of(text)));
    return word;
}

// Every file and directory costs kPerEntry on top of its length. One subdirectory holding two
// files of 1000 bytes, for example, needs 3×4224 + 2000 + 4×4224 = 31568 bytes.
Need measure(std::string_view sysdir, const Scope& scope) {
    Need n;
    for (auto& t : walk::tree(sys(sysdir), &scope, false).entries) {
        n.needed += kPerEntry;
        if (t.entry.attributes & attr::kDirectory) continue;
        ++n.files;
        n.bytes += t.entry.size;
        n.needed += t.entry.size;
    }
    n.needed += 4 * kPerEntry;   // the copy's directories, the marker, the manifest and the journal
    // When free space cannot be read, n.free keeps its default.
    if (auto free = fs().free_space(sys(sysdir))) {
        // The old copy is removed before the new one is taken.
        n.free = *free + (fs().is_dir(strip_backslash(copy_root(sysdir))) ? walk::bytes_under(copy_root(sysdir)) : 0);
    }
    return n;
}

bool take(std::string_view sysdir, const Scope& scope, const std::string& by, Failure* failure,
          const Progress& progress) {
    const std::string root = sys(sysdir);
    const std::string copy = copy_root(sysdir);
    // Nothing is written where a link would lead outside the system directory.
    if (auto links = links_in_the_way(sysdir, scope); !links.empty()) return fail(failure, links.front(), doserr::kAccessDenied, true);

    Marker m;
    m.state = State::Taking;
    m.has_copy = true;
    m.by = by;
    m.date = today();
    m.seconds = seconds_since_midnight();
    // This records whether the snapshot directory existed beforehand, so a failed marker write
    // removes it only when it was just made.
    const bool had_directory = fs().is_dir(strip_backslash(directory(sysdir)));
    if (!write_marker(sysdir, m)) {
        // Nothing changed yet: an older copy stays as it is, a directory just made goes again.
        const int error = fs().last_error();
        if (!had_directory) discard(sysdir);
        return fail(failure, marker_path(sysdir), error);
    }

    // What a failure leaves: no partial copy; the marker "taking" goes too when nothing else of an
    // older copy remains, so the system directory is as it was.
    auto undo = [&](std::string file, int error) {
        walk::remove_tree(copy);
        fs().remove_file(manifest_path(sysdir));
        fs().remove_file(journal_path(sysdir));
        discard(sysdir);
        return fail(failure, std::move(file), error);
    };
    auto gone = [](const std::string& path) { return fs().remove_file(path) || !fs().exists(path); };
    // The older copy goes before the new one is made. A failure here returns without undo, so the
    // "taking" marker stays. gone() also accepts a file that was already absent.
    if (!walk::remove_tree(copy) || !gone(manifest_path(sysdir)) || !gone(journal_path(sysdir)))
        return fail(failure, copy, fs().last_error());
    if (!walk::make_dirs(copy)) return undo(copy, fs().last_error());

    const auto tree = walk::tree(root, &scope, false);
    // The tree is walked again with links reported, and any link found now undoes what was already
    // made.
    if (!tree.links.empty()) return undo(root + tree.links.front(), doserr::kAccessDenied);
    std::uint64_t total = 0, done = 0;
    // Only file lengths go into the total used for progress.
    for (auto& t : tree.entries)
        if (!(t.entry.attributes & attr::kDirectory)) total += t.entry.size;

    Manifest manifest;
    manifest.version = installed_version(sysdir);
    manifest.entries.reserve(tree.entries.size());
    std::vector<PendingCopy> pending;
    std::uint64_t pending_bytes = 0;
    std::string failed_file;
    int error = 0;
    // A copy that fails closes what is still open before the partial copy is removed.
    auto give_up = [&](std::string file, int e) {
        std::string ignored_file;
        int ignored = 0;
        flush_pending(pending, ignored_file, ignored);
        return undo(std::move(file), e);
    };
    auto moved = [&](std::uint64_t n) {
        done += n;
        // std::max keeps the total from falling below `done` when files grew while they were being
        // copied.
        if (progress) progress(done, std::max(total, done));
    };
    for (auto& t : tree.entries) {
        ManifestEntry e;
        e.path = t.rel;
        // Only kKeptAttributes and the directory flag are recorded for each entry.
        e.attributes = t.entry.attributes & (kKeptAttributes | attr::kDirectory);
        const std::string source = root + t.rel;
        const std::string target = copy + t.rel;
        if (t.entry.attributes & attr::kDirectory) {
            e.directory = true;
            if (!fs().make_dir(target)) return give_up(source, fs().last_error());
        } else {
            e.time = t.entry.time;
            // Large files are copied through copy_large and are never added to the pending list.
            if (t.entry.size >= walk::kLargeFile) {
                if (!walk::copy_large(source, target, e.length, e.crc, error, moved)) return give_up(source, error);
                manifest.entries.push_back(std::move(e));
                continue;
            }
            if (!copy_summed(source, target, e.length, e.crc, pending, error, moved)) return give_up(source, error);
            pending.back().time = e.time;
            pending_bytes += e.length;
            // The pending list is flushed once it reaches a set count or a set number of bytes.
            // The byte counter is reset before the flush.
            if (pending.size() >= walk::kPendingFlushes || pending_bytes >= walk::kPendingBytes) {
                pending_bytes = 0;
                if (!flush_pending(pending, failed_file, error)) return give_up(failed_file, error);
            }
        }
        manifest.entries.push_back(std::move(e));
    }
    // Every copy is on disk before the manifest and the marker say the copy is complete: the
    // files' data, and their names in every directory of the copy and the copy's own directories.
    if (!flush_pending(pending, failed_file, error)) return give_up(failed_file, error);
    // The system root, the snapshot directory, the copy root and every copied directory are
    // flushed, so the names they hold are on disk.
    std::vector<std::string> dirs{strip_backslash(root), strip_backslash(directory(sysdir)), strip_backslash(copy)};
    for (const auto& e : manifest.entries)
        if (e.directory) dirs.push_back(strip_backslash(copy + e.path));
    for (const auto& d : dirs)
        if (!fs().flush_dir(d)) return give_up(d, fs().last_error());
    // The manifest, then the journal, then the marker are written in that order. The marker is
    // last, so a stop before it leaves the state at "taking".
    if (!fs().write_atomic(manifest_path(sysdir), format_manifest(manifest)))
        return undo(manifest_path(sysdir), fs().last_error());
    if (!fs().write_atomic(journal_path(sysdir), journal_head())) return undo(journal_path(sysdir), fs().last_error());
    m.state = State::Started;
    if (!write_marker(sysdir, m)) return undo(marker_path(sysdir), fs().last_error());
    return true;
}

// The removal results are not checked. The marker records has_copy = false, so no copy is expected
// afterwards.
bool start_without_copy(std::string_view sysdir, const std::string& by) {
    walk::remove_tree(copy_root(sysdir));
    fs().remove_file(manifest_path(sysdir));
    fs().remove_file(journal_path(sysdir));
    Marker m;
    m.state = State::Started;
    m.has_copy = false;
    m.by = by;
    m.date = today();
    m.seconds = seconds_since_midnight();
    return write_marker(sysdir, m);
}

// Removes the whole snapshot directory: marker, manifest, journal and copy.
bool discard(std::string_view sysdir) { return walk::remove_tree(directory(sysdir)); }

}  // namespace qaro::snapshot
