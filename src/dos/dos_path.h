// The DOS path rules both host file systems share, with no host call: drive letters mapped to
// host directories, a current directory per drive, "X:REL" (relative to X's current directory),
// "\DIR" (root of the current drive), "." and "..", and which names a file may have on disk.
// Each host supplies only the look-up of a name in a host directory (without regard to case on
// POSIX; the Windows file system does that itself).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qaro {

// Upper-case drive letter -> host directory (no trailing separator except for a host root
// such as "/" or "C:\").
using DriveMap = std::map<char, std::string>;

// "C=/srv/qaro/c;D=/media/cdrom" -> {C: "/srv/qaro/c", D: "/media/cdrom"}. Malformed items are
// skipped; trailing separators are dropped.
DriveMap parse_drive_map(std::string_view spec);

// Longest full DOS path ("X:\DIR\NAME.EXT") a file or directory may have: the 260 characters of
// MAX_PATH less the terminating NUL.
constexpr std::size_t kMaxDosPath = 259;

// True for a name the system takes for a device in any directory: CON, NUL, AUX, PRN, COM1..COM9,
// LPT1..LPT9, in any letter case, with or without an extension and trailing blanks ("nul.txt",
// "Com1.dat", "CON ").
bool is_device_name(std::string_view component);

// The name a component has on disk: trailing dots and blanks are dropped ("NAME." is "NAME"), as
// the system does on every host. "." and ".." stay.
std::string_view disk_name(std::string_view component);

// doserr::kNone when `component` may name a file or directory on disk; doserr::kInvalidName for
// control characters, the characters < > : " | (and ? * unless `wildcards`), a name left empty
// by disk_name ("...", ". ") or a device name.
int name_error(std::string_view component, bool wildcards = false);

struct ResolvedPath {
    char drive = 0;                   // upper-case letter
    std::vector<std::string> parts;   // components after "." and ".." are applied
};

class DriveTable {
public:
    // `separator`: the host's directory separator; `host_nocase`: host paths compare without
    // regard to ASCII letter case (Windows).
    DriveTable(DriveMap drives, char separator, bool host_nocase);

    // The current drive and its directory from the host working directory: the mapped drive
    // whose directory holds it (the deepest when several do). Elsewhere: C: when mapped, else
    // the first mapped letter.
    void stand_in(std::string_view host_cwd);

    const DriveMap& drives() const { return drives_; }
    bool mapped(char letter) const;
    char current_drive() const { return cur_drive_; }
    void set_current_drive(char letter);
    // "DIR\SUB" of a drive (0: the current one), "" at its root.
    std::string current_dir(char letter = 0) const;
    void set_current_dir(char letter, std::string rel);

    // A DOS path to its drive and components. With `check`, every component must pass
    // name_error (the last one may hold wildcards when `pattern`) and the full path must fit
    // kMaxDosPath. Fails with `error` set: doserr::kInvalidDrive (unmapped letter),
    // kPathNotFound (a UNC name), kInvalidName, kFilenameTooLong.
    std::optional<ResolvedPath> resolve(std::string_view path, int& error, bool check = true,
                                        bool pattern = false) const;
    static std::string dos_text(const ResolvedPath& r);   // "X:\A\B"

    // The host path of a resolved path: the drive's directory plus the components, each one
    // that exists spelled as on disk (`find` gives the on-disk name of `name` in host directory
    // `dir`, or nothing); from the first missing one on, the given spelling.
    using Finder = std::function<std::optional<std::string>(const std::string& dir, const std::string& name)>;
    std::string host_of(const ResolvedPath& r, const Finder& find) const;
    std::string host_join(std::string_view dir, std::string_view name) const;

    // The drive and DOS components of an absolute host path inside a mapped drive (the deepest
    // drive that holds it); nothing when no drive does.
    std::optional<ResolvedPath> locate(std::string_view host_abs) const;

private:
    bool host_prefix(std::string_view host, std::string_view root, std::string_view& rest) const;

    DriveMap drives_;
    char sep_;
    bool nocase_;
    char cur_drive_ = 'C';
    std::map<char, std::string> cur_dirs_;
};

}  // namespace qaro
