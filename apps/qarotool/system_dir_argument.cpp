/*
 * Resolves a SYSDIR argument to a full DOS path without a trailing backslash, installing the run's
 * drives as fs(), then checks that it names a system directory.
 */
#include "system_dir_argument.h"

#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "tools/snapshot.h"

namespace qaro::tool {

namespace {

bool is_dos_path(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

}  // namespace

std::optional<SystemDir> resolve_system_dir(const std::string& arg, CatalogRule rule, std::string* error) {
    auto drives = HostFileSystem::from_host(host());
    std::string dos = arg;
    // An argument that begins with a drive letter and a colon is already DOS; any other argument
    // is mapped through the drives.
    if (!is_dos_path(arg)) {
        auto d = drives->dos_path_of(arg);
        if (!d) {
            *error = arg + ": not inside any of the run's drives (the command's --help says how they are mapped)";
            return std::nullopt;
        }
        dos = *d;
    }
    // The drives become fs() before the checks, so full_path and is_dir see them, and they stay
    // installed even when a check fails.
    set_fs(std::move(drives));
    dos = strip_backslash(fs().full_path(dos));
    if (!fs().is_dir(dos)) {
        *error = arg + ": no such directory";
        return std::nullopt;
    }
    const bool catalog = fs().is_file(join_path(dos, "place.dbn"));
    if (!catalog && !(rule == CatalogRule::OrCopy && fs().exists(snapshot::directory(add_backslash(dos))))) {
        *error = arg + ": not a system directory (it holds no place.dbn)";
        return std::nullopt;
    }
    return SystemDir{dos, arg};
}

}  // namespace qaro::tool
