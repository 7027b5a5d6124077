/*
 * Maps DOS paths onto host directories through a drive table and carries out the file system's
 * operations with POSIX calls. Each operation first turns its DOS path into a host path with
 * to_host, which hands find_nocase to the table so names match regardless of ASCII case, and
 * records its outcome through fail or ok. Read-only lives in the owner-write bit of the mode.
 * Hidden, system and archive live as a decimal number in an extended attribute. Open files are
 * PosixFile objects with their own position, and errno values become DOS codes through
 * dos_error_from_errno.
 */
#include "host/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/host.h"
#include "host/host_time.h"
#include "values/wildcard.h"

namespace qaro {

namespace {

// Holds the DOS bits a POSIX mode cannot express; only kXattrBits are ever stored or read back.
constexpr const char* kAttrName = "user.qaro.dosattr";
constexpr unsigned kXattrBits = attr::kHidden | attr::kSystem | attr::kArchive;

// ASCII only: every other byte, such as those of UTF-8 or OEM names, passes unchanged.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Finds `name` in host directory `dir` without regard to ASCII letter case.
std::optional<std::string> find_nocase(const std::string& dir, const std::string& name) {
    struct stat st;
    // The exact name is tried first with lstat, so the common case needs no directory scan and a
    // dangling link is still found. In a scan, the first entry equal_nocase accepts wins, so among
    // names that differ only in case the result depends on readdir order.
    std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (auto* e = ::readdir(d)) {
        if (equal_nocase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

unsigned read_xattr_bits(const std::string& host) {
    char buf[16] = {};
    // At most 15 bytes are read, leaving buf null-terminated for strtoul. A missing attribute, or
    // a file system without them, gives 0 bits.
    auto n = ::getxattr(host.c_str(), kAttrName, buf, sizeof buf - 1);
    if (n <= 0) return 0;
    return static_cast<unsigned>(std::strtoul(buf, nullptr, 10)) & kXattrBits;
}

bool write_xattr_bits(const std::string& host, unsigned bits) {
    bits &= kXattrBits;
    // With no bits left the attribute is removed. Its absence, or a file system without extended
    // attributes, counts as success, so clearing never fails there.
    if (bits == 0) {
        if (::removexattr(host.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
        return true;
    }
    auto s = std::to_string(bits);
    // ENOTSUP counts as success, so on such a file system hidden, system and archive are simply
    // not kept.
    if (::setxattr(host.c_str(), kAttrName, s.data(), s.size(), 0) != 0) return errno == ENOTSUP;
    return true;
}

// Only whole seconds go into the DOS time.
FileTime file_time_of(const struct stat& st) { return local_file_time(static_cast<std::int64_t>(st.st_mtim.tv_sec)); }

// Nanosecond stamp, so two changes within one second still differ. Example: 5 s and 300 ns give
// 5000000300.
std::int64_t change_stamp(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

// Read-only is judged by the owner-write bit alone, so a file that only its group may write counts
// as read-only.
DirEntry entry_of(const std::string& name, const std::string& host, const struct stat& st) {
    DirEntry e;
    e.name = name;
    e.time = file_time_of(st);
    e.changed = change_stamp(st);
    if (S_ISDIR(st.st_mode)) {
        e.attributes |= attr::kDirectory;
    } else {
        e.size = static_cast<std::uint64_t>(st.st_size);
    }
    if (!(st.st_mode & S_IWUSR)) e.attributes |= attr::kReadOnly;
    e.attributes |= read_xattr_bits(host);
    return e;
}

// The entry at host path `host` without following a link: a file or directory as it is, a link as
// a link (with what it points to when that is a file or directory). Nothing for a missing name
// and for other kinds of files (devices, pipes, sockets); errno tells why.
std::optional<DirEntry> entry_at(const std::string& name, const std::string& host) {
    struct stat ls;
    if (::lstat(host.c_str(), &ls) != 0) return std::nullopt;
    if (!S_ISLNK(ls.st_mode)) {
        if (!S_ISDIR(ls.st_mode) && !S_ISREG(ls.st_mode)) {
            // EACCES makes callers that translate errno report access denied for devices, pipes
            // and sockets.
            errno = EACCES;
            return std::nullopt;
        }
        return entry_of(name, host, ls);
    }
    struct stat ts;
    DirEntry e;
    // A link whose target is a file or directory shows the target's size, attributes and time. A
    // dangling link, or one to another kind of file, shows only its name and the link's own time.
    // In both cases changed is the link's own stamp.
    if (::stat(host.c_str(), &ts) == 0 && (S_ISDIR(ts.st_mode) || S_ISREG(ts.st_mode))) {
        e = entry_of(name, host, ts);
    } else {
        e.name = name;
        e.time = file_time_of(ls);
    }
    e.link = true;
    e.changed = change_stamp(ls);
    return e;
}

// An open host file with its own position. Reads and writes use pread/pwrite at pos_, so the
// descriptor's offset is never used, and seek only stores a number. err_ is the DOS error of the
// last call, 0 after success.
class PosixFile : public File {
public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override { close(); }

    // Loops until n bytes are read or end of file, retrying on EINTR, so a short count means end
    // of file. On error pos_ stays put, even if some bytes were already read.
    long long read(void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            auto r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(pos_ + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                err_ = doserr::kReadFault;
                return -1;
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        pos_ += done;
        err_ = 0;
        return static_cast<long long>(done);
    }
    // Continues after short writes until every byte is in. Access denied from the host is reported
    // as a write fault. A failure leaves pos_ where it was.
    long long write(const void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            auto r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(pos_ + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                err_ = dos_error_from_errno(errno);
                if (err_ == doserr::kAccessDenied) err_ = doserr::kWriteFault;
                return -1;
            }
            done += static_cast<std::size_t>(r);
        }
        pos_ += done;
        err_ = 0;
        return static_cast<long long>(done);
    }
    bool seek(std::uint64_t offset) override {
        pos_ = offset;
        err_ = 0;
        return true;
    }
    std::uint64_t tell() const override { return pos_; }
    std::optional<std::uint64_t> size() override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) {
            err_ = dos_error_from_errno(errno);
            return std::nullopt;
        }
        err_ = 0;
        return static_cast<std::uint64_t>(st.st_size);
    }
    bool truncate(std::uint64_t length) override {
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
            err_ = dos_error_from_errno(errno);
            return false;
        }
        err_ = 0;
        return true;
    }
    // EINVAL, from a descriptor that cannot be synced, counts as success.
    bool flush() override {
        if (::fsync(fd_) != 0 && errno != EINVAL) {
            err_ = doserr::kWriteFault;
            return false;
        }
        err_ = 0;
        return true;
    }
    // Locks the whole file (l_len 0 reaches past any end) with an open-file-description lock,
    // which conflicts between two opens even within one process. F_SETLK does not wait, so any
    // conflict fails at once as a sharing violation.
    bool lock(LockMode mode) override {
        struct flock fl {};
        fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
            err_ = doserr::kSharingViolation;
            return false;
        }
        err_ = 0;
        return true;
    }
    // fd_ becomes -1 before the result is checked, so the destructor's later close does nothing,
    // even after a failed close.
    bool close() override {
        if (fd_ < 0) return true;
        int r = ::close(fd_);
        fd_ = -1;
        if (r != 0) {
            err_ = doserr::kWriteFault;
            return false;
        }
        return true;
    }
    int last_error() const override { return err_; }
    const std::string& path() const override { return path_; }

private:
    int fd_;
    std::string path_;
    std::uint64_t pos_ = 0;
    int err_ = 0;
};

}  // namespace

// Every errno not listed becomes access denied; for example EAGAIN from a locked range is a lock
// violation, and EISDIR is access denied.
int dos_error_from_errno(int e) {
    switch (e) {
        case 0: return doserr::kNone;
        case ENOENT: return doserr::kFileNotFound;
        case ENOTDIR: return doserr::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return doserr::kAccessDenied;
        case EEXIST: return doserr::kFileExists;
        case ENOSPC:
        case EDQUOT: return doserr::kDiskFull;
        case ENOTEMPTY: return doserr::kDirNotEmpty;
        case EXDEV: return doserr::kNotSameDevice;
        case EMFILE:
        case ENFILE: return doserr::kTooManyOpen;
        case EAGAIN: return doserr::kLockViolation;
        case EIO: return doserr::kWriteFault;
        default: return doserr::kAccessDenied;
    }
}

// Each root is resolved with realpath so that locate compares canonical host paths; a root that
// cannot be resolved is kept as given. Letters are upper-cased, so with both "c" and "C" in the
// map, the lower-case one comes later and wins.
PosixFileSystem::PosixFileSystem(std::map<char, std::string> drives, const std::string& host_cwd)
    : HostFileSystem({}, '/', false) {
    DriveMap real_roots;
    for (auto& [letter, dir] : drives) {
        char real[PATH_MAX];
        real_roots[up(letter)] = ::realpath(dir.c_str(), real) ? std::string(real) : dir;
    }
    table_ = DriveTable(std::move(real_roots), '/', false);
    table_.stand_in(host_cwd);
}

// An existing path is made canonical by realpath, which follows links. A missing relative one is
// only prefixed with the process's working directory, keeping any "." or "..". Example: "a/b" in
// /home/u gives "/home/u/a/b".
std::optional<std::string> PosixFileSystem::dos_path_of(std::string_view host) const {
    std::string h(host);
    char real[PATH_MAX];
    if (::realpath(h.c_str(), real)) {
        h = real;
    } else if (h.empty() || h[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return std::nullopt;
        h = std::string(cwd) + "/" + h;
    }
    auto r = table_.locate(h);
    if (!r) return std::nullopt;
    return DriveTable::dos_text(*r);
}

std::unique_ptr<PosixFileSystem> PosixFileSystem::from_environment(const Environment& env) {
    auto spec = env.get("QARO_DRIVES");
    // An unset or empty QARO_DRIVES gives the whole host as drive C.
    auto drives = parse_drive_map(spec && !spec->empty() ? *spec : "C=/");
    char cwd[PATH_MAX];
    // When getcwd fails (path too long, directory removed), the root is used.
    std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    return std::make_unique<PosixFileSystem>(std::move(drives), here);
}

std::unique_ptr<PosixFileSystem> PosixFileSystem::host_view() {
    char cwd[PATH_MAX];
    return std::make_unique<PosixFileSystem>(std::map<char, std::string>{{'C', "/"}}, ::getcwd(cwd, sizeof cwd) ? cwd : "/");
}

// Each factory below makes a PosixFileSystem on this host.
std::unique_ptr<HostFileSystem> HostFileSystem::mapped(DriveMap drives, const std::string& host_cwd) {
    return std::make_unique<PosixFileSystem>(std::move(drives), host_cwd);
}
std::unique_ptr<HostFileSystem> HostFileSystem::from_environment(const Environment& env) {
    return PosixFileSystem::from_environment(env);
}
std::unique_ptr<HostFileSystem> HostFileSystem::host_view() { return PosixFileSystem::host_view(); }

// resolve checks the DOS path and records its own errors; host_of gets find_nocase to match each
// name regardless of case.
std::optional<std::string> PosixFileSystem::to_host(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return std::nullopt;
    return table_.host_of(*r, find_nocase);
}

std::optional<std::string> PosixFileSystem::host_path(std::string_view path) const {
    // Also for a name the file system refuses, so that a message can name the host file.
    int e = 0;
    // Goes to table_ directly and stores the resolve error in err_ itself.
    auto r = table_.resolve(path, e, false);
    if (!r) {
        err_ = e;
        return std::nullopt;
    }
    return table_.host_of(*r, find_nocase);
}

std::optional<std::uint64_t> PosixFileSystem::free_space(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return std::nullopt;
    std::string dir = *h;
    struct stat st;
    // The nearest existing ancestor answers for a path that is yet to be made.
    while (::stat(dir.c_str(), &st) != 0) {
        auto slash = dir.rfind('/');
        if (slash == std::string::npos || dir == "/") return std::nullopt;
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
    struct statvfs v;
    if (::statvfs(dir.c_str(), &v) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
}

// Checked on every call: a drive counts as available only while its root exists and is a
// directory.
bool PosixFileSystem::drive_available(char letter) const {
    auto it = table_.drives().find(up(letter));
    if (it == table_.drives().end()) return false;
    struct stat st;
    return ::stat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::set_current_drive(char letter) {
    if (!drive_available(letter)) return fail(doserr::kInvalidDrive);
    table_.set_current_drive(letter);
    return ok();
}

// The host path is checked, not just the DOS one. Example: root /srv/c and host /srv/c/Games/Doom
// give "Games\Doom" as the current directory.
bool PosixFileSystem::change_dir(std::string_view path) {
    auto r = resolve(path);
    if (!r) return false;
    auto host = to_host(path);
    struct stat st;
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(doserr::kPathNotFound);
    // Keep the on-disk letter case of each component.
    std::string rel = host->substr(table_.drives().at(r->drive).size());
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    std::replace(rel.begin(), rel.end(), '/', '\\');
    table_.set_current_dir(r->drive, rel);
    return ok();
}

// stat follows links, so a dangling link fails exists, is_dir and is_file, although stat() and
// list() still show it.
bool PosixFileSystem::exists(std::string_view path) const {
    auto h = to_host(path);
    struct stat st;
    return h && ::stat(h->c_str(), &st) == 0;
}

bool PosixFileSystem::is_dir(std::string_view path) const {
    auto h = to_host(path);
    struct stat st;
    return h && ::stat(h->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::is_file(std::string_view path) const {
    auto h = to_host(path);
    struct stat st;
    return h && ::stat(h->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<DirEntry> PosixFileSystem::stat(std::string_view path) const {
    auto h = to_host(path);
    if (!h) return std::nullopt;
    auto slash = h->rfind('/');
    // The entry is named after the last host component, in its on-disk case. errno from entry_at's
    // lstat decides the DOS error.
    auto e = entry_at(h->substr(slash + 1), *h);
    if (!e) {
        fail(dos_error_from_errno(errno));
        return std::nullopt;
    }
    ok();
    return e;
}

// The pattern splits into a directory and a mask; an empty mask means "*.*".
std::vector<DirEntry> PosixFileSystem::list(std::string_view pattern, unsigned include) const {
    std::vector<DirEntry> out;
    std::string pat(pattern);
    std::string dir = dir_of(pat);
    std::string mask = base_name(pat);
    if (mask.empty()) mask = "*.*";
    // A pattern with a drive but no directory, such as "D:*.TXT", lists "D:".
    if (dir.empty() && pat.size() >= 2 && pat[1] == ':') dir = pat.substr(0, 2);
    if (name_error(mask, true)) {
        fail(doserr::kInvalidName);
        return out;
    }
    auto r = resolve(dir.empty() ? std::string_view(".") : std::string_view(dir));
    auto host = to_host(dir.empty() ? std::string_view(".") : std::string_view(dir));
    if (!r || !host) return out;
    DIR* d = ::opendir(host->c_str());
    if (!d) {
        fail(dos_error_from_errno(errno));
        return out;
    }
    bool at_root = r->parts.empty();
    while (auto* e = ::readdir(d)) {
        std::string name = e->d_name;
        // "." and ".." appear only when directories are asked for, and never at a drive root.
        if ((name == "." || name == "..") && (at_root || !(include & attr::kDirectory))) continue;
        if (!wildcard_match(mask, name)) continue;
        std::string h = *host == "/" ? "/" + name : *host + "/" + name;
        auto found = entry_at(name, h);
        // Names entry_at refuses (devices, pipes, sockets, names gone since readdir) are skipped
        // silently.
        if (!found) continue;
        DirEntry de = std::move(*found);
        // An entry carrying hidden, system, directory or volume bits is kept only if include has
        // each of them; plain files always pass. Example: a hidden directory needs both kHidden
        // and kDirectory.
        unsigned special = de.attributes & (attr::kHidden | attr::kSystem | attr::kDirectory | attr::kVolume);
        if ((special & ~include) != 0) continue;
        out.push_back(std::move(de));
    }
    ::closedir(d);
    // Sorted by upper-cased name, so the order does not depend on readdir.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        return upper(a.name) < upper(b.name);
    });
    ok();
    return out;
}

bool PosixFileSystem::set_attributes(std::string_view path, unsigned bits) {
    auto h = to_host(path);
    if (!h) return false;
    struct stat st;
    if (::stat(h->c_str(), &st) != 0) return fail(dos_error_from_errno(errno));
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit; clearing it adds only the owner's bit, the one
    // read-only is judged by. Example: 0664 with kReadOnly gives 0444, and 0444 without it gives
    // 0644.
    mode_t want = (bits & attr::kReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (want != mode && ::chmod(h->c_str(), want) != 0) return fail(dos_error_from_errno(errno));
    // The mode is already changed when this runs; if the attribute write fails, the new mode
    // stays.
    if (!write_xattr_bits(*h, bits)) return fail(dos_error_from_errno(errno));
    return ok();
}

bool PosixFileSystem::set_file_time(std::string_view path, const FileTime& t) {
    auto h = to_host(path);
    if (!h) return false;
    // A DOS time with no Unix equivalent is refused as access denied. Access and modification
    // times both get the whole second, with nanoseconds 0.
    auto secs = unix_seconds_of(t);
    if (!secs) return fail(doserr::kAccessDenied);
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = static_cast<std::time_t>(*secs);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, h->c_str(), ts, 0) != 0) return fail(dos_error_from_errno(errno));
    return ok();
}

bool PosixFileSystem::remove_file(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    struct stat st;
    // lstat makes a link count as itself, so the link is removed and not its target.
    if (::lstat(h->c_str(), &st) != 0) return fail(dos_error_from_errno(errno));
    if (S_ISDIR(st.st_mode)) return fail(doserr::kAccessDenied);
    // A file without the owner-write bit is refused.
    if (!(st.st_mode & S_IWUSR)) return fail(doserr::kAccessDenied);
    if (::unlink(h->c_str()) != 0) return fail(dos_error_from_errno(errno));
    return ok();
}

bool PosixFileSystem::make_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    if (::mkdir(h->c_str(), 0777) != 0) {
        int e = errno;
        // An existing name is reported as access denied, and a missing parent as path not found.
        return fail(e == ENOENT ? doserr::kPathNotFound : e == EEXIST ? doserr::kAccessDenied : dos_error_from_errno(e));
    }
    return ok();
}

bool PosixFileSystem::remove_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    if (::rmdir(h->c_str()) != 0) return fail(dos_error_from_errno(errno));
    return ok();
}

namespace {
// fsync of a directory: its entries on disk. File systems that cannot (EINVAL) keep them anyway.
bool sync_host_dir(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    // errno is read here, before close can change it.
    const bool good = ::fsync(dfd) == 0 || errno == EINVAL;
    ::close(dfd);
    return good;
}
}  // namespace

bool PosixFileSystem::rename(std::string_view from, std::string_view to) {
    auto a = to_host(from);
    auto b = to_host(to);
    if (!a || !b) return false;
    struct stat st;
    if (::lstat(a->c_str(), &st) != 0) return fail(dos_error_from_errno(errno));
    if (*a == *b) {
        // Only the letter case changes: the look-up found the source itself as the target.
        std::string target = b->substr(0, b->rfind('/') + 1) + base_name(to);
        if (::rename(a->c_str(), target.c_str()) != 0) return fail(dos_error_from_errno(errno));
        return ok();
    }
    // Any existing target, even a dangling link, is refused, since POSIX rename would silently
    // replace it.
    if (::lstat(b->c_str(), &st) == 0) return fail(doserr::kAccessDenied);
    if (::rename(a->c_str(), b->c_str()) != 0) return fail(dos_error_from_errno(errno));
    return ok();
}

bool PosixFileSystem::replace(std::string_view source, std::string_view target) {
    auto a = to_host(source);
    auto b = to_host(target);
    if (!a || !b) return false;
    struct stat st;
    // Unlike rename, an existing target is replaced in one step; it is refused only when it lacks
    // owner write.
    if (::lstat(b->c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return fail(doserr::kAccessDenied);
    if (::rename(a->c_str(), b->c_str()) != 0) return fail(dos_error_from_errno(errno));
    // Make the rename itself durable.
    auto slash = b->rfind('/');
    // A failed directory sync does not fail the replace.
    sync_host_dir(slash == 0 ? "/" : b->substr(0, slash));
    return ok();
}

bool PosixFileSystem::flush_dir(std::string_view path) {
    auto h = to_host(path);
    if (!h) return false;
    struct stat st;
    if (::stat(h->c_str(), &st) != 0) return fail(dos_error_from_errno(errno));
    if (!S_ISDIR(st.st_mode)) return fail(doserr::kPathNotFound);
    if (!sync_host_dir(*h)) return fail(doserr::kWriteFault);
    return ok();
}

bool PosixFileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    return copy_file_with_progress(from, to, overwrite, {});
}

// Copies into a temporary file beside the target and renames it over the target at the end, so the
// target holds either its old content or the full copy.
bool PosixFileSystem::copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                              const std::function<void(std::uint64_t)>& progress) {
    auto a = to_host(from);
    auto b = to_host(to);
    if (!a || !b) return false;
    struct stat sst, dst;
    if (::stat(a->c_str(), &sst) != 0) return fail(dos_error_from_errno(errno));
    if (!S_ISREG(sst.st_mode)) return fail(doserr::kAccessDenied);
    if (::stat(b->c_str(), &dst) == 0) {
        if (!overwrite) return fail(doserr::kFileExists);
        if (!(dst.st_mode & S_IWUSR)) return fail(doserr::kAccessDenied);
        // Same device and inode: the target is the source itself under another name or link, so
        // the copy is refused.
        if (dst.st_dev == sst.st_dev && dst.st_ino == sst.st_ino) return fail(doserr::kAccessDenied);
    }
    int in = ::open(a->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(dos_error_from_errno(errno));
    std::string tmp_dos = temp_name_beside(to);
    auto tmp = to_host(tmp_dos);
    // O_EXCL fails rather than reuse a name that exists, so no file is overwritten at the
    // temporary name.
    int out = tmp ? ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
    if (out < 0) {
        int e = errno;
        ::close(in);
        return fail(e == ENOENT ? doserr::kPathNotFound : dos_error_from_errno(e));
    }
    int error = 0;
    std::uint64_t copied = 0;
    // Where the host file system shares blocks between files (a reflink clone), the copy costs
    // no time and no space; elsewhere the kernel copies the bytes (copy_file_range, without the
    // round trip through this process), and where it cannot, they are read and written here.
    bool done = false;
#ifdef FICLONE
    done = ::ioctl(out, FICLONE, in) == 0;
    // A clone copies the whole file at once; progress is reported only once, at the end.
    if (done) copied = static_cast<std::uint64_t>(sst.st_size);
#endif
#ifdef __linux__
    // Each call copies at most 8 MiB, so progress is reported between chunks. With null offsets
    // copy_file_range moves both files' offsets, which is why the read loop below continues where
    // it stopped.
    static constexpr std::size_t kKernelChunk = 8 << 20;
    while (!done) {
        auto n = ::copy_file_range(in, nullptr, out, nullptr, kKernelChunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Not between these files (another file system, an old kernel): the bytes go through
            // this process from where the kernel stopped.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) break;
            error = dos_error_from_errno(errno);
            break;
        }
        if (n == 0) {
            done = true;
            break;
        }
        copied += static_cast<std::uint64_t>(n);
        if (progress) progress(copied);
    }
#endif
    static constexpr std::size_t kBlock = 1 << 16;
    std::vector<char> buf(kBlock);
    // Runs only when neither the clone nor the kernel copy finished and no error is set.
    for (; !done && !error;) {
        auto n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = doserr::kReadFault;
            break;
        }
        if (n == 0) break;
        std::size_t put = 0;
        while (put < static_cast<std::size_t>(n)) {
            auto w = ::write(out, buf.data() + put, static_cast<std::size_t>(n) - put);
            if (w < 0) {
                if (errno == EINTR) continue;
                error = dos_error_from_errno(errno);
                break;
            }
            put += static_cast<std::size_t>(w);
        }
        if (error) break;
        copied += static_cast<std::uint64_t>(n);
        // About once per MiB: with full 64 KiB blocks the test holds for the block that reaches
        // each MiB boundary. Example: after 16 blocks copied is 1048576, remainder 0.
        if (progress && copied % (1 << 20) < kBlock) progress(copied);
    }
    // The data is synced before the rename that makes it the target.
    if (!error && ::fsync(out) != 0) error = doserr::kWriteFault;
    ::close(in);
    if (::close(out) != 0 && !error) error = doserr::kWriteFault;
    if (!error) {
        // The copy gets the source's modification time (for both times), keeps its hidden and
        // system bits, and always gets archive.
        struct timespec ts[2] = {sst.st_mtim, sst.st_mtim};
        ::utimensat(AT_FDCWD, tmp->c_str(), ts, 0);
        unsigned bits = read_xattr_bits(*a) & (attr::kHidden | attr::kSystem);
        write_xattr_bits(*tmp, bits | attr::kArchive);
        if (::rename(tmp->c_str(), b->c_str()) != 0) error = dos_error_from_errno(errno);
    }
    // On any failure the temporary file is removed, and the target is left as it was.
    if (error) {
        ::unlink(tmp->c_str());
        return fail(error);
    }
    if (progress) progress(copied);
    return ok();
}

std::unique_ptr<File> PosixFileSystem::open(std::string_view path, OpenMode mode) {
    auto h = to_host(path);
    if (!h) return nullptr;
    struct stat st;
    if (::stat(h->c_str(), &st) != 0) {
        // A missing name in an existing directory is file not found. When the directory is missing
        // too, it is path not found.
        fail(errno == ENOENT && !is_dir(dir_of(path).empty() ? "." : dir_of(path)) ? doserr::kPathNotFound
                                                                                 : dos_error_from_errno(errno));
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    // Refused before open, so a process whose rights would let open succeed still sees the file as
    // read-only.
    if (mode == OpenMode::ReadWrite && !(st.st_mode & S_IWUSR)) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    int fd = ::open(h->c_str(), (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        fail(dos_error_from_errno(errno));
        return nullptr;
    }
    ok();
    // The PosixFile keeps the DOS path as given, not the host path.
    return std::make_unique<PosixFile>(fd, std::string(path));
}

std::unique_ptr<File> PosixFileSystem::create(std::string_view path) {
    auto h = to_host(path);
    if (!h) return nullptr;
    struct stat st;
    // A directory or read-only file at the name is refused; any other existing file is emptied by
    // O_TRUNC.
    if (::stat(h->c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    int fd = ::open(h->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // ENOENT here means a missing parent directory, so it is reported as path not found.
        fail(errno == ENOENT ? doserr::kPathNotFound : dos_error_from_errno(errno));
        return nullptr;
    }
    ok();
    return std::make_unique<PosixFile>(fd, std::string(path));
}

}  // namespace qaro
