#include "tools/system_lock.h"

#include <random>

#include "services/snapshot_dir.h"
#include "dos/dos_error_text.h"

namespace qaro {

SystemLock::Result SystemLock::take(std::string_view sysdir) {
    release();
    path_ = add_backslash(sysdir) + std::string(kLockFileName);
    error_ = 0;
    auto st = fs().stat(path_);
    if (st && st->link) return Result::Link;
    if (st && (st->attributes & attr::kDirectory)) {
        error_ = doserr::kAccessDenied;
        return Result::Failed;
    }
    // Made by whichever run comes first; two runs that both make it open the same file.
    std::unique_ptr<File> f = st ? fs().open(path_, OpenMode::ReadWrite) : fs().create(path_);
    if (!f) {
        error_ = fs().last_error();
        return Result::Failed;
    }
    if (!st) fs().set_attributes(path_, attr::kHidden);
    if (!f->lock(LockMode::Exclusive)) return Result::Busy;
    // The file locked must still be the one of that name: a holder that let go in between
    // removed it, and another run may have made and locked a new one.
    static std::mt19937_64 rng{std::random_device{}()};
    const std::string mark = std::to_string(rng()) + "\r\n";
    if (!f->truncate(0) || !f->write_at(0, mark.data(), mark.size())) {
        error_ = f->last_error() ? f->last_error() : doserr::kWriteFault;
        return Result::Failed;
    }
    std::string back;
    if (!fs().read_all(path_, back) || back != mark) return Result::Busy;
    file_ = std::move(f);
    return Result::Held;
}

std::string SystemLock::refusal(Result r) const {
    switch (r) {
    case Result::Held: break;
    case Result::Busy: return "another update of this system is running (" + path_ + " is locked)";
    case Result::Link: return "the lock file " + path_ + " is a link, which an update never follows";
    case Result::Failed: return "the system cannot be locked for the update: " + path_ + ": " + dos_error_text(error_);
    }
    return "";
}

void SystemLock::release() {
    if (!file_) return;
    fs().remove_file(path_);
    file_.reset();
}

}  // namespace qaro
