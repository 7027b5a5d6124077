#include "host/win32/win32_host_files.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "host/win32/win32_error.h"
#include "host/win32/win32_text.h"

namespace qaro {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
static_assert(FILE_ATTRIBUTE_READONLY == attr::kReadOnly && FILE_ATTRIBUTE_HIDDEN == attr::kHidden &&
              FILE_ATTRIBUTE_SYSTEM == attr::kSystem && FILE_ATTRIBUTE_ARCHIVE == attr::kArchive);
// The byte table locks are taken on: far past the end of any table, so that the lock never bars
// reading or writing the data itself.
constexpr std::uint64_t kLockOffset = 0x7FFFFFFF00000000ULL;
// 100 ns ticks from 1601-01-01 (FILETIME's origin) to 1970-01-01.
constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

int last_error() { return dos_error_from_win32(::GetLastError()); }

// The wide form of a host path for the Win32 calls; "\\?\" in front of a long one so that the
// calls take it whole. nullopt when the path is not UTF-8.
std::optional<std::wstring> wide(const std::string& path) {
    auto w = widen(path);
    if (!w || w->empty()) return std::nullopt;
    if (w->size() < MAX_PATH - 12 || w->compare(0, 4, L"\\\\?\\") == 0) return w;
    if (w->size() >= 3 && (*w)[1] == L':' && (*w)[2] == L'\\') return L"\\\\?\\" + *w;
    if (w->compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + w->substr(2);
    return w;
}

// The host path as the user writes it, without the "\\?\" prefix the system may answer with.
std::string plain_path(std::wstring w) {
    if (w.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        w = L"\\\\" + w.substr(8);
    } else if (w.compare(0, 4, L"\\\\?\\") == 0) {
        w = w.substr(4);
    }
    return narrow(w);
}

std::int64_t ticks_of(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// A reparse point that stands for another name (a symbolic link, a junction). Other reparse
// points (deduplicated or cloud files) are read as the plain files they are.
bool is_link(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

HostKind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return HostKind::Dir;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return HostKind::Other;
    return HostKind::File;
}

// The stat of an entry from what the system tells of it: `written` the last write time in
// FILETIME ticks, `tag` the reparse tag (0 when none).
HostStat stat_of(DWORD attributes, std::int64_t written, std::uint64_t size, DWORD tag, std::uint64_t device,
                 std::uint64_t file) {
    HostStat st;
    st.kind = kind_of(attributes);
    st.link = is_link(attributes, tag);
    st.size = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : size;
    st.stamp = written;
    const std::int64_t since_1970 = written - kTicksTo1970;
    std::int64_t seconds = since_1970 / kTicksPerSecond;
    std::int64_t rest = since_1970 % kTicksPerSecond;
    if (rest < 0) {   // before 1970: the second below, and the ticks after it
        --seconds;
        rest += kTicksPerSecond;
    }
    st.unix_seconds = seconds;
    st.nanoseconds = static_cast<std::uint32_t>(rest * 100);
    st.attributes = attributes & kDosBits;
    st.device = device;
    st.file = file;
    return st;
}

// What a link points to: File or Dir, Missing when that does not exist.
HostKind target_kind(const std::wstring& w) {
    HANDLE h = ::CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HostKind::Missing;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL got = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return got ? kind_of(info.dwFileAttributes) : HostKind::Missing;
}

class Win32HostFile : public HostFile {
public:
    Win32HostFile(HANDLE h, std::wstring path, bool writable) : h_(h), path_(std::move(path)), writable_(writable) {}
    ~Win32HostFile() override { close(); }

    int read_at(std::uint64_t offset, void* buf, std::size_t n, std::size_t& got) override {
        got = 0;
        while (got < n) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
            DWORD part = 0;
            OVERLAPPED ov = at(offset + got);
            if (!::ReadFile(h_, static_cast<char*>(buf) + got, want, &part, &ov)) {
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                return doserr::kReadFault;
            }
            if (part == 0) break;
            got += part;
        }
        return doserr::kNone;
    }

    int write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD put = 0;
            OVERLAPPED ov = at(offset + done);
            if (!::WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, &ov)) {
                const int e = last_error();
                return e == doserr::kDiskFull ? e : doserr::kWriteFault;
            }
            if (put == 0) return doserr::kWriteFault;
            done += put;
        }
        return doserr::kNone;
    }

    int size(std::uint64_t& out) override {
        LARGE_INTEGER s;
        if (!::GetFileSizeEx(h_, &s)) return last_error();
        out = static_cast<std::uint64_t>(s.QuadPart);
        return doserr::kNone;
    }

    int truncate(std::uint64_t length) override {
        FILE_END_OF_FILE_INFO eof;
        eof.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
        if (!::SetFileInformationByHandle(h_, FileEndOfFileInfo, &eof, sizeof eof)) return last_error();
        return doserr::kNone;
    }

    int flush() override {
        // A handle opened for reading has nothing to flush (and the call would be refused).
        if (writable_ && !::FlushFileBuffers(h_)) return doserr::kWriteFault;
        return doserr::kNone;
    }

    int lock(LockMode mode) override {
        OVERLAPPED ov = at(kLockOffset);
        // A second lock through the same handle replaces the first, as on POSIX.
        if (locked_) {
            ::UnlockFileEx(h_, 0, 1, 0, &ov);
            locked_ = false;
        }
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (!::LockFileEx(h_, flags, 0, 1, 0, &ov)) return doserr::kSharingViolation;
        locked_ = true;
        return doserr::kNone;
    }

    int close() override {
        if (h_ == INVALID_HANDLE_VALUE) return doserr::kNone;
        const BOOL closed = ::CloseHandle(h_);   // releases the lock too
        h_ = INVALID_HANDLE_VALUE;
        return closed ? doserr::kNone : doserr::kWriteFault;
    }

    HANDLE handle() const { return h_; }
    const std::wstring& path() const { return path_; }

private:
    static OVERLAPPED at(std::uint64_t offset) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return ov;
    }

    HANDLE h_;
    std::wstring path_;   // as opened, for CopyFileEx
    bool writable_;
    bool locked_ = false;
};

// What CopyFileEx reports, handed on to the caller's progress.
struct CopyReport {
    std::uint64_t before = 0;   // bytes the caller had copied already
    std::uint64_t done = 0;     // bytes CopyFileEx copied so far
    const std::function<void(std::uint64_t)>* progress = nullptr;
};

DWORD CALLBACK copy_progress(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                             HANDLE, HANDLE, LPVOID data) {
    auto* report = static_cast<CopyReport*>(data);
    report->done = static_cast<std::uint64_t>(transferred.QuadPart);
    if (report->progress && *report->progress) (*report->progress)(report->before + report->done);
    return PROGRESS_CONTINUE;
}

}  // namespace

Win32HostFiles::Win32HostFiles() {
    // No "insert a disk" box for an empty diskette or CD drive: the call just fails.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int Win32HostFiles::stat(const std::string& path, HostStat& out) const {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    HANDLE h = ::CreateFileW(w->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const BOOL got = ::GetFileInformationByHandle(h, &info);
        const int e = got ? doserr::kNone : last_error();
        if (got && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
        ::CloseHandle(h);
        if (e) return e;
        out = stat_of(info.dwFileAttributes, ticks_of(info.ftLastWriteTime),
                      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, tag.ReparseTag,
                      info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    } else {
        // A file the system holds open without sharing (a page file) still has its attributes;
        // it has no identity then, and the one a directory listing gives is used.
        WIN32_FIND_DATAW fd;
        HANDLE f = ::FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
        if (f == INVALID_HANDLE_VALUE) return last_error();
        ::FindClose(f);
        out = stat_of(fd.dwFileAttributes, ticks_of(fd.ftLastWriteTime),
                      (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow,
                      (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0, 0, 0);
    }
    if (out.link) out.kind = target_kind(*w);
    return doserr::kNone;
}

int Win32HostFiles::list(const std::string& dir, std::vector<std::string>& names) const {
    names.clear();
    auto w = wide(dir);
    if (!w) return doserr::kInvalidName;
    const std::wstring all = *w + (w->back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        // An empty root has not even "." and "..".
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return doserr::kNone;
        // A file is no directory to list, whatever the system calls that.
        const DWORD a = ::GetFileAttributesW(w->c_str());
        if (e == ERROR_DIRECTORY || (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)))
            return doserr::kPathNotFound;
        return dos_error_from_win32(e);
    }
    do {
        std::wstring_view name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        names.push_back(narrow(name));
    } while (::FindNextFileW(h, &fd));
    const DWORD e = ::GetLastError();
    ::FindClose(h);
    return e == ERROR_NO_MORE_FILES ? doserr::kNone : dos_error_from_win32(e);
}

int Win32HostFiles::disk_name(const std::string& dir, const std::string& name, std::string& out) const {
    // The system would take '*' and '?' for a mask.
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return doserr::kInvalidName;
    auto w = wide(dir.back() == '\\' ? dir + name : dir + '\\' + name);
    if (!w) return doserr::kInvalidName;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    ::FindClose(h);
    out = narrow(fd.cFileName);
    return doserr::kNone;
}

// One pass over the directory's own records (names, attributes, sizes, times, file numbers),
// instead of one open per name. A file system that cannot list that way (some network shares)
// is asked name by name.
int Win32HostFiles::list_stat(const std::string& dir, std::vector<std::pair<std::string, HostStat>>& out) const {
    out.clear();
    auto w = wide(dir);
    if (!w) return doserr::kInvalidName;
    HANDLE h = ::CreateFileW(w->c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory that is not there, as the name-by-name listing says it.
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? doserr::kPathNotFound : dos_error_from_win32(e);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        const int e = last_error();
        ::CloseHandle(h);
        return e;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        return doserr::kPathNotFound;
    }
    // Aligned for the records, which hold 64-bit fields.
    alignas(8) static thread_local char buf[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
    const std::string prefix = dir.back() == '\\' ? dir : dir + '\\';
    int e = doserr::kNone;
    bool fall_back = false;
    for (;;) {
        if (!::GetFileInformationByHandleEx(h, cls, buf, sizeof buf)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND) break;
            fall_back = cls == FileIdBothDirectoryRestartInfo &&
                        (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
                         code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED);
            e = dos_error_from_win32(code);
            break;
        }
        cls = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* rec = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + at);
            std::wstring_view name(rec->FileName, rec->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // For a reparse point the record's extended-attribute size holds its tag.
                const DWORD tag = (rec->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? rec->EaSize : 0;
                HostStat st = stat_of(rec->FileAttributes, rec->LastWriteTime.QuadPart,
                                      static_cast<std::uint64_t>(rec->EndOfFile.QuadPart), tag,
                                      info.dwVolumeSerialNumber, static_cast<std::uint64_t>(rec->FileId.QuadPart));
                std::string n = narrow(name);
                // A link's kind is that of what it points to.
                if (!st.link || stat(prefix + n, st) == doserr::kNone) out.emplace_back(std::move(n), st);
            }
            if (rec->NextEntryOffset == 0) break;
            at += rec->NextEntryOffset;
        }
    }
    ::CloseHandle(h);
    if (fall_back) return HostFiles::list_stat(dir, out);
    if (e) out.clear();
    return e;
}

int Win32HostFiles::open(const std::string& path, HostOpen mode, std::unique_ptr<HostFile>& out) {
    out.reset();
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    const bool writable = mode != HostOpen::Read;
    DWORD how = OPEN_EXISTING;
    if (mode == HostOpen::CreateTruncate) how = OPEN_ALWAYS;   // emptied below: keeps a hidden file's bits
    if (mode == HostOpen::CreateNew) how = CREATE_NEW;
    HANDLE h = ::CreateFileW(w->c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), kShareAll, nullptr, how,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        // Making a file in a directory that is not there.
        if (e == ERROR_FILE_NOT_FOUND && how != OPEN_EXISTING) return doserr::kPathNotFound;
        return dos_error_from_win32(e);
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // A device (CON, a pipe) is no file.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return doserr::kAccessDenied;
    }
    auto file = std::make_unique<Win32HostFile>(h, std::move(*w), writable);
    if (mode == HostOpen::CreateTruncate && existed) {
        if (int e = file->truncate(0)) return e;
    }
    out = std::move(file);
    return doserr::kNone;
}

int Win32HostFiles::rename(const std::string& from, const std::string& to) {
    auto a = wide(from);
    auto b = wide(to);
    if (!a || !b) return doserr::kInvalidName;
    // The same name in another letter case is the same file: only its spelling changes and
    // nothing is replaced.
    const bool same = ::CompareStringOrdinal(a->c_str(), -1, b->c_str(), -1, TRUE) == CSTR_EQUAL;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (same ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (!::MoveFileExW(a->c_str(), b->c_str(), flags)) return last_error();
    return doserr::kNone;
}

int Win32HostFiles::remove_file(const std::string& path) {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory (a junction, a directory symbolic link) goes as a directory
        // does, which removes the link and never what it points to.
        HostStat st;
        if (int e = stat(path, st)) return e;
        if (!st.link) return doserr::kAccessDenied;
        if (!::RemoveDirectoryW(w->c_str())) return last_error();
        return doserr::kNone;
    }
    if (!::DeleteFileW(w->c_str())) return last_error();
    return doserr::kNone;
}

int Win32HostFiles::make_dir(const std::string& path) {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    if (!::CreateDirectoryW(w->c_str(), nullptr)) return last_error();
    return doserr::kNone;
}

int Win32HostFiles::remove_dir(const std::string& path) {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    if (!::RemoveDirectoryW(w->c_str())) {
        const DWORD e = ::GetLastError();
        return e == ERROR_DIRECTORY ? doserr::kPathNotFound : dos_error_from_win32(e);
    }
    return doserr::kNone;
}

int Win32HostFiles::set_attributes(const std::string& path, unsigned bits) {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    const DWORD keep = a & ~(kDosBits | FILE_ATTRIBUTE_NORMAL);
    DWORD want = keep | (bits & kDosBits);
    if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(w->c_str(), want)) return last_error();
    return doserr::kNone;
}

int Win32HostFiles::set_time(const std::string& path, std::int64_t unix_seconds, std::uint32_t nanoseconds) {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    const std::int64_t ticks = unix_seconds * kTicksPerSecond + nanoseconds / 100 + kTicksTo1970;
    if (ticks < 0) return doserr::kAccessDenied;   // before 1601: no FILETIME holds it
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    HANDLE h = ::CreateFileW(w->c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    const BOOL done = ::SetFileTime(h, nullptr, &ft, &ft);
    const int e = done ? doserr::kNone : last_error();
    ::CloseHandle(h);
    return e;
}

// NTFS and FAT keep directory entries through their own journal or at once, a rename here is
// written through, and a directory handle cannot be flushed without rights a user lacks: a
// directory that is there is done.
int Win32HostFiles::flush_dir(const std::string& dir) {
    auto w = wide(dir);
    if (!w) return doserr::kInvalidName;
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? doserr::kNone : doserr::kPathNotFound;
}

int Win32HostFiles::free_space(const std::string& path, std::uint64_t& out) const {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    const DWORD a = ::GetFileAttributesW(w->c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    std::wstring dir = *w;
    // The call takes a directory: a file answers through the directory it is in.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        const auto cut = dir.find_last_of(L'\\');
        if (cut != std::wstring::npos) dir.resize(cut + 1);
    }
    if (dir.back() != L'\\') dir += L'\\';
    ULARGE_INTEGER avail;
    if (!::GetDiskFreeSpaceExW(dir.c_str(), &avail, nullptr, nullptr)) return last_error();
    out = static_cast<std::uint64_t>(avail.QuadPart);
    return doserr::kNone;
}

// A drive letter's root is taken as it is, without touching the drive: an empty CD drive or a
// network drive that is not connected would otherwise be waited for. A path on a mapped network
// or substituted drive keeps its letter (the system would answer with the share or the other
// drive), so that the working directory, which names the letter, lies on that drive too.
int Win32HostFiles::real_path(const std::string& path, std::string& out) const {
    auto w = wide(path);
    if (!w) return doserr::kInvalidName;
    DWORD n = ::GetFullPathNameW(w->c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = n ? ::GetFullPathNameW(w->c_str(), n, full.data(), nullptr) : 0;
    if (n == 0 || n >= full.size()) return last_error();
    full.resize(n);
    std::wstring plain = widen(plain_path(full)).value_or(full);
    auto letter = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    const bool lettered = plain.size() >= 3 && plain[1] == L':' && plain[2] == L'\\';
    if (lettered) plain[0] = letter(plain[0]);
    if (lettered && plain.size() == 3) {
        out = narrow(plain);
        return doserr::kNone;
    }
    HANDLE h = ::CreateFileW(w->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    // The answer's length, or 0 with ERROR_MORE_DATA (as some systems say it), when the buffer is
    // too short.
    std::wstring buf(MAX_PATH, L'\0');
    int e = doserr::kNone;
    for (;;) {
        n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n > 0 && n < buf.size()) break;
        if (n == 0 && (::GetLastError() != ERROR_MORE_DATA || buf.size() > 32768)) {
            e = last_error();
            break;
        }
        buf.resize(std::max<std::size_t>(n + 1, buf.size() * 2));
    }
    ::CloseHandle(h);
    if (e) return e;
    buf.resize(n);
    out = plain_path(std::move(buf));
    if (lettered && !(out.size() >= 2 && out[1] == ':' && letter(static_cast<wchar_t>(out[0])) == plain[0]))
        out = narrow(plain);
    return doserr::kNone;
}

int Win32HostFiles::working_dir(std::string& out) const {
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return last_error();
    std::wstring w(n, L'\0');
    n = ::GetCurrentDirectoryW(n, w.data());
    if (n == 0 || n >= w.size()) return last_error();
    w.resize(n);
    out = plain_path(std::move(w));
    return doserr::kNone;
}

int Win32HostFiles::copy_data(HostFile& from, HostFile& to, std::uint64_t& copied,
                              const std::function<void(std::uint64_t copied)>& progress) {
    // Only files this host opened are known by name; a file wrapped by another layer (a test's
    // faulty disk) is copied by that layer's own reads and writes.
    auto* a = dynamic_cast<Win32HostFile*>(&from);
    auto* b = dynamic_cast<Win32HostFile*>(&to);
    if (!a || !b) return kNoFastCopy;
    BY_HANDLE_FILE_INFORMATION made;
    LARGE_INTEGER length;
    if (!::GetFileInformationByHandle(b->handle(), &made) || !::GetFileSizeEx(a->handle(), &length))
        return kNoFastCopy;
    // CopyFileEx writes the target over by its name; our handle stays on the same file.
    CopyReport report{copied, 0, &progress};
    if (!::CopyFileExW(a->path().c_str(), b->path().c_str(), copy_progress, &report, nullptr, 0)) {
        const DWORD e = ::GetLastError();
        // The system would not share the target with our handle, or cannot copy there: nothing
        // was written, the caller copies.
        if (report.done == 0 && (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_NOT_SUPPORTED ||
                                 e == ERROR_INVALID_PARAMETER))
            return kNoFastCopy;
        return dos_error_from_win32(e);
    }
    // CopyFileEx gives the target the source's attributes; the target keeps those it was made
    // with (a read-only source makes no read-only copy here: the caller decides).
    const DWORD keep = made.dwFileAttributes & kDosBits;
    if (!::SetFileAttributesW(b->path().c_str(), keep ? keep : FILE_ATTRIBUTE_NORMAL)) return last_error();
    // The copy is whole only if the target, seen through our handle, holds every byte.
    LARGE_INTEGER got;
    if (!::GetFileSizeEx(b->handle(), &got)) return last_error();
    if (got.QuadPart != length.QuadPart) return doserr::kWriteFault;
    copied += static_cast<std::uint64_t>(length.QuadPart);
    if (progress) progress(copied);
    return doserr::kNone;
}

std::shared_ptr<HostFiles> system_host_files() { return std::make_shared<Win32HostFiles>(); }

}  // namespace qaro
