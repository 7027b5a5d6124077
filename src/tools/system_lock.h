// One update of a system at a time. Every run that changes an installed system (the installer,
// qarotool migrate, qarotool restore) first takes the lock of its system directory: an exclusive
// lock on the hidden file _VOR_LCK there, held open until the run ends. The lock belongs to the
// open file, so the system releases it when the process dies, however it dies: a killed run never
// leaves a lock behind. The file itself stays between runs (removing it could let two runs lock
// two different files of that name).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace qaro {

class SystemLock {
public:
    enum class Result {
        Held,     // this run holds the lock
        Busy,     // another run holds it
        Link,     // the lock file is a link, which is never followed
        Failed,   // the lock file cannot be made or opened (error())
    };

    // Takes the lock of the system directory `sysdir` (with or without its backslash).
    Result take(std::string_view sysdir);
    void release() { file_.reset(); }
    bool held() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::unique_ptr<File> file_;
    std::string path_;
    int error_ = 0;
};

}  // namespace qaro
