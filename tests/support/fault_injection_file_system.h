// A file system for tests that proves crash safety and the handling of failing disks.
//
// It wraps another file system and counts every operation that changes the disk: a write to an
// open file, a truncation, a flush of a file or a directory, creating a file, a rename or replacement, a copy, a deletion,
// making or removing a directory, a change of attributes or file time. At the N-th such operation
// it can either fail it (as a full disk or a removed medium would: the operation does nothing and
// reports the chosen DOS error) or stop the run there (as a power cut would). An observer sees
// every counted operation after it was done.
//
// A power cut loses what the disk had not been told to keep. Before the stop handler runs (in a
// test it ends the child process at once), everything not durable is undone on the wrapped file
// system, the worst a host's cache may do:
//  - data: every file written or truncated since its last flush gets back the content it had at
//    that flush (a file created since then is empty), wherever a rename or replacement has
//    moved it since;
//  - names: a file created, a rename, a copy put in place and a directory made are undone unless
//    a later flush of their directory made them durable (a replacement flushes its directory;
//    a plain rename and a copy do not). A copy's data is durable (it is flushed
//    before it is put in place), so only its name is undone: the target gets back what it held.
// Deletions, attributes and file times are taken as durable at once.
//
// Files may be flushed from several threads at once: each counted operation holds a lock for its
// whole course, so a stop freezes every other thread at its next operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dos/file_system_wrapper.h"

namespace qaro {

class FaultInjectionFileSystem : public FileSystemWrapper {
public:
    enum class Kind { Write, Truncate, Flush, FlushDir, Create, Rename, Replace, Copy, Remove, MakeDir, RemoveDir, Attributes, FileTime };
    struct Operation {
        std::uint64_t number = 0;   // 1-based count of changing operations
        Kind kind = Kind::Write;
        std::string path;           // DOS path (the target for renames, replacements and copies)
        std::string from;           // the source of a rename, replacement or copy
    };
    // Fail: every changing operation fails (a medium taken away); DiskFull: only those that need
    // space fail (writes, creating files, copies, new directories), deleting, renaming and
    // flushing still work; Stop: a power cut; Kill: the process ends there and the host keeps
    // everything it was given, flushed or not.
    enum class Fault { None, Fail, DiskFull, Stop, Kill };

    explicit FaultInjectionFileSystem(std::unique_ptr<FileSystem> base);
    ~FaultInjectionFileSystem() override;

    // From operation `at` on (1-based): Fail and DiskFull fail it and every later operation they
    // cover (the disk stays full); Stop cuts the power before operation `at` is done: what was
    // not durable is undone and the stop handler is called; Kill calls the stop handler there.
    void arm(std::uint64_t at, Fault fault, int dos_error = doserr::kDiskFull);
    void disarm() { fault_ = Fault::None; }
    void set_stop_handler(std::function<void()> h) { stop_ = std::move(h); }
    void set_observer(std::function<void(const Operation&)> o) { observer_ = std::move(o); }
    // Free space to report instead of the host's (nullopt: ask the host).
    void set_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
    std::uint64_t operations() const { return count_; }

    // Undoes on the wrapped file system every change that is not durable, as a power cut now
    // would, and forgets it (what is left is durable).
    void drop_unsynced_data();

    // --- FileSystem: the changing calls; queries pass through ---
    bool set_attributes(std::string_view path, unsigned bits) override;
    bool set_file_time(std::string_view path, const FileTime& t) override;
    bool remove_file(std::string_view path) override;
    bool make_dir(std::string_view path) override;
    bool remove_dir(std::string_view path) override;
    bool rename(std::string_view from, std::string_view to) override;
    bool replace(std::string_view source, std::string_view target) override;
    bool flush_dir(std::string_view path) override;
    bool copy_file(std::string_view from, std::string_view to, bool overwrite) override;
    bool copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                 const std::function<void(std::uint64_t)>& progress) override;
    std::optional<std::uint64_t> free_space(std::string_view path) const override;
    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override;
    std::unique_ptr<File> create(std::string_view path) override;
    int last_error() const override { return error_ ? error_ : base().last_error(); }
    void set_last_error(int e) override {
        error_ = 0;
        base().set_last_error(e);
    }

    // Held by every counted operation from its start to its end.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock<std::recursive_mutex>(mu_); }
    // Used by the wrapped files. What the N-th operation must do: nothing special, fail, or stop.
    Fault begin(Kind kind, std::string_view path, std::string_view from = {});
    void done(Kind kind, std::string_view path, std::string_view from = {});
    [[noreturn]] void stop();
    int fault_error() const { return dos_error_; }
    // The durability bookkeeping of an open file: before its first change since its last flush
    // (`current` reads its content now), and after a successful flush.
    void changing(const std::string& path, const std::function<std::optional<std::string>()>& current);
    void flushed(const std::string& path);

private:
    bool refuse();   // a failed operation: sets the error, returns false
    template <typename Call>
    bool guarded(Kind kind, std::string_view path, std::string_view from, Call call);

    // A change of names not yet made durable by a flush of its directory, and how to undo it.
    struct NameChange {
        enum What { Created, Renamed, Copied, MadeDir } what;
        std::string path;                  // full DOS path (the target of a rename or copy)
        std::string from;                  // the source of a rename
        std::optional<std::string> was;    // a copy's target: what it held before (none: missing)
    };
    static std::string key(std::string_view full);
    void record_name(NameChange change);
    void directory_durable(const std::string& full_dir);
    void move_data(const std::string& from_full, const std::string& to_full);
    void undo(const NameChange& change);
    void remove_tree(const std::string& full);
    bool put_content(const std::string& full, const std::string& bytes);

    std::recursive_mutex mu_;
    std::uint64_t count_ = 0;
    std::uint64_t at_ = 0;
    Fault fault_ = Fault::None;
    int dos_error_ = doserr::kDiskFull;
    int error_ = 0;
    std::function<void()> stop_;
    std::function<void(const Operation&)> observer_;
    std::optional<std::uint64_t> free_space_;
    // Files changed since their last flush: key -> {full path now, content at the last flush}.
    std::map<std::string, std::pair<std::string, std::string>> unsynced_data_;
    std::vector<NameChange> unsynced_names_;   // in the order they were made
};

}  // namespace qaro
