/*
 * Turns DOS path text into a drive letter plus a list of components and back, with no host call.
 * parse_drive_map builds the letter-to-directory table. DriveTable keeps that table with the
 * current drive and a current directory per drive. resolve applies them to relative input and
 * checks each component with name_error. host_of and locate translate between resolved paths and
 * host paths; host_of asks a caller-supplied Finder for on-disk spellings. Until stand_in runs,
 * the current drive is the constructor's choice and every drive stands at its root.
 */
#include "dos/dos_path.h"

#include <algorithm>

#include "dos/file_system.h"
#include "values/value.h"

namespace qaro {

namespace {

// ASCII only: other bytes pass through unchanged, so non-ASCII letters keep their case.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_dos_sep(char c) { return c == '\\' || c == '/'; }

// Runs of separators, and leading or trailing ones, yield no empty components: "\A\\B\" gives
// {"A","B"}, and "" gives none.
std::vector<std::string> split_parts(std::string_view s) {
    std::vector<std::string> r;
    std::string cur;
    for (char c : s) {
        if (is_dos_sep(c)) {
            if (!cur.empty()) r.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) r.push_back(cur);
    return r;
}

bool host_root(std::string_view dir, char sep) {
    // "/" on POSIX; "C:\" (or "\\?\C:\") on Windows.
    return !dir.empty() && dir.back() == sep;
}

}  // namespace

DriveMap parse_drive_map(std::string_view spec) {
    DriveMap r;
    std::size_t start = 0;
    // The `<=` gives a spec ending in ";" one last pass with an empty item, which the size check
    // below skips.
    while (start <= spec.size()) {
        auto end = spec.find(';', start);
        if (end == std::string_view::npos) end = spec.size();
        auto item = spec.substr(start, end - start);
        // "C=" alone is skipped, so no drive maps to an empty directory. Because the letter is
        // upper-cased, "c=/x" and "C=/y" share one key and the later item wins.
        if (item.size() >= 3 && item[1] == '=' && is_letter(item[0])) {
            std::string dir(item.substr(2));
            // A trailing separator goes, except where it is the whole root ("/", "X:\").
            while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\') &&
                   !(dir.size() == 3 && dir[1] == ':'))
                dir.pop_back();
            r[up(item[0])] = dir;
        }
        start = end + 1;
    }
    return r;
}

bool is_device_name(std::string_view component) {
    // With no dot, substr takes the whole component. Blanks before the dot are dropped next, so
    // "CON .txt" still counts as a device.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string u = upper(base);
    for (std::string_view d : {"CON", "NUL", "AUX", "PRN"})
        if (u == d) return true;
    // Exactly four letters ending in a digit 1-9, so neither "COM0" nor "COM10" is a device.
    if (u.size() == 4 && (u.compare(0, 3, "COM") == 0 || u.compare(0, 3, "LPT") == 0))
        return u[3] >= '1' && u[3] <= '9';
    return false;
}

std::string_view disk_name(std::string_view component) {
    if (component == "." || component == "..") return component;
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.remove_suffix(1);
    return component;
}

// Characters are checked first, then "." and "..", then emptiness after disk_name, then device
// names; the first failure decides.
int name_error(std::string_view component, bool wildcards) {
    for (char c : component) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return doserr::kInvalidName;
        if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|') return doserr::kInvalidName;
        if (!wildcards && (c == '?' || c == '*')) return doserr::kInvalidName;
    }
    if (component == "." || component == "..") return doserr::kNone;
    if (disk_name(component).empty()) return doserr::kInvalidName;
    if (is_device_name(component)) return doserr::kInvalidName;
    return doserr::kNone;
}

DriveTable::DriveTable(DriveMap drives, char separator, bool host_nocase) : sep_(separator), nocase_(host_nocase) {
    for (auto& [letter, dir] : drives) drives_[up(letter)] = dir;
    // C: when mapped, or when nothing is mapped (resolve then refuses every path with
    // kInvalidDrive). Otherwise it is the lowest mapped letter, since std::map keeps its keys
    // sorted.
    cur_drive_ = drives_.count('C') || drives_.empty() ? 'C' : drives_.begin()->first;
}

// Matches root only as a whole path component: root "/srv/c" takes "/srv/c" (rest "") and
// "/srv/c/x" (rest "x") but not "/srv/cd", whose rest "d" does not start with a separator. A host
// root such as "/" already ends in its own separator.
bool DriveTable::host_prefix(std::string_view host, std::string_view root, std::string_view& rest) const {
    if (host.size() < root.size()) return false;
    std::string_view head = host.substr(0, root.size());
    if (nocase_ ? !equal_nocase(head, root) : head != root) return false;
    rest = host.substr(root.size());
    if (rest.empty()) return true;
    if (host_root(root, sep_)) return true;
    if (rest[0] != sep_) return false;
    rest.remove_prefix(1);
    return true;
}

std::optional<ResolvedPath> DriveTable::locate(std::string_view host_abs) const {
    // A single trailing separator is dropped, so "/srv/c/" matches drive "/srv/c". A bare root "/"
    // or "X:\" keeps its separator, and so does the second of a doubled pair.
    while (host_abs.size() > 1 && host_abs.back() == sep_ && !host_root(host_abs.substr(0, host_abs.size() - 1), sep_) &&
           !(host_abs.size() == 3 && host_abs[1] == ':'))
        host_abs.remove_suffix(1);
    std::optional<ResolvedPath> best;
    std::size_t best_len = 0;
    for (auto& [letter, root] : drives_) {
        std::string_view rest;
        if (!host_prefix(host_abs, root, rest)) continue;
        // The longest matching root wins: with C at "/srv" and D at "/srv/d", "/srv/d/x" gives D:
        // with part "x", not C: with parts "d" and "x".
        if (best && root.size() <= best_len) continue;
        ResolvedPath r;
        r.drive = letter;
        std::string text(rest);
        if (sep_ != '\\') std::replace(text.begin(), text.end(), sep_, '\\');
        r.parts = split_parts(text);
        best = std::move(r);
        best_len = root.size();
    }
    return best;
}

// A working directory outside every drive changes nothing. Otherwise the current directory of
// every other drive is reset to its root.
void DriveTable::stand_in(std::string_view host_cwd) {
    if (auto r = locate(host_cwd)) {
        cur_drive_ = r->drive;
        cur_dirs_.clear();
        std::string rel;
        for (std::size_t i = 0; i < r->parts.size(); ++i) rel += (i ? "\\" : "") + r->parts[i];
        cur_dirs_[r->drive] = rel;
    }
}

bool DriveTable::mapped(char letter) const { return drives_.count(up(letter)) != 0; }

void DriveTable::set_current_drive(char letter) { cur_drive_ = up(letter); }

std::string DriveTable::current_dir(char letter) const {
    // Letter 0 picks the current drive; a drive never given a directory reads as its root "".
    auto it = cur_dirs_.find(letter ? up(letter) : cur_drive_);
    return it == cur_dirs_.end() ? std::string() : it->second;
}

void DriveTable::set_current_dir(char letter, std::string rel) { cur_dirs_[up(letter)] = std::move(rel); }

std::optional<ResolvedPath> DriveTable::resolve(std::string_view path, int& error, bool check, bool pattern) const {
    ResolvedPath r;
    std::string_view rest = path;
    // Two leading separators, as in "\\server\share" or "//x", are refused before any drive
    // look-up.
    if (rest.size() >= 2 && is_dos_sep(rest[0]) && is_dos_sep(rest[1])) {   // UNC names are not ours
        error = doserr::kPathNotFound;
        return std::nullopt;
    }
    if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
        r.drive = up(rest[0]);
        rest.remove_prefix(2);
    } else {
        r.drive = cur_drive_;
    }
    if (!drives_.count(r.drive)) {
        error = doserr::kInvalidDrive;
        return std::nullopt;
    }
    // Without a leading separator the path continues from the drive's current directory: with C's
    // current directory "A\B", "C:..\X" gives {"A","X"}.
    if (rest.empty() || !is_dos_sep(rest[0])) r.parts = split_parts(current_dir(r.drive));
    auto given = split_parts(rest);
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& p = given[i];
        if (check) {
            if (int e = name_error(p, pattern && i + 1 == given.size())) {
                error = e;
                return std::nullopt;
            }
        }
        if (p == ".") continue;
        if (p == "..") {
            // ".." at the root stays at the root rather than failing.
            if (!r.parts.empty()) r.parts.pop_back();
            continue;
        }
        // The mask of a pattern keeps its trailing dots and blanks, since "*." is not "*". Other
        // components take their on-disk name whenever checking is on.
        bool mask = pattern && i + 1 == given.size();
        r.parts.emplace_back(check && !mask ? disk_name(p) : std::string_view(p));
    }
    if (check) {
        // Counts "X:", a backslash before each component, or the single root backslash: "C:\A\BC"
        // is 2 + 2 + 3 = 7.
        std::size_t length = 2;   // "X:"
        for (auto& p : r.parts) length += 1 + p.size();
        if (r.parts.empty()) ++length;
        if (length > kMaxDosPath) {
            error = doserr::kFilenameTooLong;
            return std::nullopt;
        }
    }
    return r;
}

std::string DriveTable::dos_text(const ResolvedPath& r) {
    std::string s(1, r.drive);
    s += ":\\";
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        if (i) s += '\\';
        s += r.parts[i];
    }
    return s;
}

// No separator is added after a host root, so "/" and "a" give "/a", not "//a".
std::string DriveTable::host_join(std::string_view dir, std::string_view name) const {
    std::string s(dir);
    if (!host_root(s, sep_)) s += sep_;
    s += name;
    return s;
}

// The drive must be mapped, since drives_.at throws otherwise. After the first miss no later
// component is looked up, as nothing can exist under a missing directory. Without a finder, every
// component keeps the given spelling.
std::string DriveTable::host_of(const ResolvedPath& r, const Finder& find) const {
    std::string host = drives_.at(r.drive);
    bool exists = true;
    for (auto& p : r.parts) {
        std::string name = p;
        if (exists && find) {
            if (auto f = find(host, p))
                name = *f;
            else
                exists = false;
        }
        host = host_join(host, name);
    }
    return host;
}

}  // namespace qaro
