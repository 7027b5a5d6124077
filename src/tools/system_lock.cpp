#include "tools/system_lock.h"

#include "instal/services/snapshot_dir.h"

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
    file_ = std::move(f);
    return Result::Held;
}

}  // namespace qaro
