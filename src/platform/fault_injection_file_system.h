// A file system for tests that proves crash safety and the handling of failing disks.
//
// It wraps the real file system and counts every operation that changes the disk: a write to an
// open file, a truncation, creating a file, a rename or replacement, a copy, a deletion, making or
// removing a directory, a change of attributes or file time. At the N-th such operation it can
// either fail it (as a full disk or a removed medium would: the operation does nothing and reports
// the chosen DOS error) or stop the run there (as a power cut would): a write is then torn (only
// its first half reaches the file) and the stop handler is called, which in a test ends the child
// process at once. An observer sees every counted operation after it was done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace qaro {

class FaultInjectionFileSystem : public FileSystem {
public:
    enum class Kind { Write, Truncate, Create, Rename, Replace, Copy, Remove, MakeDir, RemoveDir, Attributes, FileTime };
    struct Operation {
        std::uint64_t number = 0;   // 1-based count of changing operations
        Kind kind = Kind::Write;
        std::string path;           // DOS path (the target for renames, replacements and copies)
        std::string from;           // the source of a rename, replacement or copy
    };
    // Fail: every changing operation fails (a medium taken away); DiskFull: only those that need
    // space fail (writes, creating files, copies, new directories), deleting and renaming still
    // work; Stop: a power cut.
    enum class Fault { None, Fail, DiskFull, Stop };

    explicit FaultInjectionFileSystem(std::unique_ptr<FileSystem> base);
    ~FaultInjectionFileSystem() override;

    // From operation `at` on (1-based): Fail and DiskFull fail it and every later operation they
    // cover (the disk stays full); Stop tears operation `at` and calls the stop handler.
    void arm(std::uint64_t at, Fault fault, int dos_error = doserr::kDiskFull);
    void disarm() { fault_ = Fault::None; }
    void set_stop_handler(std::function<void()> h) { stop_ = std::move(h); }
    void set_observer(std::function<void(const Operation&)> o) { observer_ = std::move(o); }
    // Free space to report instead of the host's (nullopt: ask the host).
    void set_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
    std::uint64_t operations() const { return count_; }
    FileSystem& base() { return *base_; }

    // --- FileSystem ---
    std::string full_path(std::string_view path) const override { return base_->full_path(path); }
    bool drive_available(char letter) const override { return base_->drive_available(letter); }
    char current_drive() const override { return base_->current_drive(); }
    bool set_current_drive(char letter) override { return base_->set_current_drive(letter); }
    std::string current_dir(char letter = 0) const override { return base_->current_dir(letter); }
    bool change_dir(std::string_view path) override { return base_->change_dir(path); }
    bool exists(std::string_view path) const override { return base_->exists(path); }
    bool is_dir(std::string_view path) const override { return base_->is_dir(path); }
    bool is_file(std::string_view path) const override { return base_->is_file(path); }
    std::optional<DirEntry> stat(std::string_view path) const override { return base_->stat(path); }
    std::vector<DirEntry> list(std::string_view pattern, unsigned include = 0) const override {
        return base_->list(pattern, include);
    }
    bool set_attributes(std::string_view path, unsigned bits) override;
    bool set_file_time(std::string_view path, const FileTime& t) override;
    bool remove_file(std::string_view path) override;
    bool make_dir(std::string_view path) override;
    bool remove_dir(std::string_view path) override;
    bool rename(std::string_view from, std::string_view to) override;
    bool replace(std::string_view source, std::string_view target) override;
    bool copy_file(std::string_view from, std::string_view to, bool overwrite) override;
    std::optional<std::uint64_t> free_space(std::string_view path) const override;
    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override;
    std::unique_ptr<File> create(std::string_view path) override;
    int last_error() const override { return error_ ? error_ : base_->last_error(); }
    void set_last_error(int e) override {
        error_ = 0;
        base_->set_last_error(e);
    }
    std::optional<std::string> host_path(std::string_view path) const override { return base_->host_path(path); }

    // Used by the wrapped files. What the N-th operation must do: nothing special, fail, or stop.
    Fault begin(Kind kind, std::string_view path, std::string_view from = {});
    void done(Kind kind, std::string_view path, std::string_view from = {});
    void stop();
    int fault_error() const { return dos_error_; }

private:
    bool refuse();   // a failed operation: sets the error, returns false
    template <typename Call>
    bool guarded(Kind kind, std::string_view path, std::string_view from, Call call);

    std::unique_ptr<FileSystem> base_;
    std::uint64_t count_ = 0;
    std::uint64_t at_ = 0;
    Fault fault_ = Fault::None;
    int dos_error_ = doserr::kDiskFull;
    int error_ = 0;
    std::function<void()> stop_;
    std::function<void(const Operation&)> observer_;
    std::optional<std::uint64_t> free_space_;
};

}  // namespace qaro
