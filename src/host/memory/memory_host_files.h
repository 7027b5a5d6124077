// A host whose files live in memory: a POSIX-like tree ('/' paths, names case-sensitive, so the
// DOS layer looks names up as it does on POSIX) for tests that need no real disk. Opens share a
// file's data as POSIX opens do (a removed file stays readable by whoever holds it open), locks
// conflict between two opens as on a real host, links can be made and point anywhere (also at
// nothing), and the free space can be set to run a disk full. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/host_files.h"

namespace qaro {

class MemoryHostFiles : public HostFiles {
public:
    MemoryHostFiles();   // an empty root "/", standing in it, no limit on space
    ~MemoryHostFiles() override;

    // A symbolic link at `path` whose target (absolute, or relative to the link's directory)
    // need not exist.
    int make_link(const std::string& path, const std::string& target);
    // Bytes that may still be written before writes fail with doserr::kDiskFull; nothing: no limit.
    void set_free_space(std::optional<std::uint64_t> bytes);
    // Where the process stands (working_dir); it need not exist.
    void set_working_dir(std::string dir);

    char separator() const override { return '/'; }
    bool case_insensitive() const override { return false; }
    int stat(const std::string& path, HostStat& out) const override;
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

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace qaro
