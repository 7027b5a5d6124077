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

#include "dos/file_system_wrapper.h"

namespace qaro {

class RecordingFileSystem : public FileSystemWrapper {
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

    // --- the changing calls; everything else passes through ---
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
    std::unique_ptr<File> open(std::string_view path, OpenMode mode) override;
    std::unique_ptr<File> create(std::string_view path) override;

private:
    // A one-path change: intent, the call, done; the call's error stays the file system's.
    template <typename Call>
    bool recorded(std::string_view path, Call call);
    // A change of two paths (a rename, a replacement): both are told.
    template <typename Call>
    bool recorded_pair(std::string_view from, std::string_view to, Call call);

    std::unique_ptr<Recorder> recorder_;   // destroyed before the base it may write through
};

}  // namespace qaro
