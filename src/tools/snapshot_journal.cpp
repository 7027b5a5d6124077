// The journal of an update's writes (tools/snapshot.h): a recorder on the run's file system that
// writes one line before and one after each change inside the system directory. Lines are written
// as they happen, so a killed run leaves every one of them; they are made durable when the journal
// is closed, not with each file (that would cost the update a flush per unpacked file). After a
// power cut the journal may lack its last lines: the files concerned then count as changed after
// the update, so a restore asks instead of putting back silently, never the other way round.
#include "dos/recording_file_system.h"
#include "tools/cleanup.h"
#include "tools/snapshot.h"

namespace qaro::snapshot {

namespace {

class JournalRecorder : public RecordingFileSystem::Recorder {
public:
    JournalRecorder(FileSystem& base, std::string root, Scope scope, std::unique_ptr<File> journal)
        : base_(base), root_(upper(root)), scope_(std::move(scope)), journal_(std::move(journal)) {}

    void intent(const std::string& path) override {
        if (auto rel = relative(path)) append(journal_intent(*rel));
    }
    ~JournalRecorder() override { journal_->flush(); }
    void done(const std::string& path) override {
        auto rel = relative(path);
        if (!rel) return;
        append(journal_commit(*rel, base_.stat(path)));
    }

private:
    // The path relative to the system directory when the journal records it.
    std::optional<std::string> relative(const std::string& path) const {
        if (path.size() <= root_.size() || upper(std::string_view(path).substr(0, root_.size())) != root_) return std::nullopt;
        std::string rel = path.substr(root_.size());
        const std::size_t slash = rel.find('\\');
        if (scope_.excluded(rel.substr(0, slash))) return std::nullopt;
        if (is_own_temp_name(base_name(rel))) return std::nullopt;
        return rel;
    }
    void append(const std::string& line) { journal_->write(line.data(), line.size()); }

    FileSystem& base_;
    std::string root_;   // the system directory, upper case, ending with a backslash
    Scope scope_;
    std::unique_ptr<File> journal_;
};

}  // namespace

bool start_journal(std::string_view sysdir, const Scope& scope, bool fresh) {
    auto* recording = dynamic_cast<RecordingFileSystem*>(&fs());
    if (!recording) {
        auto wrapper = std::make_unique<RecordingFileSystem>(release_fs());
        recording = wrapper.get();
        set_fs(std::move(wrapper));
    }
    recording->set_recorder(nullptr);
    FileSystem& base = recording->base();
    const std::string path = journal_path(sysdir);
    std::string text;
    if (!fresh && base.exists(path) && !base.read_all(path, text)) return false;
    // A line a stopped run left cut short is dropped, so that the next line does not run on from it.
    const std::size_t end = text.empty() || text.back() == '\n' ? text.size() : text.rfind('\n') + 1;
    if (end == 0 && !base.write_atomic(path, journal_head())) return false;
    auto file = base.open(path, OpenMode::ReadWrite);
    if (!file) return false;
    if (end != 0 && end != text.size() && !file->truncate(end)) return false;
    auto size = file->size();
    if (!size || !file->seek(*size)) return false;
    recording->set_recorder(std::make_unique<JournalRecorder>(base, add_backslash(base.full_path(sysdir)), scope, std::move(file)));
    return true;
}

void stop_journal() {
    if (auto* recording = dynamic_cast<RecordingFileSystem*>(&fs())) recording->set_recorder(nullptr);
}

}  // namespace qaro::snapshot
