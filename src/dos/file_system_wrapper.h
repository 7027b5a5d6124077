// Bases for a file system, and an open file, that stand in front of another one: every call is
// passed to the wrapped object as it is, so that a wrapper (the update's journal, the tests'
// faulty disk) overrides only the calls it changes and stays right when the interface grows.
#pragma once

#include <memory>
#include <utility>

#include "dos/file_system.h"

namespace qaro {

// Forwards every File call to the owned file. A subclass overrides only the calls it changes and
// reaches the wrapped file through the base version, e.g. FileWrapper::write, after doing its own
// work.
class FileWrapper : public File {
public:
    // Takes sole ownership of the file. The pointer must not be null, since each forwarded call
    // dereferences it without a check.
    explicit FileWrapper(std::unique_ptr<File> f) : f_(std::move(f)) {}

    long long read(void* buf, std::size_t n) override { return f_->read(buf, n); }
    long long write(const void* buf, std::size_t n) override { return f_->write(buf, n); }
    bool seek(std::uint64_t offset) override { return f_->seek(offset); }
    std::uint64_t tell() const override { return f_->tell(); }
    std::optional<std::uint64_t> size() override { return f_->size(); }
    bool truncate(std::uint64_t length) override { return f_->truncate(length); }
    bool flush() override { return f_->flush(); }
    bool lock(LockMode mode) override { return f_->lock(mode); }
    // The wrapper keeps no closed state of its own, so each call reaches the wrapped file; a
    // subclass that needs close to act once must guard it itself.
    bool close() override { return f_->close(); }
    int last_error() const override { return f_->last_error(); }
    const std::string& path() const override { return f_->path(); }

protected:
    // Gives subclasses the inner file directly, skipping this class's forwarding and any override
    // of it.
    File& wrapped() { return *f_; }
    const File& wrapped() const { return *f_; }

private:
    // Owned for the wrapper's whole lifetime and destroyed with it.
    std::unique_ptr<File> f_;
};

// Forwards every FileSystem call to base_, including open and create, which hand back the base's
// files unwrapped. A subclass that must see writes to files overrides those two and wraps what
// they return.
class FileSystemWrapper : public FileSystem {
public:
    explicit FileSystemWrapper(std::unique_ptr<FileSystem> base) : base_(std::move(base)) {}

    // The wrapped file system, for subclasses making the real call and for code that saves and
    // restores its error number.
    FileSystem& base() { return *base_; }
    const FileSystem& base() const { return *base_; }

    std::string full_path(std::string_view path) const override { return base_->full_path(path); }
    bool drive_available(char letter) const override { return base_->drive_available(letter); }
    char current_drive() const override { return base_->current_drive(); }
    bool set_current_drive(char letter) override { return base_->set_current_drive(letter); }
    // The default argument is repeated because defaults on virtual functions bind to the static
    // type; a call through a FileSystemWrapper reference gets 0 from this declaration.
    std::string current_dir(char letter = 0) const override { return base_->current_dir(letter); }
    bool change_dir(std::string_view path) override { return base_->change_dir(path); }

    bool exists(std::string_view path) const override { return base_->exists(path); }
    bool is_dir(std::string_view path) const override { return base_->is_dir(path); }
    bool is_file(std::string_view path) const override { return base_->is_file(path); }
    std::optional<DirEntry> stat(std::string_view path) const override { return base_->stat(path); }
    std::vector<DirEntry> list(std::string_view pattern, unsigned include = 0) const override {
        return base_->list(pattern, include);
    }

    bool set_attributes(std::string_view path, unsigned bits) override { return base_->set_attributes(path, bits); }
    bool set_file_time(std::string_view path, const FileTime& t) override { return base_->set_file_time(path, t); }
    bool remove_file(std::string_view path) override { return base_->remove_file(path); }
    bool make_dir(std::string_view path) override { return base_->make_dir(path); }
    bool remove_dir(std::string_view path) override { return base_->remove_dir(path); }
    bool rename(std::string_view from, std::string_view to) override { return base_->rename(from, to); }
    bool replace(std::string_view source, std::string_view target) override { return base_->replace(source, target); }
    bool flush_dir(std::string_view path) override { return base_->flush_dir(path); }
    bool copy_file(std::string_view from, std::string_view to, bool overwrite) override {
        return base_->copy_file(from, to, overwrite);
    }
    bool copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                 const std::function<void(std::uint64_t)>& progress) override {
        return base_->copy_file_with_progress(from, to, overwrite, progress);
    }
    std::optional<std::uint64_t> free_space(std::string_view path) const override { return base_->free_space(path); }

    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override { return base_->open(path, mode); }
    std::unique_ptr<File> create(std::string_view path) override { return base_->create(path); }

    // The error number is read from and written to base_, so wrapper and base share one error
    // state. Any call a subclass makes through base() replaces what the caller will see, unless it
    // is saved and restored.
    int last_error() const override { return base_->last_error(); }
    void set_last_error(int e) override { base_->set_last_error(e); }
    std::optional<std::string> host_path(std::string_view path) const override { return base_->host_path(path); }

private:
    // Every forwarded call dereferences it without a null check.
    std::unique_ptr<FileSystem> base_;
};

}  // namespace qaro
