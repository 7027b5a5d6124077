// A second program for the lock tests: holds a table locked until told to let go, exclusively,
// or shared as the suite running on another workstation holds its tables.
//   qaro_hold_lock DRIVE_C_DIR DOS_PATH READY_FILE RELEASE_FILE [shared]
// Writes READY_FILE once the lock is held, then waits (at most 30 s) for RELEASE_FILE to appear.
// Exit code 0 when it held the lock, 1 when it could not take it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dos/host_file_system.h"

int main(int argc, char** argv) {
    const bool shared = argc == 6 && std::string(argv[5]) == "shared";
    if (argc != 5 && !shared) {
        std::fprintf(stderr, "usage: qaro_hold_lock DRIVE_C_DIR DOS_PATH READY_FILE RELEASE_FILE [shared]\n");
        return 2;
    }
    auto fs = qaro::HostFileSystem::mapped({{'C', argv[1]}}, argv[1]);
    auto f = fs->open(argv[2], qaro::OpenMode::ReadWrite);
    if (!f || !f->lock(shared ? qaro::LockMode::Shared : qaro::LockMode::Exclusive)) return 1;
    std::ofstream(argv[3]) << "locked";
    for (int i = 0; i < 600 && !std::filesystem::exists(argv[4]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
