/*
 * Presents a host file store as DOS drives: most calls turn a DOS path into a host path through
 * the drive table built at construction, ask HostFiles about it, and record the outcome with ok or
 * fail. Open files come back as DosFile, which keeps its own DOS position and error number over a
 * HostFile. The drive table is the shared state: set_current_drive and change_dir change it, and
 * later relative paths resolve against it. Where host names have letter case, names are respelled
 * as they are on disk.
 */
#include "dos/dos_file_system.h"

#include <algorithm>
#include <vector>

#include "host/host_time.h"
#include "values/value.h"
#include "values/wildcard.h"

namespace qaro {

namespace {

// The only attribute bits exchanged with the host. The directory bit is set here from the entry's
// kind, and set_attributes passes the host nothing beyond these four.
constexpr unsigned kHostBits = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;

// A successful probe of a name that isn't there gives kind Missing; File, Dir and Other all count
// as present.
bool present(const HostStat& st) { return st.kind != HostKind::Missing; }

// A directory entry from what the host says of a name. A link to nothing (or to a device) shows
// only its name and time.
DirEntry entry_of(std::string name, const HostStat& st) {
    DirEntry e;
    e.name = std::move(name);
    e.time = local_file_time(st.unix_seconds);
    e.changed = st.stamp;
    e.link = st.link;
    // A directory gets no size. Its host bits are kept so a hidden directory stays hidden. The
    // stamp and the link flag are copied for every kind.
    if (st.kind == HostKind::Dir) {
        e.attributes = attr::kDirectory | (st.attributes & kHostBits);
    } else if (st.kind == HostKind::File) {
        e.size = st.size;
        e.attributes = st.attributes & kHostBits;
    }
    return e;
}

// An open file: the DOS file position and error number over a host file.
class DosFile : public File {
public:
    // path_ keeps the DOS path as given to open or create; file_checksum reopens the same file
    // through path().
    DosFile(std::unique_ptr<HostFile> file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    // closed_ makes this a no-op after an explicit close, so the host file is closed once.
    ~DosFile() override { close(); }

    // Reads at pos_ through read_at, so the position lives here, not in the host. Any host failure
    // is reported as kReadFault, whatever its number. At end of file this returns 0 with no error,
    // and a short read moves pos_ only by the bytes got.
    long long read(void* buf, std::size_t n) override {
        std::size_t got = 0;
        if (file_->read_at(pos_, buf, n, got) != doserr::kNone) {
            err_ = doserr::kReadFault;
            return -1;
        }
        pos_ += got;
        err_ = 0;
        return static_cast<long long>(got);
    }
    long long write(const void* buf, std::size_t n) override {
        // A host "access denied" becomes kWriteFault and other numbers pass through. On success
        // pos_ moves by the whole n.
        if (int e = file_->write_at(pos_, buf, n)) {
            err_ = e == doserr::kAccessDenied ? doserr::kWriteFault : e;
            return -1;
        }
        pos_ += n;
        err_ = 0;
        return static_cast<long long>(n);
    }
    // Never fails: any offset is accepted, even past the end, and the next read or write uses it
    // as is.
    bool seek(std::uint64_t offset) override {
        pos_ = offset;
        err_ = 0;
        return true;
    }
    std::uint64_t tell() const override { return pos_; }
    // err_ takes the host's result even on success, which clears an earlier error.
    std::optional<std::uint64_t> size() override {
        std::uint64_t n = 0;
        if ((err_ = file_->size(n)) != doserr::kNone) return std::nullopt;
        return n;
    }
    // pos_ is left where it was, even if it is now past the new end.
    bool truncate(std::uint64_t length) override { return (err_ = file_->truncate(length)) == doserr::kNone; }
    bool flush() override {
        if (file_->flush() != doserr::kNone) {
            err_ = doserr::kWriteFault;
            return false;
        }
        err_ = 0;
        return true;
    }
    bool lock(LockMode mode) override { return (err_ = file_->lock(mode)) == doserr::kNone; }
    // closed_ is set before the host close, so a failed close is not tried again by the
    // destructor. A repeated close returns true.
    bool close() override {
        if (closed_) return true;
        closed_ = true;
        if (file_->close() != doserr::kNone) {
            err_ = doserr::kWriteFault;
            return false;
        }
        return true;
    }
    int last_error() const override { return err_; }
    const std::string& path() const override { return path_; }

private:
    std::unique_ptr<HostFile> file_;
    std::string path_;
    std::uint64_t pos_ = 0;
    int err_ = 0;
    bool closed_ = false;
};

}  // namespace

// The base starts with an empty drive table; table_ is then rebuilt with each root resolved
// through real_path. A root whose real path can't be found is kept as given. host_cwd goes to the
// table only after the roots are in place.
DosFileSystem::DosFileSystem(std::shared_ptr<HostFiles> host, DriveMap drives, const std::string& host_cwd)
    : HostFileSystem({}, host->separator(), host->case_insensitive()), host_(std::move(host)) {
    DriveMap real_roots;
    for (auto& [letter, dir] : drives) {
        std::string real;
        // Lower-case letters are raised by 32, so 'c' (99) becomes 'C' (67); other keys are kept
        // as they are.
        char l = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
        real_roots[l] = host_->real_path(dir, real) == doserr::kNone ? real : dir;
    }
    table_ = DriveTable(std::move(real_roots), host_->separator(), host_->case_insensitive());
    table_.stand_in(host_cwd);
}

// Empty only when the host call itself fails; a missing name still gives a HostStat, whose kind
// callers test with present.
std::optional<HostStat> DosFileSystem::probe(const std::string& host) const {
    HostStat st;
    if (host_->probe(host, st) != doserr::kNone) return std::nullopt;
    return st;
}

// On a host without letter case, this goes straight to disk_name. It is empty when disk_name
// fails.
std::optional<std::string> DosFileSystem::find_name(const std::string& dir, const std::string& name) const {
    // Where the host's names have letter case, the name as given is tried first.
    if (!host_->case_insensitive() && probe(table_.host_join(dir, name))) return name;
    std::string on_disk;
    if (host_->disk_name(dir, name, on_disk) != doserr::kNone) return std::nullopt;
    return on_disk;
}

// A host without letter case finds names in any spelling, so no respelling callback is given;
// otherwise each component is respelled through find_name.
std::string DosFileSystem::host_of(const ResolvedPath& r) const {
    if (host_->case_insensitive()) return table_.host_of(r, nullptr);
    return spelled_host_of(r);
}

// Always respells, even on a host without letter case, so change_dir and host_path get each
// component as it is on disk.
std::string DosFileSystem::spelled_host_of(const ResolvedPath& r) const {
    return table_.host_of(r, [this](const std::string& dir, const std::string& name) { return find_name(dir, name); });
}

std::optional<std::string> DosFileSystem::to_host(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return std::nullopt;
    return host_of(*r);
}

// err_ takes the drive table's error number when the path can't be resolved at all.
std::optional<std::string> DosFileSystem::host_path(std::string_view path) const {
    // Also for a name the file system refuses, so that a message can name the host file.
    int e = 0;
    auto r = table_.resolve(path, e, false);
    if (!r) {
        err_ = e;
        return std::nullopt;
    }
    return spelled_host_of(*r);
}

// Examples: "/a/b" gives "/a", "/a" gives "/", and "C:\x" gives "C:\". "/", "C:\", any path ending
// in a separator, and a name with no separator give nothing.
std::optional<std::string> DosFileSystem::host_parent(const std::string& host) const {
    const char sep = host_->separator();
    auto i = host.rfind(sep);
    if (i == std::string::npos || i + 1 == host.size()) return std::nullopt;   // "/", "C:\"
    if (i == 0) return std::string(1, sep);
    if (i == 2 && host[1] == ':') return host.substr(0, 3);
    return host.substr(0, i);
}

bool DosFileSystem::same_host_name(const std::string& a, const std::string& b) const {
    return host_->case_insensitive() ? equal_nocase(a, b) : a == b;
}

// The host's real path is tried first. If that fails and the text is relative (no leading
// separator and no "X:"), it is joined to the host working directory. It is empty when no drive
// root contains the result.
std::optional<std::string> DosFileSystem::dos_path_of(std::string_view host) const {
    std::string h(host);
    std::string real;
    if (host_->real_path(h, real) == doserr::kNone) {
        h = real;
    } else if (h.empty() || !(h[0] == host_->separator() || (h.size() >= 2 && h[1] == ':'))) {
        std::string cwd;
        if (host_->working_dir(cwd) != doserr::kNone) return std::nullopt;
        h = table_.host_join(cwd, h);
    }
    auto r = table_.locate(h);
    if (!r) return std::nullopt;
    return DriveTable::dos_text(*r);
}

std::optional<std::uint64_t> DosFileSystem::free_space(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return std::nullopt;
    std::string dir = *h;
    // The nearest existing ancestor answers for a path that is yet to be made.
    for (;;) {
        auto st = probe(dir);
        if (st && present(*st)) break;
        auto up = host_parent(dir);
        if (!up) return std::nullopt;
        dir = *up;
    }
    std::uint64_t n = 0;
    if (host_->free_space(dir, n) != doserr::kNone) return std::nullopt;
    return n;
}

// A drive is available only if it is mapped and its root is a directory right now.
bool DosFileSystem::drive_available(char letter) const {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    auto it = table_.drives().find(letter);
    if (it == table_.drives().end()) return false;
    auto st = probe(it->second);
    return st && st->kind == HostKind::Dir;
}

bool DosFileSystem::set_current_drive(char letter) {
    if (!drive_available(letter)) return fail(doserr::kInvalidDrive);
    table_.set_current_drive(letter);
    return ok();
}

bool DosFileSystem::change_dir(std::string_view path) {
    auto r = resolve(path);
    if (!r) return false;
    std::string host = spelled_host_of(*r);
    auto st = probe(host);
    if (!st || st->kind != HostKind::Dir) return fail(doserr::kPathNotFound);
    // Keep the on-disk letter case of each component.
    std::string rel = host.substr(table_.drives().at(r->drive).size());
    const char sep = host_->separator();
    while (!rel.empty() && rel[0] == sep) rel.erase(0, 1);
    std::replace(rel.begin(), rel.end(), sep, '\\');
    table_.set_current_dir(r->drive, rel);
    return ok();
}

bool DosFileSystem::exists(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return false;
    auto st = probe(*h);
    return st && present(*st);
}

bool DosFileSystem::is_dir(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return false;
    auto st = probe(*h);
    return st && st->kind == HostKind::Dir;
}

bool DosFileSystem::is_file(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return false;
    auto st = probe(*h);
    return st && st->kind == HostKind::File;
}

// Errors from the host stat are recorded and give no entry. A device, pipe or socket that is not a
// link is refused.
std::optional<DirEntry> DosFileSystem::stat(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return std::nullopt;
    HostStat st;
    if (int e = host_->stat(*h, st)) {
        fail(e);
        return std::nullopt;
    }
    // Devices, pipes and sockets are no files of ours.
    if (!st.link && st.kind == HostKind::Other) {
        fail(doserr::kAccessDenied);
        return std::nullopt;
    }
    ok();
    auto slash = h->rfind(host_->separator());
    std::string name = slash == std::string::npos ? *h : h->substr(slash + 1);
    // The name as on disk, which a host that finds names without regard to case was not asked for.
    if (host_->case_insensitive() && slash != std::string::npos && slash + 1 < h->size()) {
        std::string on_disk;
        // The parent of "C:\x" keeps its separator ("C:\"); elsewhere the parent ends just before
        // the last separator.
        if (host_->disk_name(h->substr(0, slash == 2 && (*h)[1] == ':' ? 3 : slash), name, on_disk) == doserr::kNone)
            name = std::move(on_disk);
    }
    return entry_of(std::move(name), st);
}

// The pattern splits into a directory and a mask. An empty mask means every name, and a bare "C:"
// lists that drive's current directory. "*" and "*.*" take one list_stat call. Other masks list
// the names and stat each match, silently skipping a name whose stat fails. The result is sorted
// by upper-cased name.
std::vector<DirEntry> DosFileSystem::list(std::string_view pattern, unsigned include) const {
    std::vector<DirEntry> out;
    std::string pat(pattern);
    std::string dir = dir_of(pat);
    std::string mask = base_name(pat);
    if (mask.empty()) mask = "*.*";
    if (dir.empty() && pat.size() >= 2 && pat[1] == ':') dir = pat.substr(0, 2);
    if (name_error(mask, true)) {
        fail(doserr::kInvalidName);
        return out;
    }
    auto r = resolve(dir.empty() ? std::string_view(".") : std::string_view(dir));
    if (!r) return out;
    const std::string host = host_of(*r);
    auto keep = [&](std::string name, const HostStat& st) {
        // Devices and the like are left out; links stay, whatever they point to.
        if (!st.link && st.kind == HostKind::Other) return;
        DirEntry de = entry_of(std::move(name), st);
        unsigned special = de.attributes & (attr::kHidden | attr::kSystem | attr::kDirectory | attr::kVolume);
        // Each special bit must be asked for. Example: a hidden directory has kHidden|kDirectory;
        // with include = kDirectory, kHidden is left over, so it is dropped. With include 0 only
        // ordinary files remain.
        if ((special & ~include) != 0) return;
        out.push_back(std::move(de));
    };
    const bool everything = mask == "*" || mask == "*.*";
    if (everything) {
        std::vector<std::pair<std::string, HostStat>> entries;
        if (int e = host_->list_stat(host, entries)) {
            fail(e);
            return out;
        }
        for (auto& [name, st] : entries) keep(std::move(name), st);
    } else {
        std::vector<std::string> names;
        if (int e = host_->list(host, names)) {
            fail(e);
            return out;
        }
        for (auto& name : names) {
            if (!wildcard_match(mask, name)) continue;
            HostStat st;
            if (host_->stat(table_.host_join(host, name), st) == doserr::kNone) keep(std::move(name), st);
        }
    }
    // A subdirectory shows itself and its parent when directories are asked for.
    if (!r->parts.empty() && (include & attr::kDirectory)) {
        HostStat st;
        if (wildcard_match(mask, ".") && host_->stat(host, st) == doserr::kNone) keep(".", st);
        auto up = host_parent(host);
        if (up && wildcard_match(mask, "..") && host_->stat(*up, st) == doserr::kNone) keep("..", st);
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return upper(a.name) < upper(b.name); });
    ok();
    return out;
}

bool DosFileSystem::set_attributes(std::string_view path, unsigned bits) {
    auto h = to_host(path);
    if (!h) return false;
    auto st = probe(*h);
    if (!st || !present(*st)) return fail(doserr::kFileNotFound);
    // Directory and volume bits in `bits` are dropped; a missing name is reported as file not
    // found.
    if (int e = host_->set_attributes(*h, bits & kHostBits)) return fail(e);
    return ok();
}

bool DosFileSystem::set_file_time(std::string_view path, const FileTime& t) {
    auto h = to_host(path);
    if (!h) return false;
    auto secs = unix_seconds_of(t);
    // A time the host can't express as Unix seconds is refused as access denied; nanoseconds are
    // set to 0.
    if (!secs) return fail(doserr::kAccessDenied);
    if (int e = host_->set_time(*h, *secs, 0)) return fail(e);
    return ok();
}

bool DosFileSystem::remove_file(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    HostStat st;
    if (int e = host_->probe(*h, st)) return fail(e);
    // A link goes itself, whatever it points to; a directory or a read-only file stays.
    if (!st.link && (st.kind == HostKind::Dir || (st.attributes & attr::kReadOnly))) return fail(doserr::kAccessDenied);
    if (int e = host_->remove_file(*h)) return fail(e);
    return ok();
}

bool DosFileSystem::make_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    if (int e = host_->make_dir(*h)) {
        // The host's answers are mapped to DOS ones: a missing parent becomes path not found, and
        // an existing name becomes access denied.
        return fail(e == doserr::kFileNotFound ? doserr::kPathNotFound
                    : e == doserr::kFileExists ? doserr::kAccessDenied
                                               : e);
    }
    return ok();
}

bool DosFileSystem::remove_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    if (int e = host_->remove_dir(*h)) return fail(e);
    return ok();
}

bool DosFileSystem::rename(std::string_view from, std::string_view to) {
    auto a = to_host(from);
    auto b = to_host(to);
    if (!a || !b) return false;
    HostStat st;
    if (int e = host_->probe(*a, st)) return fail(e);
    std::string target = *b;
    // The first probe only checks that the source can be asked about. Any other existing target is
    // refused, so this never replaces a file.
    if (same_host_name(*a, *b)) {
        // Only the letter case changes: the look-up found the source itself as the target.
        target = b->substr(0, b->rfind(host_->separator()) + 1) + base_name(to);
    } else if (host_->probe(*b, st) == doserr::kNone) {
        return fail(doserr::kAccessDenied);
    }
    if (int e = host_->rename(*a, target)) return fail(e);
    return ok();
}

bool DosFileSystem::replace(std::string_view source, std::string_view target) {
    auto a = to_host(source);
    auto b = to_host(target);
    if (!a || !b) return false;
    HostStat st;
    // Unlike rename, an existing target is overwritten unless it is a directory or a read-only
    // file; a link may be replaced.
    if (host_->probe(*b, st) == doserr::kNone && !st.link &&
        (st.kind == HostKind::Dir || (st.attributes & attr::kReadOnly)))
        return fail(doserr::kAccessDenied);
    if (int e = host_->rename(*a, *b)) return fail(e);
    // Make the rename itself durable.
    if (auto up = host_parent(*b)) host_->flush_dir(*up);
    return ok();
}

bool DosFileSystem::flush_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    HostStat st;
    if (int e = host_->probe(*h, st)) return fail(e);
    if (st.kind != HostKind::Dir) return fail(doserr::kPathNotFound);
    if (host_->flush_dir(*h) != doserr::kNone) return fail(doserr::kWriteFault);
    return ok();
}

bool DosFileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    return copy_file_with_progress(from, to, overwrite, {});
}

// Data goes to a temporary file beside the target, made with CreateNew. The target is touched only
// by the final rename, and the temporary file is removed on any error. The same-file test compares
// device and file ids, so a second name for the source is refused.
bool DosFileSystem::copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                            const std::function<void(std::uint64_t)>& progress) {
    auto a = to_host(from);
    auto b = to_host(to);
    if (!a || !b) return false;
    HostStat src, dst;
    if (int e = host_->stat(*a, src)) return fail(e);
    if (src.kind == HostKind::Missing) return fail(doserr::kFileNotFound);
    if (src.kind != HostKind::File) return fail(doserr::kAccessDenied);
    if (host_->probe(*b, dst) == doserr::kNone && present(dst)) {
        if (!overwrite) return fail(doserr::kFileExists);
        if (dst.attributes & attr::kReadOnly) return fail(doserr::kAccessDenied);
        if (dst.device == src.device && dst.file == src.file) return fail(doserr::kAccessDenied);
    }
    std::unique_ptr<HostFile> in, out;
    if (int e = host_->open(*a, HostOpen::Read, in)) return fail(e);
    const std::string tmp_dos = temp_name_beside(to);
    const auto tmp = to_host(tmp_dos);
    if (!tmp) return false;
    if (int e = host_->open(*tmp, HostOpen::CreateNew, out))
        return fail(e == doserr::kFileNotFound ? doserr::kPathNotFound : e);

    std::uint64_t copied = 0;
    int error = host_->copy_data(*in, *out, copied, progress);
    // The fallback loop starts at `copied`, where the fast copy stopped, and reads and writes at
    // explicit offsets.
    if (error == HostFiles::kNoFastCopy) {
        // Read and written here, from where a fast copy stopped.
        static constexpr std::size_t kBlock = 1 << 16;
        std::vector<char> buf(kBlock);
        error = doserr::kNone;
        for (;;) {
            std::size_t got = 0;
            if (in->read_at(copied, buf.data(), buf.size(), got) != doserr::kNone) {
                error = doserr::kReadFault;
                break;
            }
            if (got == 0) break;
            if ((error = out->write_at(copied, buf.data(), got)) != doserr::kNone) break;
            copied += got;
            // Reports about once per MiB: with full 64 KiB blocks, copied reaches 1048576 after 16
            // blocks, its remainder is 0 (below 65536), and progress is called.
            if (progress && copied % (1 << 20) < kBlock) progress(copied);
        }
    }
    if (!error && out->flush() != doserr::kNone) error = doserr::kWriteFault;
    in->close();
    // A close error counts only when nothing failed before, so the first error is the one
    // reported.
    if (out->close() != doserr::kNone && !error) error = doserr::kWriteFault;
    if (!error) {
        // Failures to copy the time or attributes are ignored. Read-only is not copied, and the
        // archive bit is always set.
        host_->set_time(*tmp, src.unix_seconds, src.nanoseconds);
        host_->set_attributes(*tmp, (src.attributes & (attr::kHidden | attr::kSystem)) | attr::kArchive);
        error = host_->rename(*tmp, *b);
    }
    if (error) {
        host_->remove_file(*tmp);
        return fail(error);
    }
    if (progress) progress(copied);
    return ok();
}

// A missing name is reported as file not found, or as path not found when its directory (or "."
// for a bare name) isn't one. A directory is refused, and so is a read-only file for ReadWrite; a
// read-only file still opens for Read.
std::unique_ptr<File> DosFileSystem::open(std::string_view path, OpenMode mode) {
    auto h = to_host(path);
    if (!h) return nullptr;
    HostStat st;
    int e = host_->probe(*h, st);
    if (e == doserr::kNone && st.kind == HostKind::Missing) e = doserr::kFileNotFound;
    if (e == doserr::kFileNotFound && !is_dir(dir_of(path).empty() ? "." : dir_of(path))) e = doserr::kPathNotFound;
    if (e) {
        fail(e);
        return nullptr;
    }
    if (st.kind == HostKind::Dir || (mode == OpenMode::ReadWrite && (st.attributes & attr::kReadOnly))) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    std::unique_ptr<HostFile> f;
    if ((e = host_->open(*h, mode == OpenMode::Read ? HostOpen::Read : HostOpen::ReadWrite, f))) {
        fail(e);
        return nullptr;
    }
    ok();
    return std::make_unique<DosFile>(std::move(f), std::string(path));
}

// Makes a new file or empties an existing one, refusing a directory or a read-only file. A missing
// parent is reported as path not found.
std::unique_ptr<File> DosFileSystem::create(std::string_view path) {
    auto h = to_host(path);
    if (!h) return nullptr;
    HostStat st;
    if (host_->probe(*h, st) == doserr::kNone && (st.kind == HostKind::Dir || (st.attributes & attr::kReadOnly))) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    std::unique_ptr<HostFile> f;
    if (int e = host_->open(*h, HostOpen::CreateTruncate, f)) {
        fail(e == doserr::kFileNotFound ? doserr::kPathNotFound : e);
        return nullptr;
    }
    ok();
    return std::make_unique<DosFile>(std::move(f), std::string(path));
}

}  // namespace qaro
