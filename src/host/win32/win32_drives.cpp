// The drives of a run on Windows: the machine's own letters, every one mapped to its root
// ("D" -> "D:\"), over the host's own files. A letter that holds no drive now is refused when it
// is used (drives come and go: a CD, a mapped network share, a drive defined after the start).
#include "dos/dos_file_system.h"
#include "host/win32/win32_host_files.h"

namespace qaro {

namespace {

std::string host_cwd(HostFiles& host) {
    std::string cwd;
    return host.working_dir(cwd) == doserr::kNone ? cwd : "C:\\";
}

std::unique_ptr<HostFileSystem> machine_drives(std::shared_ptr<HostFiles> host) {
    DriveMap drives;
    for (char l = 'A'; l <= 'Z'; ++l) drives[l] = std::string(1, l) + ":\\";
    const std::string cwd = host_cwd(*host);
    return std::make_unique<DosFileSystem>(std::move(host), std::move(drives), cwd);
}

}  // namespace

std::unique_ptr<HostFileSystem> HostFileSystem::mapped(DriveMap drives, const std::string& host_cwd) {
    return std::make_unique<DosFileSystem>(system_host_files(), std::move(drives), host_cwd);
}

std::unique_ptr<HostFileSystem> HostFileSystem::from_host(Host& host) { return machine_drives(host.files()); }

// The real drives are already the host's paths.
std::unique_ptr<HostFileSystem> HostFileSystem::host_view() { return machine_drives(system_host_files()); }

}  // namespace qaro
