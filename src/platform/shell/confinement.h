// The tree a package's batch may touch. While the installer runs an unpacking batch, every path
// a file command, a redirection, a called batch or the unpacker reads or writes must lie inside
// the directory the batch was started for; anything else is refused before it is touched.
#pragma once

#include <string>
#include <string_view>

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
    // True when `path` (relative to the current drive and directory, wildcards allowed) names
    // the root or something below it. A path on an unavailable drive is outside.
    bool allows(std::string_view path) const;

private:
    std::string root_;
};

}  // namespace qaro::shell
