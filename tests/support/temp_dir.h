// A fresh directory under the host's temporary directory for one test, removed with everything
// in it (read-only files and directories included) when the object goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qaro::test {

// Makes a new directory "<temp>/<prefix>-<random>"; throws when none can be made.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(random()));
        auto dir = base / (std::string(prefix) + (prefix.empty() || prefix.back() == '-' ? "" : "-") + name);
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) return std::filesystem::canonical(dir);   // false: it existed
    }
    throw std::runtime_error("no temporary directory can be made under " + base.string());
}

// Removes a tree whatever the permissions of its files and directories.
inline void remove_tree(const std::filesystem::path& dir) {
    // Every step with an error code: this runs in destructors, where a throw ends the program.
    std::error_code ec, ignored;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(dir, ignored);
}

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "qaro-test") : path_(make_temp_dir(prefix)) {}
    ~TempDir() { remove_tree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Host path of a file or directory below it ("FIRMA/X.DBF").
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace qaro::test
