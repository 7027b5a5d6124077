// A temporary drive sandbox for tests: C: (and optionally more letters; the first one holds the
// working directory) mapped to fresh directories, installed as the run's file system, removed
// afterwards. The directories are real host ones, or, for a test that runs no other program and
// reads nothing with other tools, directories of an in-memory host (SandboxHost::Memory).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <memory>
#include <ostream>
#include <string>

#include "dos/dos_file_system.h"
#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "host/memory/memory_host_files.h"
#include "support/temp_dir.h"

namespace qaro::test {

enum class SandboxHost { Real, Memory };

inline const char* sandbox_host_name(SandboxHost h) { return h == SandboxHost::Real ? "Real" : "Memory"; }
inline void PrintTo(SandboxHost h, std::ostream* os) { *os << sandbox_host_name(h); }

class Sandbox {
public:
    explicit Sandbox(const std::string& letters = "C", const std::string& cwd_rel = "",
                     SandboxHost kind = SandboxHost::Real) {
        if (kind == SandboxHost::Memory) {
            memory_ = std::make_shared<MemoryHostFiles>();
            root_ = "/qaro-test";
            memory_->make_dir(root_);
        } else {
            root_ = make_temp_dir("qaro-test");
        }
        for (char l : letters) {
            make_dirs(host(l));
            drives_[l] = host(l);
        }
        cwd_ = host(letters.at(0), cwd_rel);
        make_dirs(cwd_);
        previous_ = release_fs();
        set_fs(view());
    }
    ~Sandbox() {
        set_fs(std::move(previous_));   // the file system the run had before
        if (!memory_) remove_tree(root_);   // read-only files and directories do not stop the removal
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The host's directory separator; host paths below are written with it (the in-memory host's
    // paths use '/' everywhere).
#ifdef _WIN32
    static constexpr char kSep = '\\';
#else
    static constexpr char kSep = '/';
#endif
    // A fresh directory in the host's temporary directory whose name begins with `prefix`.
    static std::string make_temp_dir(const std::string& prefix) { return test::make_temp_dir(prefix).string(); }
    // Host path of drive `letter`'s root, or of a file below it ("C", "FIRMA/X.DBF").
    std::string host(char letter, std::string rel = "") const {
        const char sep = memory_ ? '/' : kSep;
        for (auto& c : rel)
            if (c == '/') c = sep;
        return root_ + sep + std::string(1, letter) + (rel.empty() ? "" : sep + rel);
    }
    const std::string& root() const { return root_; }
    // The in-memory host, or nullptr when the sandbox is on the real disk.
    MemoryHostFiles* memory() const { return memory_.get(); }
    // Another file system over the same drives, as another process would see them.
    std::unique_ptr<FileSystem> view() const {
        if (memory_) return std::make_unique<DosFileSystem>(memory_, drives_, cwd_);
        return HostFileSystem::mapped(drives_, cwd_);
    }

    void write_host(char letter, const std::string& rel, const std::string& bytes) const {
        const std::string path = host(letter, rel);
        if (!memory_) {
            auto p = std::filesystem::path(path);
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << bytes;
            return;
        }
        make_dirs(path.substr(0, path.rfind('/')));
        std::unique_ptr<HostFile> f;
        if (memory_->open(path, HostOpen::CreateTruncate, f) != doserr::kNone || f->write_at(0, bytes.data(), bytes.size()))
            throw std::runtime_error("cannot write " + path);
    }
    std::string read_host(char letter, const std::string& rel) const {
        const std::string path = host(letter, rel);
        if (!memory_) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::unique_ptr<HostFile> f;
        std::uint64_t n = 0;
        if (memory_->open(path, HostOpen::Read, f) != doserr::kNone || f->size(n) != doserr::kNone) return "";
        std::string bytes(n, '\0');
        std::size_t got = 0;
        f->read_at(0, bytes.data(), bytes.size(), got);
        bytes.resize(got);
        return bytes;
    }
    // Copies a file below a drive to another name (the host paths of `host`), replacing it.
    void copy_host(char letter, const std::string& from, const std::string& to) const {
        write_host(letter, to, read_host(letter, from));
    }
    void remove_host(char letter, const std::string& rel) const {
        if (memory_)
            memory_->remove_file(host(letter, rel));
        else
            std::filesystem::remove(host(letter, rel));
    }
    // Whether a name exists at a host path below a drive, spelled exactly.
    bool host_exists(char letter, const std::string& rel) const {
        if (!memory_) return std::filesystem::exists(std::filesystem::symlink_status(host(letter, rel)));
        HostStat st;
        return memory_->stat(host(letter, rel), st) == doserr::kNone;
    }
    // A symbolic link at `rel` to the host path `target`; false where the host cannot make one.
    bool make_link(char letter, const std::string& rel, const std::string& target) const {
        if (memory_) return memory_->make_link(host(letter, rel), target) == doserr::kNone;
        std::error_code ec;
        if (std::filesystem::is_directory(target))
            std::filesystem::create_directory_symlink(target, host(letter, rel), ec);
        else
            std::filesystem::create_symlink(target, host(letter, rel), ec);
        return !ec;
    }

private:
    void make_dirs(const std::string& path) const {
        if (!memory_) {
            std::filesystem::create_directories(path);
            return;
        }
        for (std::size_t i = 1; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '/') memory_->make_dir(path.substr(0, i));
    }

    std::shared_ptr<MemoryHostFiles> memory_;
    std::string root_;
    DriveMap drives_;
    std::string cwd_;
    std::unique_ptr<FileSystem> previous_;   // the run's file system, given back at the end
};

}  // namespace qaro::test
