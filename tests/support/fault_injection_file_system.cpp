/*
 * Wraps a FileSystem so that a test can make a chosen changing operation fail, report a full disk,
 * or stop the run. It can also roll the disk back to what a crash would leave. Each changing call
 * goes through begin, either directly or through FaultFile for writes, truncates and flushes on an
 * open file. begin counts the call and picks the fault set by arm, and done then reports the call
 * to an optional observer. Meanwhile the wrapper keeps the content each file had before its first
 * unflushed change, and a list of name changes not yet made durable by flush_dir or replace. stop
 * rolls both back through drop_unsynced_data, except for Kill, then runs the stop handler and
 * aborts.
 */
#include "support/fault_injection_file_system.h"

#include <algorithm>
#include <cstdlib>

namespace qaro {

namespace {

using Fault = FaultInjectionFileSystem::Fault;
using Kind = FaultInjectionFileSystem::Kind;

// Wraps every file handed out by open and create; full_ is the base file system's full path, used
// as the key for saved content.
class FaultFile : public FileWrapper {
public:
    FaultFile(std::unique_ptr<File> f, FaultInjectionFileSystem& owner, std::string full)
        : FileWrapper(std::move(f)), owner_(owner), full_(std::move(full)) {}

    long long write(const void* buf, std::size_t n) override {
        // The lock is held across begin, the saving of old content and the call itself, so the
        // operation count and the bookkeeping change as one step.
        auto lock = owner_.hold();
        if (!allowed(Kind::Write)) return -1;
        // changing keeps only the first content seen since the last flush, so later writes do not
        // replace what a rollback restores.
        owner_.changing(full_, [this] { return content(); });
        long long r = FileWrapper::write(buf, n);
        owner_.done(Kind::Write, path());
        return r;
    }
    bool truncate(std::uint64_t length) override {
        auto lock = owner_.hold();
        if (!allowed(Kind::Truncate)) return false;
        owner_.changing(full_, [this] { return content(); });
        bool r = FileWrapper::truncate(length);
        owner_.done(Kind::Truncate, path());
        return r;
    }
    bool flush() override {
        auto lock = owner_.hold();
        if (!allowed(Kind::Flush)) return false;
        bool r = FileWrapper::flush();
        // Only a successful flush forgets the saved content; after a failed one, a rollback still
        // restores the older data.
        if (r) owner_.flushed(full_);
        owner_.done(Kind::Flush, path());
        return r;
    }
    // An injected error takes precedence; with none set, the wrapped file's own error shows
    // through.
    int last_error() const override { return error_ ? error_ : FileWrapper::last_error(); }

private:
    // Whether the operation may go on; a failed one sets the error, a stop does not return.
    bool allowed(Kind kind) {
        // stop ends in std::abort, so the fall-through from Stop and Kill into None is never
        // reached by a return from stop.
        switch (owner_.begin(kind, path())) {
        case Fault::Fail:
        case Fault::DiskFull: error_ = owner_.fault_error(); return false;
        case Fault::Stop:
        case Fault::Kill: owner_.stop();
        case Fault::None: break;
        }
        // A permitted operation clears an earlier injected error, so last_error reports the
        // wrapped file's result again.
        error_ = 0;
        return true;
    }
    // The whole content as it is now, read through this file; the position is kept.
    std::optional<std::string> content() {
        // Reads through the wrapped file, not this one, so the read is neither counted nor
        // faulted. An unknown size gives nullopt, and an empty file gives an empty string without
        // a read.
        File& f = wrapped();
        const std::uint64_t pos = f.tell();
        auto size = f.size();
        if (!size) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(*size), '\0');
        const bool good = bytes.empty() || f.read_at(0, bytes.data(), bytes.size());
        f.seek(pos);
        if (!good) return std::nullopt;
        return bytes;
    }

    FaultInjectionFileSystem& owner_;
    std::string full_;
    int error_ = 0;
};

}  // namespace

FaultInjectionFileSystem::FaultInjectionFileSystem(std::unique_ptr<FileSystem> base) : FileSystemWrapper(std::move(base)) {}
FaultInjectionFileSystem::~FaultInjectionFileSystem() = default;

// at counts from 1, because begin increments the count before it compares: arming at 3 hits the
// third counted operation.
void FaultInjectionFileSystem::arm(std::uint64_t at, Fault fault, int dos_error) {
    at_ = at;
    fault_ = fault;
    dos_error_ = dos_error;
}

// A Fail fault hits operation at and every one after it, while Stop and Kill hit only operation
// at. DiskFull from at onward fails only writes, creates, copies and directory creation, which are
// reported as Fail. With at = 3 and DiskFull, a remove as operation 3 goes through and a write as
// operation 4 fails.
Fault FaultInjectionFileSystem::begin(Kind kind, std::string_view, std::string_view) {
    ++count_;
    error_ = 0;
    if (fault_ == Fault::None || count_ < at_) return Fault::None;
    if ((fault_ == Fault::Stop || fault_ == Fault::Kill) && count_ != at_) return Fault::None;
    if (fault_ == Fault::DiskFull) {
        const bool needs_space = kind == Kind::Write || kind == Kind::Create || kind == Kind::Copy || kind == Kind::MakeDir;
        return needs_space ? Fault::Fail : Fault::None;
    }
    return fault_;
}

void FaultInjectionFileSystem::done(Kind kind, std::string_view path, std::string_view from) {
    // Reported only after the operation ran, with the count it was given in begin.
    if (observer_) observer_({count_, kind, std::string(path), std::string(from)});
}

void FaultInjectionFileSystem::stop() {
    auto lock = hold();
    // Kill leaves the disk as it is, whereas every other stop first puts back the data and the
    // names that were never made durable.
    if (fault_ != Fault::Kill) drop_unsynced_data();
    if (stop_) stop_();
    std::abort();   // a stop without a handler must never go on as if nothing happened
}

// The DOS error given to arm is what the refused call reports.
bool FaultInjectionFileSystem::refuse() {
    error_ = dos_error_;
    return false;
}

template <typename Call>
bool FaultInjectionFileSystem::guarded(Kind kind, std::string_view path, std::string_view from, Call call) {
    auto lock = hold();
    switch (begin(kind, path, from)) {
    case Fault::Fail:
    case Fault::DiskFull: return refuse();
    case Fault::Stop:
    case Fault::Kill: stop();
    case Fault::None: break;
    }
    bool r = call();
    done(kind, path, from);
    return r;
}

// --- durability bookkeeping ---

std::string FaultInjectionFileSystem::key(std::string_view full) {
    // Keys are upper-cased, so paths that differ only in letter case refer to one entry, as on
    // DOS.
    std::string k(full);
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return k;
}

// If the current content cannot be read, it is saved as an empty string, so a rollback then
// empties the file.
void FaultInjectionFileSystem::changing(const std::string& path, const std::function<std::optional<std::string>()>& current) {
    const std::string k = key(path);
    if (unsynced_data_.count(k)) return;
    unsynced_data_[k] = {path, current().value_or(std::string())};
}

void FaultInjectionFileSystem::flushed(const std::string& path) { unsynced_data_.erase(key(path)); }

void FaultInjectionFileSystem::record_name(NameChange change) { unsynced_names_.push_back(std::move(change)); }

// Forgets every name change whose parent directory is this one; changes in other directories stay
// undoable.
void FaultInjectionFileSystem::directory_durable(const std::string& full_dir) {
    const std::string d = key(strip_backslash(full_dir));
    std::erase_if(unsynced_names_, [&](const NameChange& c) { return key(strip_backslash(dir_of(c.path))) == d; });
}

// Renaming C:\A to C:\B moves the key C:\A\X.TXT to C:\B\X.TXT. The test against a + "\" keeps
// C:\AB from matching.
void FaultInjectionFileSystem::move_data(const std::string& from_full, const std::string& to_full) {
    const std::string a = key(from_full), b = key(to_full);
    if (a == b) return;
    unsynced_data_.erase(b);   // the file that held the name is gone
    // The file itself, or the files under a directory that moved.
    std::map<std::string, std::pair<std::string, std::string>> moved;
    for (auto it = unsynced_data_.begin(); it != unsynced_data_.end();) {
        if (it->first == a || it->first.rfind(a + "\\", 0) == 0) {
            const std::string rest = it->first.substr(a.size());
            // The new display path joins to_full with the original-case tail of the old one, so
            // later writes go to the file's new location.
            moved[b + rest] = {to_full + it->second.first.substr(from_full.size()), std::move(it->second.second)};
            it = unsynced_data_.erase(it);
        } else {
            ++it;
        }
    }
    // Moved entries are gathered apart and inserted afterwards, so the erasing loop never meets a
    // key it has just added.
    for (auto& [k, v] : moved) unsynced_data_[k] = std::move(v);
}

// Goes to the base directly, so restoring content is not counted, faulted or recorded again.
bool FaultInjectionFileSystem::put_content(const std::string& full, const std::string& bytes) {
    auto f = base().open(full, OpenMode::ReadWrite);
    if (!f) return false;
    bool good = f->truncate(0) && (bytes.empty() || f->write_at(0, bytes.data(), bytes.size()));
    return f->close() && good;
}

void FaultInjectionFileSystem::remove_tree(const std::string& full) {
    // Hidden and system entries are listed too, so nothing keeps the directory from being removed;
    // a linked directory is removed as an entry, not descended into.
    for (const DirEntry& e : base().list(join_path(full, "*.*"), attr::kHidden | attr::kSystem | attr::kDirectory)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string p = join_path(full, e.name);
        if ((e.attributes & attr::kDirectory) && !e.link) {
            remove_tree(p);
        } else {
            base().set_attributes(p, 0);
            base().remove_file(p);
        }
    }
    base().remove_dir(full);
}

void FaultInjectionFileSystem::undo(const NameChange& c) {
    switch (c.what) {
    case NameChange::Created:
        if (base().is_file(c.path)) {
            base().set_attributes(c.path, 0);
            base().remove_file(c.path);
        }
        break;
    case NameChange::Renamed:
        // A change of letter case only is no loss.
        if (key(c.path) != key(c.from) && base().exists(c.path) && !base().exists(c.from)) base().rename(c.path, c.from);
        break;
    case NameChange::Copied:
        // A copy over an existing file gets the old content back; a copy that made a new file has
        // it removed.
        if (c.was) {
            put_content(c.path, *c.was);
        } else if (base().is_file(c.path)) {
            base().set_attributes(c.path, 0);
            base().remove_file(c.path);
        }
        break;
    case NameChange::MadeDir:
        if (base().is_dir(c.path)) remove_tree(c.path);
        break;
    }
}

void FaultInjectionFileSystem::drop_unsynced_data() {
    auto lock = hold();
    // The base's last error is saved and restored, so the rollback does not change the error the
    // failed operation reported.
    const int error = base().last_error();
    // Data first, under the names the files have now; then the names, newest first.
    for (auto& [k, file] : unsynced_data_)
        if (base().is_file(file.first)) put_content(file.first, file.second);
    unsynced_data_.clear();
    for (auto it = unsynced_names_.rbegin(); it != unsynced_names_.rend(); ++it) undo(*it);
    unsynced_names_.clear();
    base().set_last_error(error);
}

// --- the changing calls ---

bool FaultInjectionFileSystem::set_attributes(std::string_view path, unsigned bits) {
    return guarded(Kind::Attributes, path, {}, [&] { return base().set_attributes(path, bits); });
}
bool FaultInjectionFileSystem::set_file_time(std::string_view path, const FileTime& t) {
    return guarded(Kind::FileTime, path, {}, [&] { return base().set_file_time(path, t); });
}
bool FaultInjectionFileSystem::remove_file(std::string_view path) {
    // A removed file has nothing left to restore, so its saved content is dropped.
    return guarded(Kind::Remove, path, {}, [&] {
        const std::string full = base().full_path(path);
        if (!base().remove_file(path)) return false;
        unsynced_data_.erase(key(full));
        return true;
    });
}
bool FaultInjectionFileSystem::make_dir(std::string_view path) {
    return guarded(Kind::MakeDir, path, {}, [&] {
        if (!base().make_dir(path)) return false;
        record_name({NameChange::MadeDir, base().full_path(path), {}, std::nullopt});
        return true;
    });
}
bool FaultInjectionFileSystem::remove_dir(std::string_view path) {
    return guarded(Kind::RemoveDir, path, {}, [&] { return base().remove_dir(path); });
}
bool FaultInjectionFileSystem::rename(std::string_view from, std::string_view to) {
    // The fault is decided with the target name as the path and the source as from.
    return guarded(Kind::Rename, to, from, [&] {
        const std::string a = base().full_path(from), b = base().full_path(to);
        if (!base().rename(from, to)) return false;
        move_data(a, b);
        record_name({NameChange::Renamed, b, a, std::nullopt});
        return true;
    });
}
bool FaultInjectionFileSystem::replace(std::string_view source, std::string_view target) {
    return guarded(Kind::Replace, target, source, [&] {
        const std::string a = base().full_path(source), b = base().full_path(target);
        if (!base().replace(source, target)) return false;
        move_data(a, b);
        directory_durable(dir_of(b));   // a replacement flushes the directory it is made in
        return true;
    });
}
bool FaultInjectionFileSystem::flush_dir(std::string_view path) {
    return guarded(Kind::FlushDir, path, {}, [&] {
        if (!base().flush_dir(path)) return false;
        directory_durable(base().full_path(path));
        return true;
    });
}
bool FaultInjectionFileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    return copy_file_with_progress(from, to, overwrite, {});
}
bool FaultInjectionFileSystem::copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                                       const std::function<void(std::uint64_t)>& progress) {
    // The target's old content is read before it is overwritten, so that undoing the copy can put
    // it back; its saved data is dropped because the name change now carries it.
    return guarded(Kind::Copy, to, from, [&] {
        const std::string b = base().full_path(to);
        std::optional<std::string> was;
        if (std::string old; base().is_file(to) && base().read_all(to, old)) was = std::move(old);
        const bool r = progress ? base().copy_file_with_progress(from, to, overwrite, progress)
                                : base().copy_file(from, to, overwrite);
        if (!r) return false;
        unsynced_data_.erase(key(b));
        record_name({NameChange::Copied, b, {}, std::move(was)});
        return true;
    });
}

// A free space set on this wrapper is reported in place of the base's answer.
std::optional<std::uint64_t> FaultInjectionFileSystem::free_space(std::string_view path) const {
    if (free_space_) return free_space_;
    return base().free_space(path);
}

// Opening is not counted; only the changing calls on the returned file are.
std::unique_ptr<File> FaultInjectionFileSystem::open(std::string_view path, OpenMode mode) {
    auto f = base().open(path, mode);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(std::move(f), *this, base().full_path(path));
}

std::unique_ptr<File> FaultInjectionFileSystem::create(std::string_view path) {
    auto lock = hold();
    switch (begin(Kind::Create, path)) {
    case Fault::Fail:
    case Fault::DiskFull: refuse(); return nullptr;
    case Fault::Stop:
    case Fault::Kill: stop();
    case Fault::None: break;
    }
    const std::string full = base().full_path(path);
    const bool existed = base().is_file(path);
    // Emptying an existing file is a change of its data like any write.
    if (existed) {
        // Saved before base().create empties the file, so a rollback restores what it held.
        changing(full, [&]() -> std::optional<std::string> {
            std::string old;
            if (!base().read_all(path, old)) return std::nullopt;
            return old;
        });
    }
    auto f = base().create(path);
    // done is reported even when the base create failed, since the operation was counted in begin.
    done(Kind::Create, path);
    if (!f) return nullptr;
    // A new file gets a Created name change to remove on rollback, and empty saved content until
    // its first flush.
    if (!existed) {
        record_name({NameChange::Created, full, {}, std::nullopt});
        unsynced_data_[key(full)] = {full, std::string()};
    }
    return std::make_unique<FaultFile>(std::move(f), *this, full);
}

}  // namespace qaro
