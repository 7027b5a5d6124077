/*
 * Carries out the host file layer on POSIX: each call turns a path into one or a few system calls
 * and maps errno to a DOS error number through dos_error_from_errno. stat_at follows symbolic
 * links, records a change stamp from the link itself, takes read-only from the owner write bit and
 * adds hidden, system and archive from an extended attribute; set_attributes writes both halves in
 * the same way. Open files are PosixHostFile objects that own one descriptor and read and write at
 * explicit offsets, so no file position is shared. copy_data works only when both ends are
 * PosixHostFile and otherwise returns kNoFastCopy so that the caller copies the bytes itself.
 */
#include "host/posix/posix_host_files.h"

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

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace qaro {

namespace {

constexpr const char* kAttrName = "user.qaro.dosattr";
constexpr unsigned kXattrBits = attr::kHidden | attr::kSystem | attr::kArchive;

// Reads at most 15 bytes, so the buffer stays terminated; a missing or empty attribute gives 0,
// and bits other than hidden, system and archive are masked off, so a stored read-only bit is
// never reported from here.
unsigned read_xattr_bits(const std::string& host) {
    char buf[16] = {};
    auto n = ::getxattr(host.c_str(), kAttrName, buf, sizeof buf - 1);
    if (n <= 0) return 0;
    return static_cast<unsigned>(std::strtoul(buf, nullptr, 10)) & kXattrBits;
}

// errno set on failure; a file system without extended attributes keeps none and that is no error.
bool write_xattr_bits(const std::string& host, unsigned bits) {
    // No bits removes the attribute rather than storing "0"; removing one that is not there
    // (ENODATA) counts as success.
    bits &= kXattrBits;
    if (bits == 0) return ::removexattr(host.c_str(), kAttrName) == 0 || errno == ENODATA || errno == ENOTSUP;
    auto s = std::to_string(bits);
    return ::setxattr(host.c_str(), kAttrName, s.data(), s.size(), 0) == 0 || errno == ENOTSUP;
}

HostKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return HostKind::File;
    if (S_ISDIR(st.st_mode)) return HostKind::Dir;
    return HostKind::Other;
}

void fill(HostStat& out, const struct stat& st) {
    out.kind = kind_of(st);
    // Only regular files report a size; directories and other kinds report 0.
    out.size = out.kind == HostKind::File ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.unix_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    // Only the owner write bit decides read-only; the group and other bits are ignored here.
    out.attributes = (st.st_mode & S_IWUSR) ? 0 : attr::kReadOnly;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.file = static_cast<std::uint64_t>(st.st_ino);
}

std::int64_t stamp_of(const struct stat& st) {
    // Nanoseconds since the epoch as one number, e.g. 1 s and 500 ns give 1000000500.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

// lstat comes first so that a link is seen as a link; the stamp always comes from the link itself,
// while kind, size and time come from its target.
int stat_at(const std::string& path, HostStat& out, bool attributes) {
    struct stat ls;
    out = HostStat{};
    if (::lstat(path.c_str(), &ls) != 0) return dos_error_from_errno(errno);
    out.stamp = stamp_of(ls);
    if (!S_ISLNK(ls.st_mode)) {
        fill(out, ls);
    } else {
        out.link = true;
        struct stat ts;
        if (::stat(path.c_str(), &ts) == 0) {
            fill(out, ts);
        } else {
            // Dangling: the link's own time, nothing else.
            out.kind = HostKind::Missing;
            out.unix_seconds = static_cast<std::int64_t>(ls.st_mtim.tv_sec);
            out.nanoseconds = static_cast<std::uint32_t>(ls.st_mtim.tv_nsec);
        }
    }
    // A probe (attributes false) skips getxattr; only files and directories get the extended bits.
    if (attributes && (out.kind == HostKind::File || out.kind == HostKind::Dir)) out.attributes |= read_xattr_bits(path);
    return doserr::kNone;
}

class PosixHostFile : public HostFile {
public:
    explicit PosixHostFile(int fd) : fd_(fd) {}
    ~PosixHostFile() override { close(); }
    int fd() const { return fd_; }

    // Loops until n bytes are read or the end of the file is reached, so kNone with got below n
    // means end of file; EINTR is retried.
    int read_at(std::uint64_t offset, void* buf, std::size_t n, std::size_t& got) override {
        got = 0;
        while (got < n) {
            auto r = ::pread(fd_, static_cast<char*>(buf) + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0) {
                if (errno == EINTR) continue;
                return dos_error_from_errno(errno);
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return doserr::kNone;
    }
    // A short write continues from where it stopped until all n bytes are written.
    int write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            auto r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                return dos_error_from_errno(errno);
            }
            done += static_cast<std::size_t>(r);
        }
        return doserr::kNone;
    }
    int size(std::uint64_t& out) override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return dos_error_from_errno(errno);
        out = static_cast<std::uint64_t>(st.st_size);
        return doserr::kNone;
    }
    int truncate(std::uint64_t length) override {
        return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? doserr::kNone : dos_error_from_errno(errno);
    }
    int flush() override {
        // A file system that cannot sync (EINVAL) keeps the data anyway.
        return ::fsync(fd_) == 0 || errno == EINVAL ? doserr::kNone : doserr::kWriteFault;
    }
    int lock(LockMode mode) override {
        // Start 0 and length 0 lock the whole file, including any growth past its end; F_OFD_SETLK
        // does not wait, and any failure is reported as a sharing violation.
        struct flock fl {};
        fl.l_type = mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? doserr::kNone : doserr::kSharingViolation;
    }
    int close() override {
        // Setting fd_ to -1 makes a second close, such as the one from the destructor, a no-op.
        if (fd_ < 0) return doserr::kNone;
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? doserr::kNone : doserr::kWriteFault;
    }

private:
    int fd_;
};

}  // namespace

// Any errno not listed here, and EISDIR, become access denied.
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

int PosixHostFiles::stat(const std::string& path, HostStat& out) const { return stat_at(path, out, true); }

int PosixHostFiles::probe(const std::string& path, HostStat& out) const { return stat_at(path, out, false); }

int PosixHostFiles::list(const std::string& dir, std::vector<std::string>& names) const {
    names.clear();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return dos_error_from_errno(errno);
    while (auto* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // Names keep readdir order; nothing is sorted.
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    return doserr::kNone;
}

int PosixHostFiles::open(const std::string& path, HostOpen mode, std::unique_ptr<HostFile>& out) {
    // O_CLOEXEC keeps these descriptors out of commands started through the shell.
    int flags = O_CLOEXEC;
    switch (mode) {
        case HostOpen::Read: flags |= O_RDONLY; break;
        case HostOpen::ReadWrite: flags |= O_RDWR; break;
        case HostOpen::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case HostOpen::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // The 0666 mode is further reduced by the process umask.
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return dos_error_from_errno(errno);
    out = std::make_unique<PosixHostFile>(fd);
    return doserr::kNone;
}

int PosixHostFiles::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? doserr::kNone : dos_error_from_errno(errno);
}

int PosixHostFiles::remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? doserr::kNone : dos_error_from_errno(errno);
}

int PosixHostFiles::make_dir(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 ? doserr::kNone : dos_error_from_errno(errno);
}

int PosixHostFiles::remove_dir(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 ? doserr::kNone : dos_error_from_errno(errno);
}

int PosixHostFiles::set_attributes(const std::string& path, unsigned bits) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return dos_error_from_errno(errno);
    mode_t mode = st.st_mode & 07777;
    // Making a file read-only clears all three write bits, while clearing read-only adds back only
    // the owner's: 0664 becomes 0444, then 0644.
    mode_t want = (bits & attr::kReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // chmod runs only when the mode actually changes.
    if (want != mode && ::chmod(path.c_str(), want) != 0) return dos_error_from_errno(errno);
    if (!write_xattr_bits(path, bits)) return dos_error_from_errno(errno);
    return doserr::kNone;
}

int PosixHostFiles::set_time(const std::string& path, std::int64_t unix_seconds, std::uint32_t nanoseconds) {
    struct timespec ts[2];
    // The access and modification times are both set to the same value.
    ts[0].tv_sec = ts[1].tv_sec = static_cast<std::time_t>(unix_seconds);
    ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>(nanoseconds);
    return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0 ? doserr::kNone : dos_error_from_errno(errno);
}

int PosixHostFiles::flush_dir(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return dos_error_from_errno(errno);
    // File systems that cannot sync a directory (EINVAL) keep its entries anyway.
    const bool good = ::fsync(dfd) == 0 || errno == EINVAL;
    ::close(dfd);
    return good ? doserr::kNone : doserr::kWriteFault;
}

int PosixHostFiles::free_space(const std::string& path, std::uint64_t& out) const {
    struct statvfs v;
    if (::statvfs(path.c_str(), &v) != 0) return dos_error_from_errno(errno);
    // Blocks free to unprivileged users times the fragment size, e.g. 1000 blocks of 4096 bytes
    // give 4096000.
    out = static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
    return doserr::kNone;
}

int PosixHostFiles::real_path(const std::string& path, std::string& out) const {
    char real[PATH_MAX];
    // realpath resolves links and ".." and fails when the path does not exist.
    if (!::realpath(path.c_str(), real)) return dos_error_from_errno(errno);
    out = real;
    return doserr::kNone;
}

int PosixHostFiles::working_dir(std::string& out) const {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return dos_error_from_errno(errno);
    out = cwd;
    return doserr::kNone;
}

int PosixHostFiles::copy_data(HostFile& from, HostFile& to, std::uint64_t& copied,
                              const std::function<void(std::uint64_t)>& progress) {
    auto* in = dynamic_cast<PosixHostFile*>(&from);
    auto* out = dynamic_cast<PosixHostFile*>(&to);
    // Any other HostFile kind is left for the caller to copy.
    if (!in || !out) return kNoFastCopy;
    // Where the host file system shares blocks between files (a reflink clone), the copy costs
    // no time and no space; elsewhere the kernel copies the bytes (copy_file_range, without the
    // round trip through this process).
#ifdef FICLONE
    if (::ioctl(out->fd(), FICLONE, in->fd()) == 0) {
        // A clone takes the whole file whatever `copied` held; the total is the source size, and
        // progress is not called.
        std::uint64_t n = 0;
        if (int e = from.size(n)) return e;
        copied = n;
        return doserr::kNone;
    }
#endif
#ifdef __linux__
    // Each round copies up to 8 MiB, starting both offsets at `copied`, so a nonzero starting
    // value resumes there; a return of 0 means the end of the source.
    static constexpr std::size_t kKernelChunk = 8 << 20;
    for (;;) {
        loff_t in_off = static_cast<loff_t>(copied), out_off = static_cast<loff_t>(copied);
        auto n = ::copy_file_range(in->fd(), &in_off, out->fd(), &out_off, kKernelChunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Not between these files (another file system, an old kernel): the caller copies the
            // rest from where the kernel stopped.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
                return kNoFastCopy;
            return dos_error_from_errno(errno);
        }
        if (n == 0) return doserr::kNone;
        copied += static_cast<std::uint64_t>(n);
        // The callback gets the running total, not the size of this chunk.
        if (progress) progress(copied);
    }
#else
    (void)progress;
    return kNoFastCopy;
#endif
}

std::shared_ptr<HostFiles> system_host_files() {
    // A function-local static: one instance is made on the first call and shared by every later
    // caller.
    static auto host = std::make_shared<PosixHostFiles>();
    return host;
}

}  // namespace qaro
