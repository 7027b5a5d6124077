#include "platform/shell/confinement.h"

#include "platform/file_system.h"
#include "platform/value.h"

namespace qaro::shell {

Confinement::Confinement(std::string_view root) {
    root_ = upper(fs().full_path(root.empty() ? std::string_view(".") : root));
    // "C:\" stays; "C:\QARO\" loses its backslash.
    if (root_.size() > 3 && root_.back() == '\\') root_.pop_back();
}

bool Confinement::allows(std::string_view path) const {
    if (!active()) return true;
    std::string full = upper(fs().full_path(path));
    // full_path gives a path back unchanged when it cannot resolve it (unavailable drive, UNC
    // name): such a text never starts with "X:\".
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return false;
    if (full == root_) return true;
    std::string prefix = root_.back() == '\\' ? root_ : root_ + "\\";
    return full.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace qaro::shell
