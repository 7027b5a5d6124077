// A temporary drive sandbox for tests: C: (and optionally more letters; the first one holds the
// working directory) mapped to fresh host
// directories, installed as the run's file system, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "support/temp_dir.h"

namespace qaro::test {

class Sandbox {
public:
    explicit Sandbox(const std::string& letters = "C", const std::string& cwd_rel = "") {
        root_ = make_temp_dir("qaro-test");
        std::map<char, std::string> drives;
        for (char l : letters) {
            std::string d = host(l);
            std::filesystem::create_directories(d);
            drives[l] = d;
        }
        std::string cwd = host(letters.at(0), cwd_rel);
        std::filesystem::create_directories(cwd);
        previous_ = release_fs();
        set_fs(HostFileSystem::mapped(drives, cwd));
    }
    ~Sandbox() {
        set_fs(std::move(previous_));   // the file system the run had before
        remove_tree(root_);   // read-only files and directories do not stop the removal
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The host's directory separator; host paths below are written with it.
#ifdef _WIN32
    static constexpr char kSep = '\\';
#else
    static constexpr char kSep = '/';
#endif
    // A fresh directory in the host's temporary directory whose name begins with `prefix`.
    static std::string make_temp_dir(const std::string& prefix) { return test::make_temp_dir(prefix).string(); }
    // Host path of drive `letter`'s root, or of a file below it ("C", "FIRMA/X.DBF").
    std::string host(char letter, std::string rel = "") const {
        for (auto& c : rel)
            if (c == '/') c = kSep;
        return root_ + kSep + std::string(1, letter) + (rel.empty() ? "" : kSep + rel);
    }
    const std::string& root() const { return root_; }

    void write_host(char letter, const std::string& rel, const std::string& bytes) const {
        auto p = std::filesystem::path(host(letter, rel));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read_host(char letter, const std::string& rel) const {
        std::ifstream in(host(letter, rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string root_;
    std::unique_ptr<FileSystem> previous_;   // the run's file system, given back at the end
};

}  // namespace qaro::test
