// Host implementation of the emulated DOS file system on a POSIX system.
//
// Drives are host directories: QARO_DRIVES="C=/srv/qaro/c;D=/media/cdrom;A=/mnt/floppy"
// (unset: "C=/"). The current drive and its directory come from the host working directory.
// The path rules (drive table, "X:REL", "..", names refused) are those of dos/dos_path;
// this file only looks names up without regard to case, as the host does not.
// Attributes: read-only is the owner's write permission bit (cleared = read-only), checked by
// this layer itself so that it holds for root too; hidden, system and archive live in the
// extended attribute "user.qaro.dosattr" (one decimal number), ignored on file systems without
// extended attributes. Table locks are open-file-description locks (fcntl F_OFD_SETLK), so they
// conflict between processes and between two opens in one process, as DOS share modes do.
#pragma once

#include <map>
#include <string>

#include "dos/host_file_system.h"

namespace qaro {

class PosixFileSystem : public HostFileSystem {
public:
    // drives: letter -> host directory. host_cwd: where the process stands.
    PosixFileSystem(std::map<char, std::string> drives, const std::string& host_cwd);
    // From QARO_DRIVES and the working directory. Malformed entries are skipped.
    static std::unique_ptr<PosixFileSystem> from_environment(const Environment& env);
    // Drive C: = the host root, standing in the host working directory (host paths work as they are).
    static std::unique_ptr<PosixFileSystem> host_view();
    static std::map<char, std::string> parse_drive_map(std::string_view spec) { return qaro::parse_drive_map(spec); }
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
};

// Maps a host errno to a DOS error number.
int dos_error_from_errno(int e);

}  // namespace qaro
