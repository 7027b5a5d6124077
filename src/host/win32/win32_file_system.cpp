/*
 * Serves the DOS-style file system on Windows: a DOS path is resolved through the drive table to a
 * host path, widened to UTF-16, given the "\\?\" prefix when long, and passed to the Win32 file
 * calls. Nearly every operation starts with to_wide, which also refuses a drive letter with
 * nothing behind it; a failure is recorded through fail() with a DOS error number, mapped by
 * dos_error_from_win32 or chosen directly, and a success through ok(). open and create return a
 * Win32File, which keeps its own position and reads and writes at explicit offsets, and takes its
 * lock on one byte far past the data. Names read back from disk keep their on-disk case through
 * find_name, while list matches names by the DOS wildcard rules instead of the system's.
 */
#include "host/win32/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "host/host_time.h"
#include "values/value.h"
#include "values/wildcard.h"
#include "host/win32/win32_error.h"
#include "host/win32/win32_text.h"

namespace qaro {

namespace {

// entry_of masks the Win32 attribute word with these bits and set_attributes writes DOS bits
// straight into one, which rests on the DOS bits and the matching FILE_ATTRIBUTE_ values sharing
// positions.
constexpr unsigned kDosBits = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory | attr::kArchive;
// The byte table locks are taken on: far past the end of any table, so that the lock never bars
// reading or writing the data itself (Windows locks are mandatory).
constexpr std::uint64_t kLockOffset = 0x7FFFFFFF00000000ULL;

// ASCII-only upper-casing for drive letters; every other byte passes unchanged.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// "\\?\" in front of a long absolute path, so that the Win32 calls take it whole.
std::wstring long_form(std::wstring p) {
    // Only a drive-absolute path ("C:\...") gets the prefix; a relative, UNC or already prefixed
    // path has no ':' at index 1 and is left alone. The threshold sits 12 below MAX_PATH because
    // CreateDirectoryW has a shorter limit than the other calls.
    if (p.size() >= MAX_PATH - 12 && p.size() >= 3 && p[1] == L':' && p[2] == L'\\') return L"\\\\?\\" + p;
    return p;
}

// Joins the two 32-bit halves into one tick count, moves it to the Unix epoch and divides by ten
// million ticks a second, dropping any fraction of a second.
std::uint64_t unix_of(const FILETIME& ft) {
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100 ns ticks since 1601-01-01 UTC.
    return (u.QuadPart - 116444736000000000ULL) / 10000000ULL;
}

// The inverse of unix_of: seconds times ten million ticks, plus the same epoch offset, split back
// into the two halves a FILETIME stores.
FILETIME filetime_of(std::int64_t unix_seconds) {
    ULARGE_INTEGER u;
    u.QuadPart = static_cast<std::uint64_t>(unix_seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    return ft;
}

// A reparse point that stands for another name (a symbolic link, a junction): a link. Other
// reparse points (deduplicated or cloud files) are read like plain files.
bool is_link(DWORD attributes, DWORD tag) {
    // Both tests are needed, since a tag means something only while the reparse-point attribute is
    // set.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// Builds the DirEntry that stat and list both return: the write time becomes local DOS time
// through local_file_time, only the DOS attribute bits survive, a directory keeps the default
// size, and `changed` is the raw 64-bit write time in 100 ns ticks, not rounded to seconds as
// `time` is.
DirEntry entry_of(const std::string& name, DWORD attributes, const FILETIME& written, std::uint64_t size, DWORD tag) {
    DirEntry e;
    e.name = name;
    e.time = local_file_time(static_cast<std::int64_t>(unix_of(written)));
    e.attributes = attributes & kDosBits;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) e.size = size;
    e.link = is_link(attributes, tag);
    e.changed = static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    return e;
}

// The reparse tag of the entry at `w` (0 when it is no reparse point or cannot be read).
DWORD reparse_tag(const std::wstring& w) {
    WIN32_FIND_DATAW fd;
    // A find call describes the entry itself rather than its target and leaves the reparse tag in
    // dwReserved0.
    HANDLE h = ::FindFirstFileExW(w.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return 0;
    ::FindClose(h);
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
}

// INVALID_FILE_ATTRIBUTES when the entry is missing or cannot be read; callers then read
// GetLastError for the reason.
DWORD attributes_of(const std::wstring& w) { return ::GetFileAttributesW(w.c_str()); }

// Cuts off the last component but keeps a root's trailing backslash so the result still names a
// directory: "C:\A" gives "C:\", "\\?\C:\A" gives "\\?\C:\", and a root comes back unchanged,
// which is how free_space knows to stop climbing.
std::wstring parent_of(const std::wstring& w) {
    auto i = w.find_last_of(L'\\');
    if (i == std::wstring::npos) return w;
    if (i == 2 && w[1] == L':') return w.substr(0, 3);
    if (i > 0 && w.compare(0, 4, L"\\\\?\\") == 0 && i == 6) return w.substr(0, 7);
    return w.substr(0, i);
}

// An open host file behind the File interface. It keeps its own position pos_ and passes it in an
// OVERLAPPED on every read and write, so the handle's own file pointer plays no part except in
// truncate; err_ holds the DOS error of the last call, 0 after a success.
class Win32File : public File {
public:
    Win32File(HANDLE h, std::string path, bool writable) : h_(h), path_(std::move(path)), writable_(writable) {}
    ~Win32File() override { close(); }

    // Reads in pieces of at most 2^30 bytes, since one ReadFile takes a DWORD count, until n bytes
    // arrive or the end is met. A short read is a success: asking for 100 bytes 30 before the end
    // returns 30 and moves pos_ by 30.
    long long read(void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD got = 0;
            OVERLAPPED ov{};
            std::uint64_t at = pos_ + done;
            ov.Offset = static_cast<DWORD>(at);
            ov.OffsetHigh = static_cast<DWORD>(at >> 32);
            if (!::ReadFile(h_, static_cast<char*>(buf) + done, want, &got, &ov)) {
                // With an explicit offset, reading at or past the end reports ERROR_HANDLE_EOF;
                // that ends the read instead of failing it.
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                err_ = doserr::kReadFault;
                return -1;
            }
            // Zero bytes with no error is also the end of the file.
            if (got == 0) break;
            done += got;
        }
        pos_ += done;
        err_ = 0;
        return static_cast<long long>(done);
    }
    // Writes in the same 2^30-byte pieces starting at pos_; pos_ advances only when all n bytes
    // went out, so after a failure partway it stays at the start of the write.
    long long write(const void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD put = 0;
            OVERLAPPED ov{};
            std::uint64_t at = pos_ + done;
            ov.Offset = static_cast<DWORD>(at);
            ov.OffsetHigh = static_cast<DWORD>(at >> 32);
            // A call that succeeds yet writes nothing counts as a failure, or the loop would spin
            // forever.
            if (!::WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, &ov) || put == 0) {
                err_ = dos_error_from_win32(::GetLastError());
                // Access denied, or no error code at all after a zero-byte write, is reported as a
                // write fault.
                if (err_ == doserr::kAccessDenied || err_ == doserr::kNone) err_ = doserr::kWriteFault;
                return -1;
            }
            done += put;
        }
        pos_ += done;
        err_ = 0;
        return static_cast<long long>(done);
    }
    // Only moves pos_, so any offset is accepted: a read there afterwards returns 0 bytes, and a
    // write there extends the file.
    bool seek(std::uint64_t offset) override {
        pos_ = offset;
        err_ = 0;
        return true;
    }
    std::uint64_t tell() const override { return pos_; }
    // Asked of the system on every call, so it includes what other handles have written.
    std::optional<std::uint64_t> size() override {
        LARGE_INTEGER s;
        if (!::GetFileSizeEx(h_, &s)) {
            err_ = dos_error_from_win32(::GetLastError());
            return std::nullopt;
        }
        err_ = 0;
        return static_cast<std::uint64_t>(s.QuadPart);
    }
    // Sets the end through the handle's own file pointer, which reads and writes never use, and
    // leaves pos_ alone, so a position past the new end stays where it was.
    bool truncate(std::uint64_t length) override {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(length);
        if (!::SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(h_)) {
            err_ = dos_error_from_win32(::GetLastError());
            return false;
        }
        err_ = 0;
        return true;
    }
    bool flush() override {
        // A handle opened for reading has nothing to flush (and the call would be refused).
        if (writable_ && !::FlushFileBuffers(h_)) {
            err_ = doserr::kWriteFault;
            return false;
        }
        err_ = 0;
        return true;
    }
    bool lock(LockMode mode) override {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(kLockOffset);
        ov.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
        // A second lock through the same handle replaces the first, as on POSIX.
        if (locked_) {
            ::UnlockFileEx(h_, 0, 1, 0, &ov);
            locked_ = false;
        }
        // Without LOCKFILE_EXCLUSIVE_LOCK the lock is shared, so several readers can hold it
        // together; LOCKFILE_FAIL_IMMEDIATELY makes a held lock fail at once instead of waiting.
        DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        // If this fails after the unlock above, the handle holds no lock at all.
        if (!::LockFileEx(h_, flags, 0, 1, 0, &ov)) {
            err_ = doserr::kSharingViolation;
            return false;
        }
        locked_ = true;
        err_ = 0;
        return true;
    }
    bool close() override {
        // A second call finds INVALID_HANDLE_VALUE and returns true, which the destructor relies
        // on after an explicit close.
        if (h_ == INVALID_HANDLE_VALUE) return true;
        BOOL r = ::CloseHandle(h_);   // releases the lock too
        h_ = INVALID_HANDLE_VALUE;
        if (!r) {
            err_ = doserr::kWriteFault;
            return false;
        }
        return true;
    }
    int last_error() const override { return err_; }
    const std::string& path() const override { return path_; }

private:
    HANDLE h_;
    std::string path_;
    // Whether the handle has GENERIC_WRITE, which FlushFileBuffers needs.
    bool writable_;
    // Whether this handle holds the byte lock, so lock() releases it before taking a new one.
    bool locked_ = false;
    // This File's own position; the system's pointer for h_ is not kept in step with it.
    std::uint64_t pos_ = 0;
    int err_ = 0;
};

// The on-disk spelling of `name` in host directory `dir` (the system finds it whatever the case).
std::optional<std::string> find_name(const std::string& dir, const std::string& name) {
    // "." and ".." are never looked up and come back as given.
    if (name == "." || name == "..") return name;
    // One backslash joins the two whether or not dir ends in one, so root "C:\" and "DATA" give
    // "C:\DATA".
    auto w = widen(dir + (dir.back() == '\\' ? "" : "\\") + name);
    if (!w) return std::nullopt;
    WIN32_FIND_DATAW fd;
    // Searching for one exact name matches that entry alone, and cFileName holds its on-disk
    // spelling; nullopt when it does not exist.
    HANDLE h = ::FindFirstFileExW(long_form(*w).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(h);
    return narrow(fd.cFileName);
}

// Makes a host path absolute against the process's current directory, then drops trailing
// backslashes except a root's: "C:\DATA\" becomes "C:\DATA" while "C:\" stays. A path that cannot
// be widened or resolved is returned as given.
std::string full_host_path(const std::string& p) {
    auto w = widen(p);
    if (!w) return p;
    // The first call asks for the size including the terminating null; the second returns the
    // length without it, hence the resize.
    DWORD n = ::GetFullPathNameW(w->c_str(), 0, nullptr, nullptr);
    if (n == 0) return p;
    std::wstring out(n, L'\0');
    n = ::GetFullPathNameW(w->c_str(), n, out.data(), nullptr);
    out.resize(n);
    std::string r = narrow(out);
    while (r.size() > 3 && r.back() == '\\') r.pop_back();
    return r;
}

// Same ask-for-size-then-fill pattern as full_host_path, with the same resize to drop the null.
std::string working_directory() {
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring w(n, L'\0');
    n = ::GetCurrentDirectoryW(n, w.data());
    w.resize(n);
    return narrow(w);
}

}  // namespace

// Each mapped root is made absolute and keyed by its upper-case letter before the table is built,
// so "d" and "D" name the same drive; the host working directory goes to stand_in, made absolute
// the same way.
Win32FileSystem::Win32FileSystem(DriveMap drives, const std::string& host_cwd) : HostFileSystem({}, '\\', true) {
    // No "insert a disk" box for an empty diskette or CD drive: the call just fails.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DriveMap roots;
    for (auto& [letter, dir] : drives) roots[up(letter)] = full_host_path(dir);
    table_ = DriveTable(std::move(roots), '\\', true);
    table_.stand_in(full_host_path(host_cwd));
}

std::unique_ptr<Win32FileSystem> Win32FileSystem::from_environment() {
    // Every letter is the machine's own; one that holds no drive now is refused when used
    // (drives come and go: a CD, a mapped network share, a drive defined after the start).
    DriveMap drives;
    for (char l = 'A'; l <= 'Z'; ++l) drives[l] = std::string(1, l) + ":\\";
    // The process's current directory at this moment is what the table is given.
    return std::make_unique<Win32FileSystem>(std::move(drives), working_directory());
}

std::unique_ptr<HostFileSystem> HostFileSystem::mapped(DriveMap drives, const std::string& host_cwd) {
    return std::make_unique<Win32FileSystem>(std::move(drives), host_cwd);
}
// The Environment is not consulted on Windows.
std::unique_ptr<HostFileSystem> HostFileSystem::from_environment(const Environment&) { return Win32FileSystem::from_environment(); }
// The real drives are already the host's paths.
std::unique_ptr<HostFileSystem> HostFileSystem::host_view() { return Win32FileSystem::from_environment(); }

std::optional<std::string> Win32FileSystem::dos_path_of(std::string_view host) const {
    // A relative host path is made absolute first, so it is placed against the process's current
    // directory; nullopt when the table cannot place it.
    auto r = table_.locate(full_host_path(std::string(host)));
    if (!r) return std::nullopt;
    return DriveTable::dos_text(*r);
}

std::optional<std::string> Win32FileSystem::to_host(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return std::nullopt;
    // Passes no name finder to host_of, unlike host_path and change_dir, which pass find_name to
    // take the on-disk case.
    return table_.host_of(*r, nullptr);
}

// The gate nearly every operation goes through: resolve the DOS path, refuse a plain drive root
// with nothing behind it, then widen and prefix when long. Callers return false on nullopt without
// setting an error of their own.
std::optional<std::wstring> Win32FileSystem::to_wide(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return std::nullopt;
    const std::string& root = table_.drives().at(r->drive);
    // Only a root of the form "X:\" is checked with GetDriveTypeW; a letter mapped to a directory
    // such as "C:\WORK" is not.
    if (root.size() == 3 && root[1] == ':') {
        // A letter with no drive behind it is an unavailable drive, as an unmapped one is.
        wchar_t w_root[4] = {static_cast<wchar_t>(root[0]), L':', L'\\', 0};
        if (::GetDriveTypeW(w_root) == DRIVE_NO_ROOT_DIR) {
            err_ = doserr::kInvalidDrive;
            return std::nullopt;
        }
    }
    auto h = std::optional<std::string>(table_.host_of(*r, nullptr));
    // A host path that cannot be turned into UTF-16 is an invalid name.
    auto w = widen(*h);
    if (!w) {
        err_ = doserr::kInvalidName;
        return std::nullopt;
    }
    return long_form(std::move(*w));
}

std::optional<std::string> Win32FileSystem::host_path(std::string_view path) const {
    int e = 0;
    // Resolves through the table alone, without to_wide's drive check; a resolve failure's error
    // number is stored here, since this const method reports through err_.
    auto r = table_.resolve(path, e, false);
    if (!r) {
        err_ = e;
        return std::nullopt;
    }
    return table_.host_of(*r, find_name);
}

std::optional<std::uint64_t> Win32FileSystem::free_space(std::string_view path) const {
    auto w = to_wide(path);
    if (!w) return std::nullopt;
    std::wstring dir = *w;
    // The nearest existing ancestor answers for a path that is yet to be made.
    for (;;) {
        DWORD a = attributes_of(dir);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) break;
        std::wstring up_dir = parent_of(dir);
        // A path with no existing directory anywhere up to its root gives nullopt.
        if (up_dir == dir) return std::nullopt;
        dir = up_dir;
    }
    // GetDiskFreeSpaceExW wants a directory name ending in a backslash.
    if (dir.back() != L'\\') dir += L'\\';
    ULARGE_INTEGER avail;
    // The space available to this user, which a quota can make smaller than the volume's free
    // space.
    if (!::GetDiskFreeSpaceExW(dir.c_str(), &avail, nullptr, nullptr)) return std::nullopt;
    return static_cast<std::uint64_t>(avail.QuadPart);
}

// A letter is available only when it is mapped, its root widens, a real drive letter has a known
// type with a root directory, and the root is an existing directory; the last test also refuses a
// mapped root that is missing or a plain file.
bool Win32FileSystem::drive_available(char letter) const {
    auto it = table_.drives().find(up(letter));
    if (it == table_.drives().end()) return false;
    auto w = widen(it->second);
    if (!w) return false;
    std::wstring root = *w;
    if (root.size() == 3 && root[1] == L':') {
        // A real drive: it must hold a file system (a CD or diskette drive only with its medium).
        UINT type = ::GetDriveTypeW(root.c_str());
        if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return false;
    }
    DWORD a = attributes_of(long_form(root));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::set_current_drive(char letter) {
    // A refused letter leaves the current drive as it was.
    if (!drive_available(letter)) return fail(doserr::kInvalidDrive);
    table_.set_current_drive(letter);
    return ok();
}

// The path must resolve and name an existing directory; only then is the table's current directory
// for that drive set. The process's own current directory is never touched.
bool Win32FileSystem::change_dir(std::string_view path) {
    auto r = resolve(path);
    if (!r) return false;
    auto w = to_wide(path);
    if (!w) return false;
    DWORD a = attributes_of(*w);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return fail(doserr::kPathNotFound);
    // Keep the on-disk letter case of each component.
    std::string host = table_.host_of(*r, find_name);
    // Cutting the root off leaves a leading backslash when the root does not end in one: root
    // "C:\WORK" and host "C:\WORK\Data" give "\Data", trimmed to "Data"; root "C:\" gives "Data"
    // directly.
    std::string rel = host.substr(table_.drives().at(r->drive).size());
    while (!rel.empty() && rel[0] == '\\') rel.erase(0, 1);
    table_.set_current_dir(r->drive, rel);
    return ok();
}

bool Win32FileSystem::exists(std::string_view path) const {
    auto w = to_wide(path);
    // Any entry counts, file or directory; an unusable drive or path gives false.
    return w && attributes_of(*w) != INVALID_FILE_ATTRIBUTES;
}

bool Win32FileSystem::is_dir(std::string_view path) const {
    auto w = to_wide(path);
    if (!w) return false;
    DWORD a = attributes_of(*w);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::is_file(std::string_view path) const {
    auto w = to_wide(path);
    if (!w) return false;
    DWORD a = attributes_of(*w);
    // A device is neither a directory nor a file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The attributes come from GetFileAttributesExW; the name is looked up apart so that it carries
// its on-disk case: the parent is mapped to a host path and find_name asked for the last
// component, falling back to the name as written.
std::optional<DirEntry> Win32FileSystem::stat(std::string_view path) const {
    auto r = resolve(path);
    auto w = to_wide(path);
    if (!r || !w) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(w->c_str(), GetFileExInfoStandard, &d)) {
        fail(dos_error_from_win32(::GetLastError()));
        return std::nullopt;
    }
    std::string name;
    if (r->parts.empty()) {
        // A drive root has no last component, so its name is the mapped root itself, such as
        // "C:\".
        name = table_.drives().at(r->drive);
    } else {
        std::string dir = table_.host_of(ResolvedPath{r->drive, {r->parts.begin(), r->parts.end() - 1}}, nullptr);
        name = find_name(dir, r->parts.back()).value_or(r->parts.back());
    }
    ok();
    // Only a reparse point costs the extra find call for its tag.
    const DWORD tag = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparse_tag(*w) : 0;
    return entry_of(name, d.dwFileAttributes, d.ftLastWriteTime,
                    (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow, tag);
}

std::vector<DirEntry> Win32FileSystem::list(std::string_view pattern, unsigned include) const {
    std::vector<DirEntry> out;
    std::string pat(pattern);
    std::string dir = dir_of(pat);
    std::string mask = base_name(pat);
    // A pattern ending in a backslash, such as "C:\DATA\", lists everything in that directory.
    if (mask.empty()) mask = "*.*";
    // A pattern like "C:*.DBF" has no directory part, so the drive alone, "C:", is what gets
    // resolved.
    if (dir.empty() && pat.size() >= 2 && pat[1] == ':') dir = pat.substr(0, 2);
    // A malformed mask fails with kInvalidName before the directory is touched.
    if (name_error(mask, true)) {
        fail(doserr::kInvalidName);
        return out;
    }
    auto r = resolve(dir.empty() ? std::string_view(".") : std::string_view(dir));
    auto w = to_wide(dir.empty() ? std::string_view(".") : std::string_view(dir));
    if (!r || !w) return out;
    // Every entry, matched by the DOS rules below rather than the system's, which also matches
    // the generated short names ("*.DBF" would find "X.DBFX" through "X~1.DBF").
    std::wstring all = *w + (w->back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = ::GetLastError();
        // An empty directory or nothing found is an empty list with no error, not a failure.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) {
            ok();
        } else {
            fail(dos_error_from_win32(e));
        }
        return out;
    }
    bool at_root = r->parts.empty();
    do {
        std::string name = narrow(fd.cFileName);
        // "." and ".." appear only when directories are asked for, and never at a drive root, as
        // DOS shows none there.
        if ((name == "." || name == "..") && (at_root || !(include & attr::kDirectory))) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) continue;
        if (!wildcard_match(mask, name)) continue;
        DirEntry de = entry_of(name, fd.dwFileAttributes, fd.ftLastWriteTime,
                               (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow,
                               (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0);
        unsigned special = de.attributes & (attr::kHidden | attr::kSystem | attr::kDirectory | attr::kVolume);
        // An entry with the hidden, system or directory bit appears only when each such bit it has
        // is in include; read-only and archive never filter. With include = kDirectory a plain
        // subdirectory is listed but a hidden one is not.
        if ((special & ~include) != 0) continue;
        out.push_back(std::move(de));
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    // Sorted case-blind by name, so the order does not depend on the file system.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return upper(a.name) < upper(b.name); });
    ok();
    return out;
}

bool Win32FileSystem::set_attributes(std::string_view path, unsigned bits) {
    auto w = to_wide(path);
    if (!w) return false;
    DWORD a = attributes_of(*w);
    if (a == INVALID_FILE_ATTRIBUTES) return fail(dos_error_from_win32(::GetLastError()));
    // Read-only, hidden, system and archive are replaced while every other Win32 bit is kept;
    // FILE_ATTRIBUTE_NORMAL is cleared too because it is valid only alone.
    DWORD keep = a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
    DWORD want = keep | (bits & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive));
    // An empty set is written as FILE_ATTRIBUTE_NORMAL, the value meaning no attributes; a file
    // with READONLY and ARCHIVE given kHidden ends with HIDDEN alone.
    if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(w->c_str(), want)) return fail(dos_error_from_win32(::GetLastError()));
    return ok();
}

bool Win32FileSystem::set_file_time(std::string_view path, const FileTime& t) {
    auto w = to_wide(path);
    if (!w) return false;
    auto secs = unix_seconds_of(t);
    // A time that unix_seconds_of cannot turn into seconds is refused as access denied.
    if (!secs) return fail(doserr::kAccessDenied);
    // Opened only to write attributes, with every share mode so other open handles do not block
    // it, and with FILE_FLAG_BACKUP_SEMANTICS so a directory opens too; last access and last write
    // are both set, creation time is left.
    HANDLE h = ::CreateFileW(w->c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(dos_error_from_win32(::GetLastError()));
    FILETIME ft = filetime_of(*secs);
    BOOL done = ::SetFileTime(h, nullptr, &ft, &ft);
    // The error is read before CloseHandle, which could overwrite it.
    DWORD e = ::GetLastError();
    ::CloseHandle(h);
    if (!done) return fail(dos_error_from_win32(e));
    return ok();
}

bool Win32FileSystem::remove_file(std::string_view path) {
    auto w = to_wide(path);
    if (!w) return false;
    DWORD a = attributes_of(*w);
    if (a == INVALID_FILE_ATTRIBUTES) return fail(dos_error_from_win32(::GetLastError()));
    // A link to a directory (a junction, a directory symbolic link) goes as a directory would,
    // which removes the link and never what it points to.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && is_link(a, reparse_tag(*w))) {
        if (!::RemoveDirectoryW(w->c_str())) return fail(dos_error_from_win32(::GetLastError()));
        return ok();
    }
    // A read-only file is refused rather than having its attribute cleared, and a plain directory
    // cannot be deleted as a file.
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return fail(doserr::kAccessDenied);
    if (!::DeleteFileW(w->c_str())) return fail(dos_error_from_win32(::GetLastError()));
    return ok();
}

bool Win32FileSystem::make_dir(std::string_view path) {
    auto w = to_wide(path);
    if (!w) return false;
    if (!::CreateDirectoryW(w->c_str(), nullptr)) {
        DWORD e = ::GetLastError();
        // An existing name is access denied, as DOS reports it, and a missing parent is path not
        // found.
        return fail(e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? doserr::kAccessDenied
                    : e == ERROR_FILE_NOT_FOUND                        ? doserr::kPathNotFound
                                                                       : dos_error_from_win32(e));
    }
    return ok();
}

bool Win32FileSystem::remove_dir(std::string_view path) {
    auto w = to_wide(path);
    if (!w) return false;
    // A non-empty directory is refused and comes back as kDirNotEmpty.
    if (!::RemoveDirectoryW(w->c_str())) return fail(dos_error_from_win32(::GetLastError()));
    return ok();
}

// NTFS and FAT keep directory entries through their own journal or at once, and a directory
// handle cannot be flushed without rights a user lacks: a directory that is there is done.
bool Win32FileSystem::flush_dir(std::string_view path) {
    auto w = to_wide(path);
    if (!w) return false;
    const DWORD a = attributes_of(*w);
    if (a == INVALID_FILE_ATTRIBUTES) return fail(dos_error_from_win32(::GetLastError()));
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return fail(doserr::kPathNotFound);
    return ok();
}

bool Win32FileSystem::rename(std::string_view from, std::string_view to) {
    auto a = to_wide(from);
    auto b = to_wide(to);
    if (!a || !b) return false;
    if (attributes_of(*a) == INVALID_FILE_ATTRIBUTES) return fail(dos_error_from_win32(::GetLastError()));
    // The same name in another letter case is the same file: only its case changes.
    bool same = a->size() == b->size() && ::CompareStringOrdinal(a->c_str(), static_cast<int>(a->size()), b->c_str(),
                                                                  static_cast<int>(b->size()), TRUE) == CSTR_EQUAL;
    // Never overwrites: an existing target other than the source itself is access denied. For
    // "DATA.DBF" to "data.dbf" the check is skipped, since it would find the source.
    if (!same && attributes_of(*b) != INVALID_FILE_ATTRIBUTES) return fail(doserr::kAccessDenied);
    // With no flags MoveFileExW will not move across volumes; that failure maps to kNotSameDevice.
    if (!::MoveFileExW(a->c_str(), b->c_str(), 0)) return fail(dos_error_from_win32(::GetLastError()));
    return ok();
}

bool Win32FileSystem::replace(std::string_view source, std::string_view target) {
    auto a = to_wide(source);
    auto b = to_wide(target);
    if (!a || !b) return false;
    DWORD t = attributes_of(*b);
    // A read-only or directory target is refused before the move; the source's existence is left
    // to MoveFileExW to report.
    if (t != INVALID_FILE_ATTRIBUTES && (t & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return fail(doserr::kAccessDenied);
    // Replaces the target and, with write-through, returns only once the move is on disk.
    if (!::MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(dos_error_from_win32(::GetLastError()));
    return ok();
}

bool Win32FileSystem::copy_file(std::string_view from, std::string_view to, bool overwrite) {
    // An empty callback makes copy_file_with_progress use the plain CopyFileW.
    return copy_file_with_progress(from, to, overwrite, {});
}

namespace {
// CopyFileEx's report of the bytes copied so far.
DWORD CALLBACK copy_progress(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                             LPVOID data) {
    (*static_cast<const std::function<void(std::uint64_t)>*>(data))(static_cast<std::uint64_t>(copied.QuadPart));
    // The copy always continues; the callback has no way to stop it.
    return PROGRESS_CONTINUE;
}
}  // namespace

bool Win32FileSystem::copy_file_with_progress(std::string_view from, std::string_view to, bool overwrite,
                                              const std::function<void(std::uint64_t)>& progress) {
    auto a = to_wide(from);
    auto b = to_wide(to);
    if (!a || !b) return false;
    DWORD sa = attributes_of(*a);
    if (sa == INVALID_FILE_ATTRIBUTES) return fail(dos_error_from_win32(::GetLastError()));
    // Only a regular file can be copied.
    if (sa & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return fail(doserr::kAccessDenied);
    DWORD ta = attributes_of(*b);
    if (ta != INVALID_FILE_ATTRIBUTES) {
        if (!overwrite) return fail(doserr::kFileExists);
        if (ta & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return fail(doserr::kAccessDenied);
        // Copying a file onto itself, in any letter case, is refused before any temporary copy is
        // made.
        if (::CompareStringOrdinal(a->c_str(), -1, b->c_str(), -1, TRUE) == CSTR_EQUAL) return fail(doserr::kAccessDenied);
    }
    // Copied beside the target under a temporary name, flushed, then moved over it: the target
    // is never half written.
    auto tmp = to_wide(temp_name_beside(to));
    if (!tmp) return false;
    // CopyFileExW is used only when a callback is given, with the std::function's address as its
    // data; both calls refuse to overwrite an existing temporary name.
    const BOOL copied = progress ? ::CopyFileExW(a->c_str(), tmp->c_str(), copy_progress,
                                                 const_cast<std::function<void(std::uint64_t)>*>(&progress), nullptr,
                                                 COPY_FILE_FAIL_IF_EXISTS)
                                 : ::CopyFileW(a->c_str(), tmp->c_str(), TRUE);
    if (!copied) {
        DWORD e = ::GetLastError();
        ::DeleteFileW(tmp->c_str());
        // A failed copy removes any partial temporary file; a missing source reads as path not
        // found.
        return fail(e == ERROR_FILE_NOT_FOUND ? doserr::kPathNotFound : dos_error_from_win32(e));
    }
    int error = 0;
    // The copy keeps the date and time; hidden and system come along, read-only does not, and
    // the archive bit is set.
    DWORD want = (sa & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) | FILE_ATTRIBUTE_ARCHIVE;
    if (!::SetFileAttributesW(tmp->c_str(), want)) error = dos_error_from_win32(::GetLastError());
    if (!error) {
        // The temporary file is reopened only to flush it, so its data is on disk before it
        // replaces the target.
        HANDLE h = ::CreateFileW(tmp->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE || !::FlushFileBuffers(h)) error = doserr::kWriteFault;
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    if (!error && !::MoveFileExW(tmp->c_str(), b->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = dos_error_from_win32(::GetLastError());
    // The attributes are reset first because the copy may still carry the source's read-only bit,
    // which would make the delete fail.
    if (error) {
        ::SetFileAttributesW(tmp->c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(tmp->c_str());
        return fail(error);
    }
    return ok();
}

std::unique_ptr<File> Win32FileSystem::open(std::string_view path, OpenMode mode) {
    auto w = to_wide(path);
    if (!w) return nullptr;
    DWORD a = attributes_of(*w);
    if (a == INVALID_FILE_ATTRIBUTES) {
        fail(dos_error_from_win32(::GetLastError()));
        return nullptr;
    }
    // Only a regular file can be opened.
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    // A read-write open of a read-only file is refused here, before the system is asked.
    if (mode == OpenMode::ReadWrite && (a & FILE_ATTRIBUTE_READONLY)) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    bool rw = mode == OpenMode::ReadWrite;
    // Deleting and replacing stay possible while the file is open, as they are on POSIX; the
    // table locks, not share modes, keep two programs apart.
    HANDLE h = ::CreateFileW(w->c_str(), GENERIC_READ | (rw ? GENERIC_WRITE : 0),
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fail(dos_error_from_win32(::GetLastError()));
        return nullptr;
    }
    ok();
    // The File keeps the DOS path as given, not the host path.
    return std::make_unique<Win32File>(h, std::string(path), rw);
}

std::unique_ptr<File> Win32FileSystem::create(std::string_view path) {
    auto w = to_wide(path);
    if (!w) return nullptr;
    DWORD a = attributes_of(*w);
    // Only a missing name or an existing plain, writable file can be created.
    if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE))) {
        fail(doserr::kAccessDenied);
        return nullptr;
    }
    // An existing file is emptied in place, keeping its attributes (CREATE_ALWAYS would refuse a
    // hidden or system file).
    DWORD how = a != INVALID_FILE_ATTRIBUTES ? TRUNCATE_EXISTING : CREATE_NEW;
    HANDLE h = ::CreateFileW(w->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = ::GetLastError();
        // A missing parent directory comes back as path not found.
        fail(e == ERROR_FILE_NOT_FOUND ? doserr::kPathNotFound : dos_error_from_win32(e));
        return nullptr;
    }
    ok();
    return std::make_unique<Win32File>(h, std::string(path), true);
}

}  // namespace qaro
