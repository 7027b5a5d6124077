// The host's file system seen as DOS drives: the part every implementation shares (the drive
// table, current directories, error number) and the factories each host defines (host/posix
// builds a DosFileSystem over its primitives, host/win32 its own). Code outside the host layer asks for a file system only here,
// so that it cannot tell which host it runs on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_path.h"
#include "host/host.h"
#include "dos/file_system.h"

namespace qaro {

class HostFileSystem : public FileSystem {
public:
    // Drives mapped to host directories (tests, sandboxes), standing in `host_cwd`.
    static std::unique_ptr<HostFileSystem> mapped(DriveMap drives, const std::string& host_cwd);
    // The run's file system: the drives over `host`'s files. POSIX: QARO_DRIVES of the host's
    // variables, C: = the host root when unset. Windows: the machine's own drive letters. Either
    // way standing in the host's working directory.
    static std::unique_ptr<HostFileSystem> from_host(Host& host);
    // Host paths work as they are (qarotool): POSIX C: = "/", Windows the real drives.
    static std::unique_ptr<HostFileSystem> host_view();

    // The DOS path of a host path inside a mapped drive (the deepest drive that holds it), e.g.
    // "/srv/qaro/c/QARO" -> "C:\QARO"; nullopt when no drive holds it. Relative host paths are
    // taken from the host working directory.
    virtual std::optional<std::string> dos_path_of(std::string_view host) const = 0;

    std::string full_path(std::string_view path) const override;
    char current_drive() const override { return table_.current_drive(); }
    std::string current_dir(char letter = 0) const override { return table_.current_dir(letter); }
    int last_error() const override { return err_; }
    void set_last_error(int e) override { err_ = e; }

protected:
    HostFileSystem(DriveMap drives, char separator, bool host_nocase) : table_(std::move(drives), separator, host_nocase) {}

    // Resolves with the name and length checks; sets err_ on failure.
    std::optional<ResolvedPath> resolve(std::string_view path, bool pattern = false) const {
        int e = 0;
        auto r = table_.resolve(path, e, true, pattern);
        if (!r) err_ = e;
        return r;
    }
    bool fail(int dos_error) const {
        err_ = dos_error;
        return false;
    }
    bool ok() const {
        err_ = 0;
        return true;
    }

    DriveTable table_;
    mutable int err_ = 0;
};

}  // namespace qaro
