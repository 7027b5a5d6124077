// One update of a system at a time. Every run that changes an installed system (the installer,
// qarotool migrate, qarotool restore) first takes the lock of its system directory: an exclusive
// lock on the hidden file _VOR_LCK there, held open until the run ends. The lock belongs to the
// open file, so the system releases it when the process dies, however it dies: a killed run never
// leaves a lock behind (at most the unlocked file, which the next run takes over).
//
// The holder removes the file when it lets go. A run that opened the file just before that locks
// a file no longer in the directory; it finds out by reading back through the name the mark it
// wrote into its file, and counts as refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace qaro {

class SystemLock {
public:
    enum class Result {
        Held,     // this run holds the lock
        Busy,     // another run holds it
        Link,     // the lock file is a link, which is never followed
        Failed,   // the lock file cannot be made or opened (error())
    };

    SystemLock() = default;
    SystemLock(const SystemLock&) = delete;
    SystemLock& operator=(const SystemLock&) = delete;
    ~SystemLock() { release(); }

    // Takes the lock of the system directory `sysdir` (with or without its backslash).
    Result take(std::string_view sysdir);
    // Removes the lock file and lets go of the lock.
    void release();
    bool held() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    int error() const { return error_; }
    // Why the lock was not taken, in English for the run's last line.
    std::string refusal(Result r) const;

private:
    std::unique_ptr<File> file_;
    std::string path_;
    int error_ = 0;
};

}  // namespace qaro
