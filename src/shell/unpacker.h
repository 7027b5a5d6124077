// The archive unpacker that the package batches call as "winrar" (or winrar.exe, with or
// without a path):
//
//   winrar x|e [switches] ARCHIVE [MASK...] [DESTDIR\]
//
//   x       extract with the member paths      e   extract into DESTDIR without paths
//   -y      assume yes: overwrite existing     -o+ overwrite existing files
//   -o-     skip existing files                -ibck, -inul, -id[cdpq]: quiet (output discarded anyway)
//   -c-, -r, -r-                               accepted, no effect
//
// ARCHIVE may hold wildcards; without an extension and not found, ".rar" is tried. The format
// is found from the content (ZIP, 7z, RAR, tar...), never from the name. DESTDIR (an argument
// ending in a backslash) is created when missing; default is the current directory. Without
// -o+, -o- or -y an existing file is not overwritten and counts as a failure (nobody can answer
// the question in a batch).
//
// Before a member is written its declared length is compared with the free space of the target
// drive; a member that does not fit is not written at all. A member is written to a temporary
// file and renamed into place only when complete, so a failure leaves no partial file.
//
// Exit codes: 0 all well; 1 files not overwritten; 2 damaged archive, refused member path or
// unsupported member kind; 3 damaged member data or encrypted member; 5 write error or a member
// larger than the free space; 6 archive missing or not an archive; 7 bad command line; 9 a file
// or directory could not be created (read-only file in the way); 10 no member to extract. The
// first failure decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/confinement.h"
#include "shell/shell_output.h"

namespace qaro::shell {

// The first failure of an unpacker run whose exit code is 2 or more (a failed unpacking, as
// opposed to files left alone). Texts are English, for the caller's own message.
struct UnpackerFailure {
    int code = 0;
    std::string archive;   // full DOS path of the archive (as named when it cannot be found)
    std::string file;      // the target file or member concerned, when there is one
    std::string detail;    // what went wrong
    // A member larger than the free space of its drive: its length and the space free.
    bool no_space = false;
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
};

// `args` are the arguments after the program name. `failure`, when given, receives the first
// failure with an exit code of 2 or more (left untouched when there is none). A member that
// would land in a tree `confinement` protects is refused (exit code 2).
int run_unpacker(const std::vector<std::string>& args, ShellOutput& out, UnpackerFailure* failure = nullptr,
                 const Confinement* confinement = nullptr);

// The paths an unpacker command line reads and writes: its archive and its destination
// directory (the current directory when none is given). Empty for a command line that
// run_unpacker refuses anyway.
std::vector<std::string> unpacker_paths(const std::vector<std::string>& args);

}  // namespace qaro::shell
