// The emulated DOS file system over a host's files: every DOS rule once, whatever the host.
//
// Drives are host directories (DriveTable). Where the host's names are case-sensitive, each
// component of a path is looked up without regard to ASCII letter case (the exact spelling is
// tried first, then the directory is listed). Read-only is enforced here, so that it holds for a
// POSIX root too. A copy goes through a temporary file beside its target, which takes the
// source's time and its hidden and system bits, and is renamed over the target. Links are never
// followed by a listing, a removal or a rename; a listing reports them as links.
#pragma once

#include <memory>

#include "dos/host_file_system.h"
#include "host/host_files.h"

namespace qaro {

class DosFileSystem : public HostFileSystem {
public:
    // drives: letter -> host directory (each taken by its real path when it exists); host_cwd:
    // where the process stands.
    DosFileSystem(std::shared_ptr<HostFiles> host, DriveMap drives, const std::string& host_cwd);

    HostFiles& host_files() const { return *host_; }

    std::optional<std::string> dos_path_of(std::string_view host) const override;

    bool drive_available(char letter) const override;
    bool set_current_drive(char letter) override;
    bool change_dir(std::string_view path) override;

    bool exists(std::string_view path) const override;
    bool is_dir(std::string_view path) const override;
    bool is_file(std::string_view path) const override;
    std::optional<DirEntry> stat(std::string_view path) const override;
    std::vector<DirEntry> list(std::string_view pattern, unsigned include = 0) const override;

    bool set_attributes(std::string_view path, unsigned bits) override;
    bool set_file_time(std::string_view path, const FileTime& t) override;
    bool remove_file(std::string_view path) override;
    bool make_dir(std::string_view path) override;
    bool remove_dir(std::string_view path) override;
    bool rename(std::string_view from, std::string_view to) override;
    bool replace(std::string_view source, std::string_view target) override;
    bool flush_dir(std::string_view path) override;
    bool copy_file(std::string_view from, std::string_view to, bool overwrite) override;
    bool copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                 const std::function<void(std::uint64_t)>& progress) override;
    std::optional<std::uint64_t> free_space(std::string_view path) const override;

    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override;
    std::unique_ptr<File> create(std::string_view path) override;

    std::optional<std::string> host_path(std::string_view path) const override;

private:
    // The host path of a DOS path, or nothing (err_ set) when it is refused.
    std::optional<std::string> to_host(std::string_view path) const;
    std::string host_of(const ResolvedPath& r) const;
    // The same with every component spelled as on disk, also where the host finds names without
    // regard to case (host_path, the current directory).
    std::string spelled_host_of(const ResolvedPath& r) const;
    // The on-disk spelling of `name` in host directory `dir`.
    std::optional<std::string> find_name(const std::string& dir, const std::string& name) const;
    // What the host says of `host` without attributes; nothing when the name is missing.
    std::optional<HostStat> probe(const std::string& host) const;
    // The host directory holding `host`; nothing at a host root.
    std::optional<std::string> host_parent(const std::string& host) const;
    bool same_host_name(const std::string& a, const std::string& b) const;

    std::shared_ptr<HostFiles> host_;
};

}  // namespace qaro
