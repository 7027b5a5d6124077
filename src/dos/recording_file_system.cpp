/*
 * Wraps a file system so that each changing call is told to an optional recorder, as intent before
 * and done after, with full DOS paths taken from base().full_path. Path calls go through recorded
 * or recorded_pair. Opening for writing and create return a RecordingFile, which tells intent at
 * its first write or truncate (create tells it at once) and done at close. The recorder may write
 * through the same base, so KeepError saves and restores the base's error number around it,
 * leaving the caller the error of the real call.
 */
#include "dos/recording_file_system.h"

namespace qaro {

namespace {

// Keeps the error number of the wrapped file system across the recorder's own calls, which go
// through it too.
class KeepError {
public:
    // Captures the error number at construction and writes it back in the destructor, so any call
    // made between the two does not show in last_error.
    explicit KeepError(FileSystem& fs) : fs_(fs), error_(fs.last_error()) {}
    ~KeepError() { fs_.set_last_error(error_); }
    KeepError(const KeepError&) = delete;
    KeepError& operator=(const KeepError&) = delete;

private:
    FileSystem& fs_;
    int error_;
};

class RecordingFile : public FileWrapper {
public:
    RecordingFile(std::unique_ptr<File> f, RecordingFileSystem& owner, std::string full, bool announced)
        : FileWrapper(std::move(f)), owner_(owner), full_(std::move(full)), written_(announced) {}
    // Closing in the destructor makes done reach the recorder even when the owner drops the file
    // without closing it.
    ~RecordingFile() override { close(); }

    long long write(const void* buf, std::size_t n) override {
        changing();
        return FileWrapper::write(buf, n);
    }
    bool truncate(std::uint64_t length) override {
        changing();
        return FileWrapper::truncate(length);
    }
    bool close() override {
        // Stops a second close, such as an explicit one followed by the destructor's, from closing
        // the wrapped file twice or telling done twice.
        if (closed_) return true;
        closed_ = true;
        const bool r = FileWrapper::close();
        // written_ starts true for a created file whose intent was already told, so done is sent
        // at close even if nothing was written.
        if (written_) {
            // The recorder is looked up at close rather than kept, so one removed in the meantime
            // hears nothing.
            if (auto* rec = owner_.recorder()) {
                KeepError keep(owner_.base());
                rec->done(full_);
            }
        }
        return r;
    }
private:
    void changing() {
        if (written_) return;
        written_ = true;
        if (auto* r = owner_.recorder()) {
            KeepError keep(owner_.base());
            r->intent(full_);
        }
    }

    RecordingFileSystem& owner_;
    std::string full_;
    // True once intent has been told for this file; it decides both whether changing() tells
    // intent and whether close tells done.
    bool written_;
    bool closed_ = false;
};

}  // namespace

RecordingFileSystem::RecordingFileSystem(std::unique_ptr<FileSystem> base) : FileSystemWrapper(std::move(base)) {}
RecordingFileSystem::~RecordingFileSystem() { recorder_.reset(); }

template <typename Call>
bool RecordingFileSystem::recorded(std::string_view path, Call call) {
    // With no recorder the call runs bare, and full_path is not even computed.
    if (!recorder_) return call();
    const std::string full = base().full_path(path);
    recorder_->intent(full);
    const bool r = call();
    // Set after the call, so only done is shielded; the real call runs after intent, and its own
    // error replaces whatever intent left behind.
    KeepError keep(base());
    recorder_->done(full);
    return r;
}

bool RecordingFileSystem::set_attributes(std::string_view path, unsigned bits) {
    return recorded(path, [&] { return base().set_attributes(path, bits); });
}
bool RecordingFileSystem::set_file_time(std::string_view path, const FileTime& t) {
    return recorded(path, [&] { return base().set_file_time(path, t); });
}
bool RecordingFileSystem::remove_file(std::string_view path) {
    return recorded(path, [&] { return base().remove_file(path); });
}
bool RecordingFileSystem::make_dir(std::string_view path) {
    return recorded(path, [&] { return base().make_dir(path); });
}
bool RecordingFileSystem::remove_dir(std::string_view path) {
    return recorded(path, [&] { return base().remove_dir(path); });
}
bool RecordingFileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    // Only the target is recorded for a copy, since the source is only read.
    return recorded(to, [&] { return base().copy_file(from, to, overwrite); });
}
bool RecordingFileSystem::copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                                  const std::function<void(std::uint64_t)>& progress) {
    return recorded(to, [&] { return base().copy_file_with_progress(from, to, overwrite, progress); });
}

template <typename Call>
bool RecordingFileSystem::recorded_pair(std::string_view from, std::string_view to, Call call) {
    if (!recorder_) return call();
    const std::string a = base().full_path(from), b = base().full_path(to);
    // Both paths are told before the call. A rename of A to B is heard as intent A, intent B, the
    // rename, done A, done B.
    recorder_->intent(a);
    recorder_->intent(b);
    const bool r = call();
    KeepError keep(base());
    recorder_->done(a);
    recorder_->done(b);
    return r;
}

bool RecordingFileSystem::rename(std::string_view from, std::string_view to) {
    return recorded_pair(from, to, [&] { return base().rename(from, to); });
}
bool RecordingFileSystem::replace(std::string_view source, std::string_view target) {
    return recorded_pair(source, target, [&] { return base().replace(source, target); });
}

std::unique_ptr<File> RecordingFileSystem::open(std::string_view path, OpenMode mode) {
    auto f = base().open(path, mode);
    // A failed open, or one for reading, is returned as it is; only writable files are wrapped,
    // with intent left until the first change.
    if (!f || mode == OpenMode::Read) return f;
    return std::make_unique<RecordingFile>(std::move(f), *this, base().full_path(path), false);
}

std::unique_ptr<File> RecordingFileSystem::create(std::string_view path) {
    // Creating empties an existing file: the change begins here.
    const std::string full = base().full_path(path);
    // Intent comes before create because creating empties a file that already exists.
    if (recorder_) recorder_->intent(full);
    auto f = base().create(path);
    if (!f) {
        KeepError keep(base());
        // On failure, done closes the intent just told, and KeepError leaves create's error for
        // the caller.
        if (recorder_) recorder_->done(full);
        return nullptr;
    }
    return std::make_unique<RecordingFile>(std::move(f), *this, full, true);
}

}  // namespace qaro
