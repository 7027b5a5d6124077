// The POSIX host's files (HostFiles over open/pread/pwrite/rename...).
//
// Attributes: read-only is the owner's write permission bit (cleared = read-only); hidden, system
// and archive live in the extended attribute "user.qaro.dosattr" (one decimal number), ignored on
// file systems without extended attributes. Locks are open-file-description locks (fcntl
// F_OFD_SETLK), so they conflict between processes and between two opens in one process, as DOS
// share modes do. Data is copied by a reflink clone where the file system shares blocks, else by
// copy_file_range.
#pragma once

#include "host/host_files.h"

namespace qaro {

class PosixHostFiles : public HostFiles {
public:
    char separator() const override { return '/'; }
    bool case_insensitive() const override { return false; }
    int stat(const std::string& path, HostStat& out) const override;
    int probe(const std::string& path, HostStat& out) const override;
    int list(const std::string& dir, std::vector<std::string>& names) const override;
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
    int copy_data(HostFile& from, HostFile& to, std::uint64_t& copied,
                  const std::function<void(std::uint64_t)>& progress) override;
};

// Maps a host errno to a DOS error number.
int dos_error_from_errno(int e);

}  // namespace qaro
