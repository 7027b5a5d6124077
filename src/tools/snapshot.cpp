#include "tools/snapshot.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "instal/services/snapshot_dir.h"
#include "platform/checksum.h"
#include "platform/clock.h"
#include "platform/dos_error_text.h"
#include "platform/lib_files.h"
#include "tools/cleanup.h"

namespace qaro::snapshot {

namespace {

constexpr unsigned kKeptAttributes = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
constexpr unsigned kListAll = attr::kHidden | attr::kSystem | attr::kDirectory;
// Room per file and directory beyond its length: its last file-system block, and its manifest line.
constexpr std::uint64_t kPerEntry = 4096 + 128;

std::string sys(std::string_view sysdir) { return add_backslash(sysdir); }

// One directory or file of the system tree, relative to the system directory.
struct TreeEntry {
    std::string rel;
    DirEntry entry;
};

// Every directory and file of the system tree in `scope`, each directory before what it holds.
// Our own temporary files are left out when `with_temporaries` is false.
void walk(const std::string& root, const std::string& rel, const Scope& scope, bool with_temporaries,
          std::vector<TreeEntry>& out) {
    const std::string dir = rel.empty() ? root : root + rel + "\\";
    auto entries = fs().list(dir + "*.*", kListAll);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        if (rel.empty() && scope.excluded(e.name)) continue;
        const bool is_dir = (e.attributes & attr::kDirectory) != 0;
        if (!is_dir && !with_temporaries && is_own_temp_name(e.name)) continue;
        std::string child = rel.empty() ? e.name : rel + "\\" + e.name;
        out.push_back({child, e});
        if (is_dir) walk(root, child, scope, with_temporaries, out);
    }
}

std::vector<TreeEntry> system_tree(std::string_view sysdir, const Scope& scope, bool with_temporaries) {
    std::vector<TreeEntry> out;
    walk(sys(sysdir), "", scope, with_temporaries, out);
    return out;
}

std::uint64_t tree_bytes(const std::string& dir) {
    std::uint64_t n = 0;
    for (auto& e : fs().list(add_backslash(dir) + "*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        if (e.attributes & attr::kDirectory)
            n += tree_bytes(add_backslash(dir) + e.name);
        else
            n += e.size;
    }
    return n;
}

// Deletes a directory tree, read-only files included. False when something stays.
bool remove_tree(const std::string& dir) {
    if (!fs().is_dir(dir)) return !fs().exists(dir);
    bool all = true;
    for (auto& e : fs().list(add_backslash(dir) + "*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = add_backslash(dir) + e.name;
        if (e.attributes & attr::kDirectory) {
            all = remove_tree(path) && all;
        } else {
            if (e.attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem)) fs().set_attributes(path, 0);
            all = fs().remove_file(path) && all;
        }
    }
    return fs().remove_dir(strip_backslash(dir)) && all;
}

bool make_dirs(const std::string& path) {
    std::string p = strip_backslash(path);
    if (fs().is_dir(p)) return true;
    std::string parent = dir_of(p);
    if (!parent.empty() && parent != p && !fs().is_dir(parent) && !make_dirs(parent)) return false;
    return fs().make_dir(p);
}

std::optional<std::uint32_t> crc_of(const std::string& path, std::uint64_t* length = nullptr) {
    auto f = fs().open(path, OpenMode::Read);
    if (!f) return std::nullopt;
    auto size = f->size();
    if (!size) return std::nullopt;
    std::uint32_t crc = 0;
    if (!file_checksum(*f, *size, false, crc)) return std::nullopt;
    if (length) *length = *size;
    return crc;
}

bool fail(Failure* failure, std::string file, int error) {
    if (failure) {
        failure->file = std::move(file);
        failure->error = error ? error : doserr::kWriteFault;
    }
    return false;
}

std::string key_of(std::string_view rel) { return upper(rel); }

// Files at least this large are copied by FileSystem::copy_file, which clones them where the host
// file system shares blocks between files (the archive then costs no time) and flushes each; the
// many small files are copied here and flushed together.
constexpr std::uint64_t kCloneFrom = 1 << 20;
constexpr std::size_t kCopyBlock = 1 << 20;
// Copies written but not yet flushed; they are flushed side by side, so that the host can put
// them on disk in one go instead of one journal commit per file.
constexpr std::size_t kPendingFlushes = 64;
constexpr unsigned kFlushThreads = 8;

struct PendingCopy {
    std::unique_ptr<File> file;
    std::string source;   // named when the copy fails
    FileTime time;
};

// Copies `from` to the new file `to`, summing the bytes on the way; the open copy, not yet
// flushed, goes to `pending`. False with the DOS error in `error`.
bool copy_summed(const std::string& from, const std::string& to, std::uint64_t& length, std::uint32_t& crc,
                 std::vector<PendingCopy>& pending, int& error) {
    auto in = fs().open(from, OpenMode::Read);
    if (!in) return (error = fs().last_error()), false;
    auto out = fs().create(to);
    if (!out) return (error = fs().last_error()), false;
    std::vector<unsigned char> buf(kCopyBlock);
    crc = 0;
    length = 0;
    for (;;) {
        long long n = in->read(buf.data(), buf.size());
        if (n < 0) return (error = in->last_error() ? in->last_error() : doserr::kReadFault), false;
        if (n == 0) break;
        if (out->write(buf.data(), static_cast<std::size_t>(n)) != n) {
            error = out->last_error() ? out->last_error() : doserr::kWriteFault;
            return false;
        }
        crc = crc32_update(crc, buf.data(), static_cast<std::size_t>(n));
        length += static_cast<std::uint64_t>(n);
    }
    pending.push_back({std::move(out), from, {}});
    return true;
}

// Flushes and closes the pending copies, several at once, and gives each its original's date and
// time. The first that fails is named in `file` and `error`.
bool flush_pending(std::vector<PendingCopy>& pending, std::string& file, int& error) {
    std::vector<char> ok(pending.size(), 1);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < pending.size();) ok[i] = pending[i].file->flush() ? 1 : 0;
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(kFlushThreads, pending.size()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
    bool all = true;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::string path = pending[i].file->path();
        const bool closed = pending[i].file->close();
        if (all && (!ok[i] || !closed)) {
            all = false;
            file = pending[i].source;
            error = pending[i].file->last_error() ? pending[i].file->last_error() : doserr::kWriteFault;
        }
        pending[i].file.reset();
        if (all) fs().set_file_time(path, pending[i].time);
    }
    pending.clear();
    return all;
}

}  // namespace

std::string directory(std::string_view sysdir) { return sys(sysdir) + std::string(kSnapshotDirName) + "\\"; }
std::string copy_root(std::string_view sysdir) { return directory(sysdir) + "KOPIA\\"; }
std::string marker_path(std::string_view sysdir) { return directory(sysdir) + "STAN.TXT"; }
std::string manifest_path(std::string_view sysdir) { return directory(sysdir) + "SPIS.TXT"; }

bool is_installer_own(std::string_view name) {
    static const char* const kOwn[] = {"_VOR_BAZ", "MODYFIK", "$sh.exe", "qarovor.dat", "_VOR_MEM.XPF"};
    if (is_snapshot_dir_name(name)) return true;
    for (const char* own : kOwn)
        if (equal_nocase(name, own)) return true;
    if (equal_nocase(name, FMEMORXPF("instal.mem"))) return true;   // the diskette set's hand-over
    return upper(name).rfind("_TMP_VOR.", 0) == 0;                    // the package listing and its index
}

bool Scope::excluded(std::string_view name) const {
    if (is_installer_own(name)) return true;
    for (const auto& n : also_excluded)
        if (!n.empty() && equal_nocase(name, n)) return true;
    return false;
}

bool Failure::out_of_space() const { return error == doserr::kDiskFull; }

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
    if (!make_dirs(directory(sysdir))) return false;
    return fs().write_atomic(marker_path(sysdir), format_marker(m));
}

bool set_state(std::string_view sysdir, State state) {
    Status s = read_status(sysdir);
    if (s.kind != Status::Kind::Present) return false;
    s.marker.state = state;
    return write_marker(sysdir, s.marker);
}

Need measure(std::string_view sysdir, const Scope& scope) {
    Need n;
    for (auto& t : system_tree(sysdir, scope, false)) {
        n.needed += kPerEntry;
        if (t.entry.attributes & attr::kDirectory) continue;
        ++n.files;
        n.bytes += t.entry.size;
        n.needed += t.entry.size;
    }
    n.needed += 3 * kPerEntry;   // the copy's directories, the marker and the manifest
    if (auto free = fs().free_space(sys(sysdir))) {
        // The old copy is removed before the new one is taken.
        n.free = *free + (fs().is_dir(copy_root(sysdir)) ? tree_bytes(copy_root(sysdir)) : 0);
    }
    return n;
}

bool take(std::string_view sysdir, const Scope& scope, const std::string& by, Failure* failure,
          const Progress& progress) {
    Marker m;
    m.state = State::Taking;
    m.has_copy = true;
    m.by = by;
    m.date = today();
    m.seconds = seconds_since_midnight();
    const bool had_directory = fs().is_dir(strip_backslash(directory(sysdir)));
    if (!write_marker(sysdir, m)) {
        // Nothing changed yet: an older copy stays as it is, a directory just made goes again.
        const int error = fs().last_error();
        if (!had_directory) discard(sysdir);
        return fail(failure, marker_path(sysdir), error);
    }

    const std::string root = sys(sysdir);
    const std::string copy = copy_root(sysdir);
    // What a failure leaves: no partial copy; the marker "taking" goes too when nothing else of an
    // older copy remains, so the system directory is as it was.
    auto undo = [&](std::string file, int error) {
        remove_tree(copy);
        fs().remove_file(manifest_path(sysdir));
        discard(sysdir);
        return fail(failure, std::move(file), error);
    };
    if (!remove_tree(copy) || (!fs().remove_file(manifest_path(sysdir)) && fs().exists(manifest_path(sysdir))))
        return fail(failure, copy, fs().last_error());
    if (!make_dirs(copy)) return undo(copy, fs().last_error());

    const auto tree = system_tree(sysdir, scope, false);
    std::uint64_t total = 0, done = 0;
    for (auto& t : tree)
        if (!(t.entry.attributes & attr::kDirectory)) total += t.entry.size;

    Manifest manifest;
    manifest.entries.reserve(tree.size());
    std::vector<PendingCopy> pending;
    std::string failed_file;
    int error = 0;
    // A copy that fails closes what is still open before the partial copy is removed.
    auto give_up = [&](std::string file, int e) {
        std::string ignored_file;
        int ignored = 0;
        flush_pending(pending, ignored_file, ignored);
        return undo(std::move(file), e);
    };
    for (auto& t : tree) {
        ManifestEntry e;
        e.path = t.rel;
        e.attributes = t.entry.attributes & (kKeptAttributes | attr::kDirectory);
        const std::string source = root + t.rel;
        const std::string target = copy + t.rel;
        if (t.entry.attributes & attr::kDirectory) {
            e.directory = true;
            if (!fs().make_dir(target)) return give_up(source, fs().last_error());
        } else {
            e.time = t.entry.time;
            if (t.entry.size >= kCloneFrom) {
                if (!fs().copy_file(source, target, false)) return give_up(source, fs().last_error());
                auto crc = crc_of(target, &e.length);
                if (!crc) return give_up(source, fs().last_error() ? fs().last_error() : doserr::kReadFault);
                e.crc = *crc;
            } else {
                if (!copy_summed(source, target, e.length, e.crc, pending, error)) return give_up(source, error);
                pending.back().time = e.time;
                if (pending.size() >= kPendingFlushes && !flush_pending(pending, failed_file, error))
                    return give_up(failed_file, error);
            }
            done += e.length;
            if (progress) progress(done, std::max(total, done));
        }
        manifest.entries.push_back(std::move(e));
    }
    // Every copy is on disk before the manifest and the marker say the copy is complete.
    if (!flush_pending(pending, failed_file, error)) return give_up(failed_file, error);
    if (!fs().write_atomic(manifest_path(sysdir), format_manifest(manifest)))
        return undo(manifest_path(sysdir), fs().last_error());
    m.state = State::Started;
    if (!write_marker(sysdir, m)) return undo(marker_path(sysdir), fs().last_error());
    return true;
}

bool start_without_copy(std::string_view sysdir, const std::string& by) {
    remove_tree(copy_root(sysdir));
    fs().remove_file(manifest_path(sysdir));
    Marker m;
    m.state = State::Started;
    m.has_copy = false;
    m.by = by;
    m.date = today();
    m.seconds = seconds_since_midnight();
    return write_marker(sysdir, m);
}

bool discard(std::string_view sysdir) { return remove_tree(strip_backslash(directory(sysdir))); }

std::optional<Plan> plan_restore(std::string_view sysdir, const Scope& scope, std::string* error) {
    auto bad = [&](std::string why) -> std::optional<Plan> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string where = directory(sysdir);
    Status status = read_status(sysdir);
    switch (status.kind) {
    case Status::Kind::None: return bad("there is no copy of the system in " + where);
    case Status::Kind::Unreadable: return bad("the state of the copy in " + where + " cannot be read: " + status.error);
    case Status::Kind::Present: break;
    }
    if (status.marker.state == State::Taking)
        return bad("the copy in " + where + " is incomplete (it was being taken; the update had not yet changed the system)");
    if (!status.marker.has_copy) return bad("the last update went on without a copy of the system; " + where + " holds none");
    std::string text, why;
    if (!fs().read_all(manifest_path(sysdir), text))
        return bad("the manifest " + manifest_path(sysdir) + " cannot be read: " + dos_error_text(fs().last_error()));
    auto manifest = parse_manifest(text, &why);
    if (!manifest) return bad("the manifest " + manifest_path(sysdir) + " is damaged: " + why);

    Plan plan;
    plan.marker = status.marker;
    plan.manifest = std::move(*manifest);
    const std::string root = sys(sysdir);

    std::map<std::string, const TreeEntry*> now;
    const auto tree = system_tree(sysdir, scope, true);
    for (auto& t : tree) now[key_of(t.rel)] = &t;
    std::map<std::string, std::size_t> held;
    for (std::size_t i = 0; i < plan.manifest.entries.size(); ++i) held[key_of(plan.manifest.entries[i].path)] = i;

    using K = Action::Kind;
    // What the update made: files first, then directories from the deepest.
    std::vector<Action> remove_dirs;
    for (auto& t : tree) {
        auto h = held.find(key_of(t.rel));
        const bool is_dir = (t.entry.attributes & attr::kDirectory) != 0;
        const bool held_as_dir = h != held.end() && plan.manifest.entries[h->second].directory;
        if (h != held.end() && held_as_dir == is_dir) continue;
        if (is_dir)
            remove_dirs.push_back({K::RemoveDir, t.rel, "made by the update"});
        else
            plan.actions.push_back({K::RemoveFile, t.rel, "made by the update"});
    }
    std::sort(remove_dirs.begin(), remove_dirs.end(), [](const Action& a, const Action& b) { return a.path > b.path; });
    plan.actions.insert(plan.actions.end(), remove_dirs.begin(), remove_dirs.end());

    std::vector<Action> files, attributes;
    for (std::size_t i = 0; i < plan.manifest.entries.size(); ++i) {
        const ManifestEntry& e = plan.manifest.entries[i];
        auto n = now.find(key_of(e.path));
        const bool present = n != now.end() && ((n->second->entry.attributes & attr::kDirectory) != 0) == e.directory;
        if (e.directory) {
            if (!present)
                plan.actions.push_back({K::MakeDir, e.path, "missing", i});
            else if ((n->second->entry.attributes & kKeptAttributes) != (e.attributes & kKeptAttributes))
                attributes.push_back({K::SetAttributes, e.path, "attributes", i});
            continue;
        }
        if (!present) {
            files.push_back({K::Restore, e.path, "missing", i});
            continue;
        }
        std::uint64_t length = 0;
        auto crc = n->second->entry.size == e.length ? crc_of(root + e.path, &length) : std::nullopt;
        if (!crc || length != e.length || *crc != e.crc) {
            files.push_back({K::Restore, e.path, "changed", i});
        } else if ((n->second->entry.attributes & kKeptAttributes) != e.attributes) {
            attributes.push_back({K::SetAttributes, e.path, "attributes", i});
            ++plan.unchanged;
        } else {
            ++plan.unchanged;
        }
    }
    plan.actions.insert(plan.actions.end(), files.begin(), files.end());
    plan.actions.insert(plan.actions.end(), attributes.begin(), attributes.end());
    return plan;
}

std::vector<std::string> verify_copies(std::string_view sysdir, const Plan& plan) {
    std::vector<std::string> bad;
    const std::string copy = copy_root(sysdir);
    for (const auto& a : plan.actions) {
        if (a.kind != Action::Kind::Restore) continue;
        const ManifestEntry& e = plan.manifest.entries[a.entry];
        std::uint64_t length = 0;
        auto crc = crc_of(copy + e.path, &length);
        if (!crc)
            bad.push_back(e.path + ": its copy cannot be read (" + dos_error_text(fs().last_error()) + ")");
        else if (length != e.length || *crc != e.crc)
            bad.push_back(e.path + ": its copy differs from the manifest");
    }
    return bad;
}

std::vector<std::string> restore(std::string_view sysdir, const Plan& plan) {
    std::vector<std::string> failed = verify_copies(sysdir, plan);
    if (!failed.empty()) return failed;
    const std::string root = sys(sysdir);
    const std::string copy = copy_root(sysdir);
    auto note = [&](const std::string& path, const std::string& what) {
        failed.push_back(path + ": " + what + " (" + dos_error_text(fs().last_error()) + ")");
    };
    // A read-only file is made writable before it is replaced or removed; its own attributes come
    // back from the manifest afterwards.
    auto writable = [&](const std::string& path) {
        if (auto st = fs().stat(path); st && (st->attributes & attr::kReadOnly))
            fs().set_attributes(path, st->attributes & ~attr::kReadOnly & kKeptAttributes);
    };
    using K = Action::Kind;
    for (const auto& a : plan.actions) {
        const std::string target = root + a.path;
        switch (a.kind) {
        case K::RemoveFile:
            writable(target);
            if (!fs().remove_file(target)) note(a.path, "cannot be removed");
            break;
        case K::RemoveDir:
            if (!remove_tree(target)) note(a.path, "cannot be removed");
            break;
        case K::MakeDir: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            if (!make_dirs(target))
                note(a.path, "cannot be made");
            else if (e.attributes & (attr::kHidden | attr::kSystem))
                fs().set_attributes(target, e.attributes & (attr::kHidden | attr::kSystem | attr::kArchive));
            break;
        }
        case K::Restore: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            const std::string tmp = fs().temp_name_beside(target);
            if (!make_dirs(dir_of(target)) || !fs().copy_file(copy + e.path, tmp, false)) {
                note(a.path, "cannot be copied back");
                fs().remove_file(tmp);
                break;
            }
            std::uint64_t length = 0;
            auto crc = crc_of(tmp, &length);
            if (!crc || length != e.length || *crc != e.crc) {
                fs().remove_file(tmp);
                failed.push_back(a.path + ": the copy put back differs from the manifest");
                break;
            }
            writable(target);
            if (!fs().replace(tmp, target)) {
                note(a.path, "cannot be replaced");
                fs().remove_file(tmp);
                break;
            }
            if (!fs().set_attributes(target, e.attributes)) note(a.path, "its attributes cannot be set");
            break;
        }
        case K::SetAttributes: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            unsigned bits = e.directory ? e.attributes & (attr::kHidden | attr::kSystem | attr::kArchive) : e.attributes;
            if (!fs().set_attributes(target, bits)) note(a.path, "its attributes cannot be set");
            break;
        }
        }
    }
    if (failed.empty()) set_state(sysdir, State::Restored);
    return failed;
}

}  // namespace qaro::snapshot
