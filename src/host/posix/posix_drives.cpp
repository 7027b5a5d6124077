// The drives of a run on a POSIX host: host directories named by QARO_DRIVES
// ("C=/srv/qaro/c;D=/media/cdrom;A=/mnt/floppy"; unset: "C=/"), over the host's own files.
#include "dos/dos_file_system.h"
#include "host/posix/posix_host_files.h"

namespace qaro {

namespace {
std::string host_cwd() {
    std::string cwd;
    return system_host_files()->working_dir(cwd) == doserr::kNone ? cwd : "/";
}
}  // namespace

std::unique_ptr<HostFileSystem> HostFileSystem::mapped(DriveMap drives, const std::string& host_cwd) {
    return std::make_unique<DosFileSystem>(system_host_files(), std::move(drives), host_cwd);
}

std::unique_ptr<HostFileSystem> HostFileSystem::from_host(Host& host) {
    auto files = host.files();
    std::string cwd;
    if (files->working_dir(cwd) != doserr::kNone) cwd = "/";
    std::string spec = host.variables().get("QARO_DRIVES").value_or("");
    if (spec.empty()) spec = "C=/";
    return std::make_unique<DosFileSystem>(std::move(files), parse_drive_map(spec), cwd);
}

std::unique_ptr<HostFileSystem> HostFileSystem::host_view() { return mapped(DriveMap{{'C', "/"}}, host_cwd()); }

}  // namespace qaro
