// A scratch directory for tests that run the update hundreds of times: in memory when the host has
// /dev/shm (the runs would otherwise wait for the disk at every flush), else `fallback`; removed
// with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qaro::test {

class ScratchDir {
public:
    ScratchDir(const std::string& prefix, const std::string& fallback) {
        std::string tmpl = "/dev/shm/" + prefix + "-XXXXXX";
        path_ = std::filesystem::is_directory("/dev/shm") && ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl)
                                                                                  : std::filesystem::path(fallback);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qaro::test
