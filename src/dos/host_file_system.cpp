#include "dos/host_file_system.h"

namespace qaro {

std::string HostFileSystem::full_path(std::string_view path) const {
    // Text only: no name checks, so that a message can still show what was asked for.
    int e = 0;
    auto r = table_.resolve(path, e, false);
    return r ? DriveTable::dos_text(*r) : std::string(path);
}

}  // namespace qaro
