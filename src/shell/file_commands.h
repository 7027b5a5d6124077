// The interpreter's file commands: cd/chdir, md/mkdir, rd/rmdir, del/erase, copy, ren/rename,
// attrib, type. Each takes its arguments (quotes removed), writes its messages to `out` and
// returns the errorlevel it leaves: 0 when everything it was asked to do was done, else 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_output.h"

namespace qaro::shell {

using FileCommand = int (*)(const std::vector<std::string>& args, ShellOutput& out);

// The command for a command word (any letter case), or nullptr.
FileCommand find_file_command(std::string_view word);

// The paths a file command with these arguments would read or write (names, wildcards and
// implied ones such as the current directory of a one-argument copy), for the confinement of
// a package's batch. cd/chdir touch no file and give none.
std::vector<std::string> file_command_paths(std::string_view word, const std::vector<std::string>& args);

}  // namespace qaro::shell
