// The SYSDIR argument of qarotool migrate and qarotool restore: a DOS path (C:\QARO) or a host path
// inside one of the run's drives. Resolving it installs the host file system those drives make, so
// the command sees the system as an update run would.
#pragma once

#include <optional>
#include <string>

namespace qaro::tool {

struct SystemDir {
    std::string dos;     // full DOS path, without the trailing backslash
    std::string given;   // the argument as typed, for messages
};

enum class CatalogRule {
    Required,          // the directory must hold place.dbn
    OrCopy,            // place.dbn, or a copy taken before an update (an update may have removed it)
};

// The system directory named by `arg`, or nullopt with `*error` saying why ("ARG: no such directory").
std::optional<SystemDir> resolve_system_dir(const std::string& arg, CatalogRule rule, std::string* error);

}  // namespace qaro::tool
