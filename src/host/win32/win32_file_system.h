// Host implementation of the DOS file system on Windows (Win32 API, wide-character calls).
//
// Drive letters are the machine's own: every letter maps to its root ("D" -> "D:\"), and
// GetDriveType, asked at each use, tells which of them hold a drive (a drive defined while the
// program runs counts; the start-up list of GetLogicalDrives would miss it). Tests may map letters
// to directories instead, as on POSIX. The path rules (current directory per drive,
// "X:REL", "..", the names refused, the 259-character limit) are those of dos/dos_path,
// shared with POSIX; the look-up without regard to case is the system's own. Narrow strings are
// UTF-8; a name that is not is refused. Host paths longer than MAX_PATH (a deep sandbox) are
// passed with the "\\?\" prefix.
//
// Attributes are the system's own R, H, S, A bits. A read-only file is refused for deletion and
// overwriting by this layer too, so that the refusal reads the same on both hosts. A rewrite is
// flushed (FlushFileBuffers) and moved over its target with MoveFileEx(REPLACE_EXISTING |
// WRITE_THROUGH). Table locks are LockFileEx locks on one byte far past any table's end, so that
// they conflict between processes and between two opens in one process as share modes do,
// without barring reads and writes of the data the way a lock on the data itself would.
#pragma once

#include <map>
#include <string>

#include "dos/host_file_system.h"

namespace qaro {

class Win32FileSystem : public HostFileSystem {
public:
    // drives: letter -> host directory ("D:\\qaro\\c"); host_cwd: where the process stands.
    Win32FileSystem(DriveMap drives, const std::string& host_cwd);
    // The machine's drive letters, standing in the working directory.
    static std::unique_ptr<Win32FileSystem> from_environment();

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
    std::optional<std::string> to_host(std::string_view path) const;
    // The host path in the wide form the Win32 calls take; nullopt (err_ set) when refused.
    std::optional<std::wstring> to_wide(std::string_view path) const;
};

}  // namespace qaro
