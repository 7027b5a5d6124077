// A file system that passes every call to the one it wraps and tells a recorder about each change
// it is asked to make: which file or directory is about to change, and which has changed. The
// update journal (tools/snapshot_journal.h) is built on it, so that every write of an update is
// recorded whichever code makes it (unpacking, configuration files, the migration).
//
// For each changing call the recorder hears, with full DOS paths:
//   intent(path)  before the change (a file opened for writing: before its first write);
//   done(path)    after the change, successful or not (a file written: when it is closed).
// Calls that change nothing (queries, opening for reading) pass straight through.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace qaro {

class RecordingFileSystem : public FileSystem {
public:
    class Recorder {
    public:
        virtual ~Recorder() = default;
        virtual void intent(const std::string& path) = 0;
        virtual void done(const std::string& path) = 0;
    };

    explicit RecordingFileSystem(std::unique_ptr<FileSystem> base);
    ~RecordingFileSystem() override;

    // The recorder told from now on (none: nothing is told). Open files ask for it at each
    // change, so a recorder taken away hears nothing more.
    void set_recorder(std::unique_ptr<Recorder> r) { recorder_ = std::move(r); }
    Recorder* recorder() const { return recorder_.get(); }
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
    bool copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                 const std::function<void(std::uint64_t)>& progress) override;
    std::optional<std::uint64_t> free_space(std::string_view path) const override { return base_->free_space(path); }
    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override;
    std::unique_ptr<File> create(std::string_view path) override;
    int last_error() const override { return base_->last_error(); }
    void set_last_error(int e) override { base_->set_last_error(e); }
    std::optional<std::string> host_path(std::string_view path) const override { return base_->host_path(path); }

private:
    // A one-path change: intent, the call, done; the call's error stays the file system's.
    template <typename Call>
    bool recorded(std::string_view path, Call call);
    // A change of two paths (a rename, a replacement): both are told.
    template <typename Call>
    bool recorded_pair(std::string_view from, std::string_view to, Call call);

    std::unique_ptr<FileSystem> base_;
    std::unique_ptr<Recorder> recorder_;   // destroyed before the base it may write through
};

}  // namespace qaro
