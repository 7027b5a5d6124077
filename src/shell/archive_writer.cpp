/*
 * Builds a ZIP archive entirely in memory and then stores it at the DOS path in a single
 * write_atomic call. The buffer size is estimated up front from the members. Each member becomes a
 * regular-file entry with '/' separators, permissions taken from read_only, and an mtime taken
 * from its FileTime or from the current time. Any libarchive or storage failure fills *error when
 * it is given and returns false.
 */
#include "shell/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include "host/clock.h"
#include "host/host_time.h"

#include <algorithm>
#include <memory>

namespace qaro::shell {

namespace {
// Lets unique_ptr release the writer and each entry on every early return.
struct WriterDeleter {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
}  // namespace

bool write_zip(std::string_view path, const std::vector<ArchiveInput>& members, std::string* error) {
    std::unique_ptr<struct archive, WriterDeleter> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    std::size_t capacity = 4096;
    // For example, members of 1000 and 200 bytes with 10-character paths give 4096+1510+722 = 6328
    // bytes. libarchive's memory writer fails any write that would exceed this buffer.
    for (auto& m : members) capacity += m.bytes.size() + m.path.size() + 512;
    std::string buf(capacity, '\0');
    std::size_t used = 0;
    if (archive_write_open_memory(a.get(), buf.data(), buf.size(), &used) != ARCHIVE_OK) {
        if (error) *error = archive_error_string(a.get());
        return false;
    }
    for (auto& m : members) {
        std::unique_ptr<struct archive_entry, EntryDeleter> e(archive_entry_new());
        std::string name = m.path;
        std::replace(name.begin(), name.end(), '\\', '/');
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        // 0444 has no owner write bit, so ArchiveReader reports such a member as read_only.
        archive_entry_set_perm(e.get(), m.read_only ? 0444 : 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(m.bytes.size()));
        // An empty FileTime yields no seconds, so the current time is used.
        archive_entry_set_mtime(e.get(), static_cast<time_t>(unix_seconds_of(m.time).value_or(unix_now())), 0);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), m.bytes.data(), m.bytes.size()) < 0) {
            if (error) *error = std::string(m.path) + ": " + archive_error_string(a.get());
            return false;
        }
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        if (error) *error = archive_error_string(a.get());
        return false;
    }
    // libarchive keeps `used` updated with the bytes written so far. The buffer is trimmed to that
    // length before it is stored.
    buf.resize(used);
    if (!fs().write_atomic(path, buf)) {
        if (error) *error = std::string(path) + ": cannot be written (error " + std::to_string(fs().last_error()) + ")";
        return false;
    }
    return true;
}

}  // namespace qaro::shell
