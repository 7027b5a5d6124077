/*
 * Decides which DOS paths a confined batch may touch by comparing upper-cased full paths, resolved
 * through fs(), with the root and with the protected trees. The root and the protected trees are
 * resolved once, against the current directory of that moment. allows consults the protected trees
 * first, so they refuse paths even when no root is set.
 */
#include "shell/confinement.h"

#include "dos/file_system.h"
#include "values/value.h"
#include "values/wildcard.h"

namespace qaro::shell {

Confinement::Confinement(std::string_view root) {
    // An empty root stands for the current directory, and upper-casing makes every later
    // comparison case-insensitive.
    root_ = upper(fs().full_path(root.empty() ? std::string_view(".") : root));
    // "C:\" stays; "C:\QARO\" loses its backslash.
    if (root_.size() > 3 && root_.back() == '\\') root_.pop_back();
}

namespace {

// Empty parts are dropped, so "C:\A\\B\" gives {"C:", "A", "B"}.
std::vector<std::string> split_parts(const std::string& full) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= full.size()) {
        auto j = full.find('\\', i);
        if (j == std::string::npos) j = full.size();
        if (j > i) parts.push_back(full.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

}  // namespace

void Confinement::protect(std::string_view dir) { protected_.push_back(split_parts(upper(fs().full_path(dir)))); }

bool Confinement::in_protected(std::string_view path) const {
    if (protected_.empty()) return false;
    auto parts = split_parts(upper(fs().full_path(path)));
    for (auto& tree : protected_) {
        if (parts.size() < tree.size()) continue;
        // Protected "C:\QARO\OLD" is not hit by "C:\QARO\*.*" (same depth, wildcard last). It is
        // hit by "C:\QARO\OLD" or by "C:\QARO\OLD\*.*", whose leading parts match each tree part
        // through wildcard_match.
        if (parts.size() == tree.size() && has_wildcards(parts.back())) continue;
        bool inside = true;
        for (std::size_t i = 0; i < tree.size() && inside; ++i) inside = wildcard_match(parts[i], tree[i]);
        if (inside) return true;
    }
    return false;
}

bool Confinement::allows(std::string_view path) const {
    if (in_protected(path)) return false;
    if (!active()) return true;
    std::string full = upper(fs().full_path(path));
    // full_path gives a path back unchanged when it cannot resolve it (unavailable drive, UNC
    // name): such a text never starts with "X:\".
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return false;
    if (full == root_) return true;
    // The added backslash keeps "C:\QAROX" outside the root "C:\QARO"; a drive root such as "C:\"
    // already ends in one.
    std::string prefix = root_.back() == '\\' ? root_ : root_ + "\\";
    return full.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace qaro::shell
