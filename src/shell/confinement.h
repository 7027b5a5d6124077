// The tree a package's batch may touch. While the installer runs an unpacking batch, every path
// a file command, a redirection, a called batch or the unpacker reads or writes must lie inside
// the directory the batch was started for; anything else is refused before it is touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qaro::shell {

class Confinement {
public:
    Confinement() = default;   // no limit: every path is allowed
    // `root` is any DOS path of a directory; it is made absolute against the current drive and
    // directory now.
    explicit Confinement(std::string_view root);

    bool active() const { return !root_.empty(); }
    // The root as a full DOS path ("C:\QARO"); empty without a limit.
    const std::string& root() const { return root_; }
    // Puts the tree of `dir` (inside the root) out of reach: the installer's copy of the system
    // before an update must not be touched by the package it is protecting against.
    void protect(std::string_view dir);
    // True when `path` (relative to the current drive and directory, wildcards allowed) names
    // the root or something below it, and nothing in a protected tree. A path on an unavailable
    // drive is outside.
    bool allows(std::string_view path) const;
    // True when `path` could name a protected directory or something in it. A wildcard in a
    // path's last part beside a protected directory does not count: file commands pass
    // directories by.
    bool in_protected(std::string_view path) const;

private:
    std::string root_;
    std::vector<std::vector<std::string>> protected_;   // each protected tree, split into its parts
};

}  // namespace qaro::shell
