// A system directory's tree as the scenario tests of the pre-update copy compare it: every file and
// directory with its bytes, its read-only bit (the owner's write permission) and the extended
// attribute that holds the other DOS attributes.
#pragma once

#include <sys/xattr.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "scenario.h"

namespace qaro::scenario {

inline std::string dos_attributes(const fsys::path& p) {
    char buf[32] = {};
    ssize_t n = ::getxattr(p.c_str(), "user.qaro.dosattr", buf, sizeof buf - 1);
    std::string a = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("-");
    auto perms = fsys::status(p).permissions();
    return a + ((perms & fsys::perms::owner_write) == fsys::perms::none ? " R" : "");
}

// Relative path -> "attributes|bytes"; the top-level directories named in `skip` (upper case) are
// left out.
inline std::map<std::string, std::string> system_tree(const std::string& root,
                                                      const std::set<std::string>& skip = {"_VOR_KOP", "MODYFIK"}) {
    std::map<std::string, std::string> out;
    for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
        std::string rel = fsys::relative(it->path(), root).generic_string();
        std::string top = rel.substr(0, rel.find('/'));
        for (auto& c : top) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (skip.count(top)) {
            it.disable_recursion_pending();
            continue;
        }
        out[rel] = dos_attributes(it->path()) + "|" + (it->is_regular_file() ? read_file(it->path()) : std::string("<dir>"));
    }
    return out;
}

// The paths in which two trees differ, one per line.
inline std::string tree_differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string s;
    for (auto& [k, v] : a)
        if (!b.count(k)) s += "  only in the first: " + k + "\n";
        else if (b.at(k) != v) s += "  differs: " + k + "\n";
    for (auto& [k, v] : b)
        if (!a.count(k)) s += "  only in the second: " + k + "\n";
    return s;
}

}  // namespace qaro::scenario
