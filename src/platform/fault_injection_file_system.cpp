/*
 * Wraps another file system to simulate failures at a chosen operation. Each guarded call
 * (attributes, times, removes, directories, renames, replaces, copies and creates, plus writes and
 * truncates through opened files) first asks begin(), which counts it and decides the fault. A
 * call that runs is then passed to the observer through done(). Files from open() and create() are
 * wrapped in FaultFile so their writes and truncates are counted as well. Reads, seeks, flushes,
 * locks and closes pass through uncounted, and so does open() itself.
 */
#include "platform/fault_injection_file_system.h"

#include <cstdlib>

namespace qaro {

namespace {

using Fault = FaultInjectionFileSystem::Fault;
using Kind = FaultInjectionFileSystem::Kind;

// Forwards every call to the wrapped file and asks the owner only for writes and truncates; an
// injected error is kept in error_ and reported by last_error() in place of the file's own.
class FaultFile : public File {
public:
    FaultFile(std::unique_ptr<File> f, FaultInjectionFileSystem& owner) : f_(std::move(f)), owner_(owner) {}

    long long read(void* buf, std::size_t n) override { return f_->read(buf, n); }
    long long write(const void* buf, std::size_t n) override {
        switch (owner_.begin(Kind::Write, f_->path())) {
        case Fault::Fail:
        case Fault::DiskFull:
            error_ = owner_.fault_error();
            return -1;
        case Fault::Stop:
            // A torn write: the first half reaches the file, then the power goes.
            f_->write(buf, n / 2);
            // The half is flushed so it is on disk before stop() ends the run: a write of 10 bytes
            // leaves 5.
            f_->flush();
            owner_.stop();
            return -1;
        case Fault::None: break;
        }
        // error_ is cleared so that a real write's failure is reported by the wrapped file's
        // last_error().
        error_ = 0;
        long long r = f_->write(buf, n);
        owner_.done(Kind::Write, f_->path());
        return r;
    }
    bool seek(std::uint64_t offset) override { return f_->seek(offset); }
    std::uint64_t tell() const override { return f_->tell(); }
    std::optional<std::uint64_t> size() override { return f_->size(); }
    bool truncate(std::uint64_t length) override {
        switch (owner_.begin(Kind::Truncate, f_->path())) {
        case Fault::Fail:
        case Fault::DiskFull:
            error_ = owner_.fault_error();
            return false;
        case Fault::Stop: owner_.stop(); return false;
        case Fault::None: break;
        }
        error_ = 0;
        bool r = f_->truncate(length);
        owner_.done(Kind::Truncate, f_->path());
        return r;
    }
    bool flush() override { return f_->flush(); }
    bool lock(LockMode mode) override { return f_->lock(mode); }
    bool close() override { return f_->close(); }
    int last_error() const override { return error_ ? error_ : f_->last_error(); }
    const std::string& path() const override { return f_->path(); }

private:
    std::unique_ptr<File> f_;
    FaultInjectionFileSystem& owner_;
    int error_ = 0;
};

}  // namespace

FaultInjectionFileSystem::FaultInjectionFileSystem(std::unique_ptr<FileSystem> base) : base_(std::move(base)) {}
FaultInjectionFileSystem::~FaultInjectionFileSystem() = default;

void FaultInjectionFileSystem::arm(std::uint64_t at, Fault fault, int dos_error) {
    at_ = at;
    fault_ = fault;
    dos_error_ = dos_error;
}

// count_ numbers every guarded call from 1. With arm(5, Fault::Fail), the fifth call and every
// later one fail; with Fault::Stop, only the fifth call stops. With Fault::DiskFull, the fifth and
// later calls fail only if they write, create, copy or make a directory, so a remove or rename
// still succeeds.
Fault FaultInjectionFileSystem::begin(Kind kind, std::string_view, std::string_view) {
    ++count_;
    // The refused error is cleared at each call, so it stands only for the call that refuse()
    // answered.
    error_ = 0;
    if (fault_ == Fault::None || count_ < at_) return Fault::None;
    if (fault_ == Fault::Stop && count_ != at_) return Fault::None;
    if (fault_ == Fault::DiskFull) {
        const bool needs_space = kind == Kind::Write || kind == Kind::Create || kind == Kind::Copy || kind == Kind::MakeDir;
        return needs_space ? Fault::Fail : Fault::None;
    }
    return fault_;
}

void FaultInjectionFileSystem::done(Kind kind, std::string_view path, std::string_view from) {
    if (observer_) observer_({count_, kind, std::string(path), std::string(from)});
}

void FaultInjectionFileSystem::stop() {
    // When the handler returns, abort() still follows, so a stopped call never returns to its
    // caller.
    if (stop_) stop_();
    std::abort();   // a stop without a handler must never go on as if nothing happened
}

bool FaultInjectionFileSystem::refuse() {
    error_ = dos_error_;
    return false;
}

template <typename Call>
bool FaultInjectionFileSystem::guarded(Kind kind, std::string_view path, std::string_view from, Call call) {
    switch (begin(kind, path, from)) {
    case Fault::Fail:
    case Fault::DiskFull: return refuse();
    case Fault::Stop: stop(); return false;
    case Fault::None: break;
    }
    bool r = call();
    done(kind, path, from);
    return r;
}

bool FaultInjectionFileSystem::set_attributes(std::string_view path, unsigned bits) {
    return guarded(Kind::Attributes, path, {}, [&] { return base_->set_attributes(path, bits); });
}
bool FaultInjectionFileSystem::set_file_time(std::string_view path, const FileTime& t) {
    return guarded(Kind::FileTime, path, {}, [&] { return base_->set_file_time(path, t); });
}
bool FaultInjectionFileSystem::remove_file(std::string_view path) {
    return guarded(Kind::Remove, path, {}, [&] { return base_->remove_file(path); });
}
bool FaultInjectionFileSystem::make_dir(std::string_view path) {
    return guarded(Kind::MakeDir, path, {}, [&] { return base_->make_dir(path); });
}
bool FaultInjectionFileSystem::remove_dir(std::string_view path) {
    return guarded(Kind::RemoveDir, path, {}, [&] { return base_->remove_dir(path); });
}
bool FaultInjectionFileSystem::rename(std::string_view from, std::string_view to) {
    return guarded(Kind::Rename, to, from, [&] { return base_->rename(from, to); });
}
bool FaultInjectionFileSystem::replace(std::string_view source, std::string_view target) {
    return guarded(Kind::Replace, target, source, [&] { return base_->replace(source, target); });
}
bool FaultInjectionFileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    return guarded(Kind::Copy, to, from, [&] { return base_->copy_file(from, to, overwrite); });
}

std::optional<std::uint64_t> FaultInjectionFileSystem::free_space(std::string_view path) const {
    // A preset free-space value, when set, is reported instead of the wrapped system's.
    if (free_space_) return free_space_;
    return base_->free_space(path);
}

std::unique_ptr<File> FaultInjectionFileSystem::open(std::string_view path, OpenMode mode) {
    // Opening is not counted; only the wrapped file's later writes and truncates are.
    auto f = base_->open(path, mode);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(std::move(f), *this);
}

std::unique_ptr<File> FaultInjectionFileSystem::create(std::string_view path) {
    switch (begin(Kind::Create, path)) {
    case Fault::Fail:
    case Fault::DiskFull: refuse(); return nullptr;
    case Fault::Stop: stop(); return nullptr;
    case Fault::None: break;
    }
    auto f = base_->create(path);
    // done() is reported even when the wrapped create returned no file.
    done(Kind::Create, path);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(std::move(f), *this);
}

}  // namespace qaro
