// A disk that runs full, for the tests of what a full disk must never do: from the armed
// operation on every write, creation, copy or rename fails with "disk full", while deletions still
// work, as on a real full disk. The free space can also be reported smaller than it is.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/fault_injection_file_system.h"
#include "dos/host_file_system.h"
#include "support/sandbox.h"

namespace qaro::test {

class FullDisk : public FaultInjectionFileSystem {
public:
    using FaultInjectionFileSystem::FaultInjectionFileSystem;
    bool remove_file(std::string_view path) override { return base().remove_file(path); }
    bool remove_dir(std::string_view path) override { return base().remove_dir(path); }

    // The `n`-th changing operation from now on and every later one fail.
    void fill_after(std::uint64_t n) { arm(operations() + n, Fault::Fail, doserr::kDiskFull); }
};

// Puts a FullDisk over the drives `letters` of `box`, standing in `cwd_rel` of the first drive
// (as the sandbox does). The sandbox removes it with the rest.
inline FullDisk& install_full_disk(const Sandbox& box, const std::string& letters, const std::string& cwd_rel = "") {
    std::map<char, std::string> drives;
    for (char l : letters) drives[l] = box.host(l);
    std::string cwd = box.host(letters.at(0), cwd_rel);
    auto disk = std::make_unique<FullDisk>(HostFileSystem::mapped(drives, cwd));
    FullDisk& ref = *disk;
    set_fs(std::move(disk));
    return ref;
}

}  // namespace qaro::test
