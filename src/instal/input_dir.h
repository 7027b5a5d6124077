// Entry of the system directory in an interactive run.
#pragma once

#include <string>

namespace qaro {

// How the directory entry ended.
enum class DirectoryEntry {
    Chosen,        // a directory was accepted
    GaveUp,        // the user gave up the installation
    NotBackedUp,   // over an installed system, the user said it was not backed up
};

// Both by reference. True: `dokad` is the accepted directory (upper case, ending with a
// backslash, existing); `rob` names the scratch directory made before an update. False: the
// user gave up, or answered that the installed system was not backed up (`ended`, when given,
// says which); `dokad` holds the field's text. `refused` (when given) receives the host's reason
// why the last directory the user asked to create could not be made.
bool INPUTDIR(std::string& dokad, std::string& rob, DirectoryEntry* ended = nullptr, std::string* refused = nullptr);

// The scratch directory name: seconds since midnight with two decimals, no blanks ("45296.00").
std::string scratch_dir_name();

}  // namespace qaro
