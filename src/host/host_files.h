// The host's own files, as few calls as the emulated DOS world needs: the DOS rules (drives,
// letter case, masks, read-only refusals, copy through a temporary file, ...) are written once
// above this interface (dos/dos_file_system), each host only says what its files are.
//
// Paths are HOST paths ("/srv/qaro/c/FIRMA", "D:\qaro\c\FIRMA"), absolute, spelled as on disk
// where the host's names are case-sensitive. Nothing here follows a symbolic link or junction
// unless it says so. Every call returns a DOS error number (doserr::kNone on success): each host
// maps its own codes (ENOENT -> kFileNotFound, ENOTDIR -> kPathNotFound, ENOSPC -> kDiskFull...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/file_system.h"

namespace qaro {

enum class HostKind {
    Missing,   // only for a link: what it points to does not exist
    File,      // a regular file
    Dir,
    Other,     // a device, a pipe, a socket...
};

// What stat tells of one name.
struct HostStat {
    // The entry itself; for a link, what it points to (Missing when nothing).
    HostKind kind = HostKind::Missing;
    // A symbolic link or a junction (on Windows a name-surrogate reparse point).
    bool link = false;
    // For a link the fields below describe what it points to where the host can tell that and it
    // exists (POSIX), otherwise the link itself (Windows, a dangling link). Size is 0 for a
    // directory.
    std::uint64_t size = 0;
    // Last write time in seconds since 1970-01-01 UTC, and the nanoseconds within that second.
    std::int64_t unix_seconds = 0;
    std::uint32_t nanoseconds = 0;
    // The same time at the host's full precision (POSIX nanoseconds, Windows 100 ns units), of the
    // name itself even for a link: equal stamps and sizes mean the file was not written in between.
    std::int64_t stamp = 0;
    // attr::kReadOnly, kHidden, kSystem, kArchive as the host keeps them (POSIX: read-only is a
    // cleared owner write bit, the others an extended attribute; Windows: the file's own bits).
    unsigned attributes = 0;
    // Identifies the file on the machine: equal (device, file) means one file under two names.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

enum class HostOpen {
    Read,             // an existing file, read only
    ReadWrite,        // an existing file
    CreateTruncate,   // made when missing, emptied when present
    CreateNew,        // made; doserr::kFileExists when the name is taken
};

// An open host file. Offsets are explicit: the position of a DOS file lives above.
class HostFile {
public:
    virtual ~HostFile() = default;
    // Up to `n` bytes at `offset` into `buf`; `got` < n only at the end of the file.
    virtual int read_at(std::uint64_t offset, void* buf, std::size_t n, std::size_t& got) = 0;
    // All `n` bytes at `offset` (a short write is an error, kDiskFull when the disk is).
    virtual int write_at(std::uint64_t offset, const void* buf, std::size_t n) = 0;
    virtual int size(std::uint64_t& out) = 0;
    virtual int truncate(std::uint64_t length) = 0;
    // The file's data on stable storage (fsync, FlushFileBuffers).
    virtual int flush() = 0;
    // Non-blocking whole-file lock held until close; doserr::kSharingViolation when another open
    // of the file (in this process or another) holds a conflicting one.
    virtual int lock(LockMode mode) = 0;
    // Closing twice is harmless; the destructor closes too.
    virtual int close() = 0;
};

class HostFiles {
public:
    // Returned by copy_data when the host has no fast way between these two files.
    static constexpr int kNoFastCopy = -1;

    virtual ~HostFiles() = default;

    // '/' or '\\'.
    virtual char separator() const = 0;
    // True when the host itself finds a name without regard to letter case (Windows); else the
    // DOS layer looks names up through list.
    virtual bool case_insensitive() const = 0;

    // The name itself, never following a link (lstat; on Windows the reparse point's own data).
    virtual int stat(const std::string& path, HostStat& out) const = 0;
    // The same, but `attributes` may lack the bits the host keeps apart from the rest (POSIX:
    // hidden, system, archive); read-only is always there. The many look-ups that only ask
    // whether a name is there, what it is and whether it may be written cost one call.
    virtual int probe(const std::string& path, HostStat& out) const { return stat(path, out); }
    // The names in a directory, without "." and "..", in no particular order.
    virtual int list(const std::string& dir, std::vector<std::string>& names) const = 0;
    // `name` in directory `dir` spelled as on disk, found without regard to ASCII letter case;
    // doserr::kFileNotFound when no entry has that name. A host that finds names without regard
    // to case itself answers in one call.
    virtual int disk_name(const std::string& dir, const std::string& name, std::string& out) const {
        std::vector<std::string> names;
        if (int e = list(dir, names)) return e;
        for (auto& n : names) {
            if (equal_nocase(n, name)) {
                out = std::move(n);
                return doserr::kNone;
            }
        }
        return doserr::kFileNotFound;
    }
    // The names with what stat tells of each (a host whose listing brings that along answers in
    // one pass). A name gone between the two is left out.
    virtual int list_stat(const std::string& dir, std::vector<std::pair<std::string, HostStat>>& out) const {
        std::vector<std::string> names;
        out.clear();
        if (int e = list(dir, names)) return e;
        out.reserve(names.size());
        const char sep = separator();
        const std::string prefix = !dir.empty() && dir.back() == sep ? dir : dir + sep;
        for (auto& name : names) {
            HostStat st;
            if (stat(prefix + name, st) == doserr::kNone) out.emplace_back(std::move(name), st);
        }
        return doserr::kNone;
    }

    // Follows a link to the file it names. Opening a directory to write fails
    // (doserr::kAccessDenied); to read, a host may allow it (POSIX does, and checking would cost
    // every open a call), so the caller asks stat first. Read-only attributes are the DOS layer's
    // to enforce (a POSIX root ignores them).
    virtual int open(const std::string& path, HostOpen mode, std::unique_ptr<HostFile>& out) = 0;

    // Renames `from` to `to`, replacing a file `to` atomically (rename, MoveFileEx
    // REPLACE_EXISTING | WRITE_THROUGH). A name that differs only in letter case is a rename too.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // A file, or a link itself.
    virtual int remove_file(const std::string& path) = 0;
    virtual int make_dir(const std::string& path) = 0;
    // An empty directory; doserr::kDirNotEmpty otherwise.
    virtual int remove_dir(const std::string& path) = 0;
    // attr::kReadOnly, kHidden, kSystem, kArchive as in HostStat::attributes; other bits ignored.
    virtual int set_attributes(const std::string& path, unsigned bits) = 0;
    // The last write (and access) time, following a link.
    virtual int set_time(const std::string& path, std::int64_t unix_seconds, std::uint32_t nanoseconds) = 0;
    // The names in a directory on stable storage (what was created, renamed or removed in it).
    virtual int flush_dir(const std::string& dir) = 0;
    // Bytes free for an unprivileged writer on the volume of an existing `path`.
    virtual int free_space(const std::string& path, std::uint64_t& out) const = 0;
    // The absolute path with every link and "." / ".." resolved (realpath).
    virtual int real_path(const std::string& path, std::string& out) const = 0;
    // Where the process stands.
    virtual int working_dir(std::string& out) const = 0;

    // Copies `from` (from its start) to the empty `to` the host's fast way (a block-sharing clone,
    // copy_file_range), adding the bytes done to `copied` and telling `progress` the total (may
    // be empty). kNone when all is copied; kNoFastCopy when the host cannot here, the caller then
    // copies from offset `copied` on by read_at/write_at; another DOS error when the copy failed.
    virtual int copy_data(HostFile& from, HostFile& to, std::uint64_t& copied,
                          const std::function<void(std::uint64_t copied)>& progress) {
        (void)from, (void)to, (void)copied, (void)progress;
        return kNoFastCopy;
    }
};

// The host's own files: POSIX calls or Win32 calls, defined by each host.
std::shared_ptr<HostFiles> system_host_files();

}  // namespace qaro
