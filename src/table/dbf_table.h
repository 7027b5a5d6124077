// One open DBF table (dBASE III+ layout, memo fields in a .DBT) with a current record.
//
// Records are read and written through a window of consecutive records (about 256 KiB), so a
// pass over the table keeps memory flat whatever its size. Changes of the window are written
// when the current record leaves it, on flush() and on close(); every such write also brings the
// header's record count and date up to date and ends the file with 0x1A, so the file on disk is
// a complete table after each flush.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"
#include "dos/status.h"
#include "table/memo_file.h"
#include "table/structure.h"
#include "values/value.h"

namespace qaro {

class DbfTable {
public:
    struct Options {
        bool shared = false;      // shared lock; otherwise exclusive
        bool read_only = false;
    };

    // Opens a table; a name without extension gets ".DBF". nullptr and `status` when the file is
    // missing (not found), locked by another program (in use), refused by the host (access
    // denied), or not a readable dBASE III table (damaged: a version byte other than 0x03 or 0x83,
    // a damaged header; the memo file's status when that is at fault). A table whose header
    // promises more records than the file holds opens with the records really there; one whose
    // header promises fewer opens with the header's count; warning() says so.
    static std::unique_ptr<DbfTable> open(std::string_view path, Options opt, Status& status);
    // The same with the status as its text ("FILE: detail").
    static std::unique_ptr<DbfTable> open(std::string_view path, Options opt, std::string& error);

    // Creates an empty table (and its empty .DBT when the structure has memo fields). An existing
    // table of that name is replaced through a temporary file. `scratch`: the table is a new
    // temporary file whose caller makes it durable before using it (no flush to disk here).
    static Status create(std::string_view path, Structure s, bool scratch = false);
    static bool create(std::string_view path, Structure s, std::string& error, bool scratch = false);

    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    bool close();

    const std::string& path() const { return path_; }
    const Structure& structure() const { return fields_; }
    std::uint32_t record_count() const { return count_; }
    std::uint8_t version() const { return version_; }
    Date last_update() const { return last_update_; }
    std::uint32_t header_length() const { return header_len_; }
    std::uint32_t record_length() const { return rec_len_; }
    bool exclusive() const { return !shared_; }
    bool read_only() const { return read_only_; }
    bool has_memo() const { return memo_ != nullptr; }
    // True once anything of the table was changed through this open (records, marks, appends).
    bool changed() const { return changed_; }
    // Damage noticed when opening, without the table's path ("" when none).
    const std::string& warning() const { return warning_; }
    // The last failure of an operation (success until one failed).
    const Status& status() const { return status_; }
    // The same as text ("" when nothing failed).
    std::string error() const { return status_.text(); }
    // Whole records that lie in the file after the records in use, because the header's record
    // count is lower than the records written (as found when opening; navigation ignores them).
    std::uint32_t records_beyond_count() const { return records_beyond_; }
    // Bytes of a record cut short at the end of the file (0: none), after the whole records.
    std::uint32_t cut_record_bytes() const { return cut_record_bytes_; }
    // The memo file as found on disk ("" without memo fields).
    const std::string& memo_path() const { return memo_path_; }

    // Makes `recno` the current record. 0 or a number past the last record gives the blank record
    // after the end (recno() = record_count() + 1). False on a read error.
    bool go(std::uint32_t recno);
    std::uint32_t recno() const { return recno_; }
    bool at_end() const { return recno_ > count_; }

    // Field access by 0-based index of the structure.
    Value get(int i);
    // Stores a value of the field's type (see encode_field; a memo field takes a text). False for
    // another type, on the record after the end, in a read-only table or on a write error.
    bool put(int i, const Value& v, bool* overflow = nullptr);
    bool deleted() const { return cur_[0] == '*'; }
    bool set_deleted(bool d);
    // The current record's bytes (deletion flag first, record_length() bytes).
    const char* record_bytes() const { return cur_; }
    // Memo block number held by memo field i of the current record (0: none).
    std::uint32_t memo_block(int i) const;
    std::optional<std::string> memo_text(std::uint32_t block);

    // The `width` bytes of field i in the current record, as stored.
    const char* field_bytes(int i) const { return cur_ + offsets_[static_cast<std::size_t>(i)]; }
    // Stores field i's bytes as they are (a memo field: its block number), for copying a field
    // between tables whose definitions of it are equal. `bytes` holds the field's width.
    bool put_raw(int i, const char* bytes);
    // See MemoFile::set_append_only; no effect on a table without memo fields.
    void set_memo_append_only(bool on) {
        if (memo_) memo_->set_append_only(on);
    }

    // Stores `n` bytes at byte `offset` of the current record (offset 1 is the first field's first
    // byte) as they are, for carrying runs of fields between tables whose definitions of them are
    // equal. False past the record's end, on the record after the end or in a read-only table.
    bool put_bytes(std::size_t offset, const char* bytes, std::size_t n);
    // Overwrites the current record with `bytes` (record_length() bytes from another table of the
    // same structure); memo fields are left empty, for the caller to store their texts.
    bool set_record_bytes(const char* bytes);
    // Appends a blank record and makes it current.
    bool append_blank();
    // Writes pending changes and the header.
    bool flush();
    // flush() and then the data onto stable storage.
    bool commit();

    // Rewrites the table with the given records in the given order, through a temporary file that
    // replaces the table (pack, zap, sort in place). Memo pointers are kept as they are, so the
    // memo file is not touched. Exclusive opens only.
    bool rewrite(const std::vector<std::uint32_t>& recnos);
    // Removes every record; the memo file is replaced by an empty one. Exclusive opens only.
    bool zap();

    int field_offset(int i) const { return offsets_[static_cast<std::size_t>(i)]; }

private:
    DbfTable() = default;
    bool flush_window();
    bool write_header_counts();
    void mark_dirty();
    bool fail(Status s) {
        status_ = std::move(s);
        return false;
    }
    // A failure of this table's own file (or of `file` when given) of `kind`.
    bool fail(StatusKind kind, std::string detail, int dos = 0, std::string file = {}) {
        return fail(Status::failure(kind, file.empty() ? path_ : std::move(file), std::move(detail), dos));
    }
    // A failed call of the host on `file`: its DOS error decides the kind.
    bool fail_host(const File& f, std::string_view what);

    std::string path_;
    std::unique_ptr<File> file_;
    std::unique_ptr<MemoFile> memo_;
    Structure fields_;
    std::vector<int> offsets_;
    std::uint8_t version_ = 3;
    Date last_update_;
    std::uint32_t count_ = 0;
    std::uint32_t header_len_ = 0;
    std::uint32_t rec_len_ = 0;
    bool shared_ = false;
    bool read_only_ = false;
    std::string warning_;
    Status status_;
    std::string memo_path_;
    std::uint32_t records_beyond_ = 0;
    std::uint32_t cut_record_bytes_ = 0;

    // Record window: records win_first_ .. win_first_ + win_n_ - 1; dirty_lo_..dirty_hi_ (window
    // indexes, end exclusive) need writing.
    std::vector<char> win_;
    std::uint32_t cap_ = 1;
    std::uint32_t win_first_ = 0;
    std::uint32_t win_n_ = 0;
    std::uint32_t dirty_lo_ = 0;
    std::uint32_t dirty_hi_ = 0;
    bool header_dirty_ = false;
    bool changed_ = false;
    std::uint32_t written_count_ = 0;   // record count as the header on disk says

    std::vector<char> blank_;
    char* cur_ = nullptr;
    std::uint32_t recno_ = 1;
};

}  // namespace qaro
