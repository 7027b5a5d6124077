// The host primitives on Windows: wide-character Win32 calls on host paths ("D:\qaro\c\FIRMA").
//
// Narrow paths are UTF-8 (a name that is not is refused with doserr::kInvalidName); a path too
// long for the plain calls (a deep sandbox) is passed with the "\\?\" prefix. The system finds
// names without regard to letter case, so the DOS layer asks it directly.
//
// Files are opened sharing reading, writing and deletion with every other open, as POSIX files
// are: the table locks, not share modes, keep two programs apart. A lock is a LockFileEx lock on
// one byte far past any table's end, so that it conflicts between processes and between two
// opens in one process without barring reads and writes of the data (Windows locks are
// mandatory). Symbolic links and junctions (name-surrogate reparse points) are reported as
// links and never followed except where the call says so. Attributes are the file's own R, H,
// S, A bits. A rename is MoveFileEx(REPLACE_EXISTING | WRITE_THROUGH): it returns only when the
// new name is on disk, so a directory needs no flush of its own.
#pragma once

#include "host/host_files.h"

namespace qaro {

class Win32HostFiles : public HostFiles {
public:
    Win32HostFiles();

    char separator() const override { return '\\'; }
    bool case_insensitive() const override { return true; }

    int stat(const std::string& path, HostStat& out) const override;
    int list(const std::string& dir, std::vector<std::string>& names) const override;
    int list_stat(const std::string& dir, std::vector<std::pair<std::string, HostStat>>& out) const override;
    int disk_name(const std::string& dir, const std::string& name, std::string& out) const override;
    int open(const std::string& path, HostOpen mode, std::unique_ptr<HostFile>& out) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove_file(const std::string& path) override;
    int make_dir(const std::string& path) override;
    int remove_dir(const std::string& path) override;
    int set_attributes(const std::string& path, unsigned bits) override;
    int set_time(const std::string& path, std::int64_t unix_seconds, std::uint32_t nanoseconds) override;
    int flush_dir(const std::string& dir) override;
    int free_space(const std::string& path, std::uint64_t& out) const override;
    int real_path(const std::string& path, std::string& out) const override;
    int working_dir(std::string& out) const override;
    // CopyFileEx, which lets the system copy its own fast way (on the server for a network
    // share, by block cloning where the volume can) and reports its progress.
    int copy_data(HostFile& from, HostFile& to, std::uint64_t& copied,
                  const std::function<void(std::uint64_t copied)>& progress) override;
};

}  // namespace qaro
