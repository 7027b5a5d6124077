/*
 * Reads and writes dBASE III tables, with a .DBT memo file when any field has type M. open checks
 * the header and field descriptors, derives each field's offset within a record, compares the
 * file's length with the record count, and loads a window of consecutive records. cur_ points into
 * that window at the current record, or at blank_ when the table stands past its end. Edits change
 * the window in place and widen a dirty range; flush_window writes that range back together with
 * the header's date and count. A shared table keeps a one-record window that is reread on every
 * move, while rewrite and zap need exclusive use and rebuild the file through a temporary copy.
 */
#include "values/byte_order.h"
#include "table/dbf_table.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "dos/dos_error_text.h"
#include "table/field_codec.h"

namespace qaro {

namespace {

// Exclusive use caches as many whole records as fit in 256 KiB, and always at least one: with
// 100-byte records that is 2621.
constexpr std::size_t kWindowBytes = 256 * 1024;
// Written after the last record. open does not count one such trailing mark as record data.
constexpr char kEof = 0x1A;
constexpr unsigned char kVersionPlain = 0x03;   // dBASE III
constexpr unsigned char kVersionMemo = 0x83;    // dBASE III with a memo file

using le::get_u16;
using le::get_u32;
using le::put_u16;
using le::put_u32;

// Three bytes: the year minus 1900 cut to one byte, then month and day. Years before 1900 store 0.
void put_date(unsigned char* p, Date d) {
    int y = 0, m = 0, day = 0;
    d.ymd(y, m, day);
    p[0] = static_cast<unsigned char>(y >= 1900 ? (y - 1900) & 0xFF : 0);
    p[1] = static_cast<unsigned char>(m);
    p[2] = static_cast<unsigned char>(day);
}

std::string memo_path_of(std::string_view path) { return with_extension(path, ".DBT"); }

// `path` with its last component replaced by `name`.
std::string with_name(std::string_view path, std::string_view name) {
    // Keeps the directory part of `path` by cutting off as many characters as its base name has.
    return std::string(path.substr(0, path.size() - base_name(path).size())) + std::string(name);
}

std::string table_path(std::string_view path) {
    std::string p(path);
    // An extension is added only when none is given, so "SALES" opens SALES.DBF while "SALES.TMP"
    // is kept as it is.
    if (extension_of(p).empty()) p += ".DBF";
    return p;
}

// Header and field descriptors of a new table (record count 0).
std::string build_header(const Structure& s, bool memo) {
    // 32 header bytes, 32 per field descriptor and 2 more, for the 0x0D terminator and a final
    // zero byte: three fields give 130. A record is one deletion-flag byte plus the width of every
    // field.
    std::uint32_t hlen = 32 + 32 * static_cast<std::uint32_t>(s.size()) + 2;
    std::uint32_t rlen = 1;
    for (const auto& f : s) rlen += static_cast<std::uint32_t>(f.width);
    std::string h(hlen, '\0');
    auto* p = reinterpret_cast<unsigned char*>(h.data());
    p[0] = memo ? kVersionMemo : kVersionPlain;
    put_date(p + 1, today());
    put_u32(p + 4, 0);
    put_u16(p + 8, hlen);
    put_u16(p + 10, rlen);
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char* d = p + 32 + 32 * i;
        // Names are cut to 10 bytes. The string is zero-filled, so the byte after each name stays
        // 0 and ends it.
        std::memcpy(d, s[i].name.data(), std::min<std::size_t>(s[i].name.size(), 10));
        d[11] = static_cast<unsigned char>(s[i].type);
        // A character field wider than 255 spreads its width over the width and decimals bytes,
        // low byte first. 300 is stored as 44 and 1, which open reads back as 44 + 256 * 1.
        if (s[i].type == 'C' && s[i].width > 255) {
            d[16] = static_cast<unsigned char>(s[i].width & 0xFF);
            d[17] = static_cast<unsigned char>(s[i].width >> 8);
        } else {
            d[16] = static_cast<unsigned char>(s[i].width);
            d[17] = static_cast<unsigned char>(s[i].decimals);
        }
    }
    // 0x0D ends the descriptors. The final byte stays zero, and the record count stays 0.
    p[hlen - 2] = 0x0D;
    return h;
}

}  // namespace

// Wraps the Status form and hands back its text.
std::unique_ptr<DbfTable> DbfTable::open(std::string_view path_in, Options opt, std::string& error) {
    Status status;
    auto t = open(path_in, opt, status);
    error = status.text();
    return t;
}

std::unique_ptr<DbfTable> DbfTable::open(std::string_view path_in, Options opt, Status& status) {
    std::string path = table_path(path_in);
    status = Status::success();
    // The table's header or descriptors are not what a table holds.
    auto damaged = [&](std::string detail) {
        status = Status::failure(StatusKind::Damaged, path, std::move(detail));
        // Returning nullptr lets each check below return damaged(...) directly from open.
        return nullptr;
    };
    auto f = fs().open(path, opt.read_only ? OpenMode::Read : OpenMode::ReadWrite);
    if (!f) {
        int e = fs().last_error();
        const StatusKind kind = kind_of_dos_error(e);
        status = Status::from_dos(e, path,
                                  kind == StatusKind::NotFound       ? "no such table"
                                  : kind == StatusKind::AccessDenied ? "access denied"
                                                                     : "cannot be opened: " + dos_error_text(e));
        return nullptr;
    }
    // The lock mode follows opt.shared. When the file gives no error number of its own, the
    // failure is reported as a sharing violation.
    if (!f->lock(opt.shared ? LockMode::Shared : LockMode::Exclusive)) {
        status = Status::failure(StatusKind::InUse, path, "the table is in use by another program",
                                 f->last_error() ? f->last_error() : doserr::kSharingViolation);
        return nullptr;
    }
    auto size = f->size();
    unsigned char h[32];
    // A missing size, or a failed read that left an error on a file of 32 bytes or more, is
    // reported as a host failure. A file shorter than 32 bytes is reported as damaged.
    if (!size || *size < 32 || !f->read_at(0, h, 32)) {
        if (!size || (*size >= 32 && f->last_error()))
            status = Status::from_dos(f->last_error(), path, "cannot read the table header");
        else
            damaged("not a table (the file is shorter than a table header)");
        return nullptr;
    }
    std::unique_ptr<DbfTable> t(new DbfTable());
    t->path_ = path;
    t->shared_ = opt.shared;
    t->read_only_ = opt.read_only;
    t->version_ = h[0];
    // dBASE III tables, with or without memo file. Later versions (0x8B and others with the same
    // low bits) keep their memos in another layout, which this engine would read and write wrongly.
    if (h[0] != kVersionPlain && h[0] != kVersionMemo) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", h[0]);
        return damaged(std::string("not a dBASE III table (version byte ") + b + ")");
    }
    int yy = h[1];
    // A year byte from 1 to 79 means 2000 plus the byte; 0 and 80 to 255 mean 1900 plus the byte.
    // A byte of 24 and the 124 that put_date writes therefore give the same year.
    t->last_update_ = Date::from_ymd(yy < 80 && yy > 0 ? 2000 + yy : 1900 + yy, h[2], h[3]);
    std::uint32_t hcount = get_u32(h + 4);
    t->header_len_ = get_u16(h + 8);
    t->rec_len_ = get_u16(h + 10);
    // At least 33 bytes are needed: the 32-byte header and the descriptor terminator. The header
    // may not claim more bytes than the file has.
    if (t->header_len_ < 33 || t->header_len_ > *size) {
        return damaged("damaged header (header length " + std::to_string(t->header_len_) + ")");
    }
    if (t->rec_len_ < 1) {
        return damaged("damaged header (record length 0)");
    }
    // Everything from byte 32 up to header_len_ is read. Descriptors are parsed until 0x0D or
    // until fewer than 32 bytes remain, so a missing terminator still works.
    std::vector<unsigned char> desc(t->header_len_ - 32);
    if (!f->read_at(32, desc.data(), desc.size())) {
        status = Status::from_dos(f->last_error(), path, "cannot read the field descriptors");
        return nullptr;
    }
    // Offsets start at 1, because byte 0 of every record is the deletion flag.
    std::uint32_t offset = 1;
    bool memo = false;
    for (std::size_t at = 0; at + 32 <= desc.size() && desc[at] != 0x0D; at += 32) {
        const unsigned char* d = desc.data() + at;
        FieldDef fd;
        std::size_t n = 0;
        while (n < 11 && d[n]) ++n;
        // A name runs to its first zero byte, 11 bytes at most, and is upper-cased.
        fd.name = upper(std::string(reinterpret_cast<const char*>(d), n));
        fd.type = static_cast<char>(d[11]);
        fd.width = d[16];
        fd.decimals = d[17];
        // For C, the width is read from two bytes, as build_header writes it, and decimals are
        // dropped.
        if (fd.type == 'C') {
            fd.width = d[16] + 256 * d[17];
            fd.decimals = 0;
        }
        std::string where = "field " + std::to_string(t->fields_.size() + 1) + " (" + fd.name + ")";
        switch (fd.type) {
        // Only C, N, F, D, L and M are accepted. Any M field makes the memo file required.
        case 'C': case 'N': case 'F': case 'D': case 'L': break;
        case 'M': memo = true; break;
        default:
            return damaged(where + " has the unsupported type '" + std::string(1, fd.type) + "'");
        }
        if (fd.width < 1 || fd.name.empty()) {
            return damaged(where + " is damaged (empty name or width 0)");
        }
        t->offsets_.push_back(static_cast<int>(offset));
        offset += static_cast<std::uint32_t>(fd.width);
        t->fields_.push_back(fd);
    }
    if (t->fields_.empty()) {
        return damaged("the table has no fields");
    }
    // Fields may leave unused bytes at the end of a record but may not need more than rec_len_.
    // Widths 10, 8 and 1 need 20 bytes, counting the flag.
    if (offset > t->rec_len_) {
        return damaged("damaged header (fields need " + std::to_string(offset) + " bytes, records have " +
                       std::to_string(t->rec_len_) + ")");
    }
    // The number of whole records the file really holds. A larger header count is cut down to it
    // with a warning, so reads never pass the end of the file.
    std::uint64_t available = (*size - t->header_len_) / t->rec_len_;
    t->count_ = hcount;
    if (available < hcount) {
        t->count_ = static_cast<std::uint32_t>(available);
        t->warning_ = "the header gives " + std::to_string(hcount) + " records but the file holds " +
                      std::to_string(available);
    }
    // What lies after the records in use: whole records the header's count leaves out, and the
    // start of a record cut short. One end-of-file mark after them is no part of either.
    std::uint64_t tail = *size - t->header_len_ - static_cast<std::uint64_t>(t->count_) * t->rec_len_;
    // The last byte is read only when the tail is not a whole number of records. With 50-byte
    // records, a tail of 101 ending in the mark becomes 100, two records beyond; a tail of 1 that
    // is just the mark becomes 0.
    if (tail % t->rec_len_ != 0) {
        unsigned char last = 0;
        if (!f->read_at(*size - 1, &last, 1)) {
            status = Status::from_dos(f->last_error(), path, "cannot read the end of the table");
            return nullptr;
        }
        if (last == static_cast<unsigned char>(kEof)) --tail;
    }
    // Capped at 32 bits. The warning about records beyond replaces the one above, which cannot
    // apply at the same time: a shortened count leaves less than one record of tail.
    t->records_beyond_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(tail / t->rec_len_, 0xFFFFFFFFu));
    t->cut_record_bytes_ = static_cast<std::uint32_t>(tail % t->rec_len_);
    if (t->records_beyond_ > 0)
        t->warning_ = "the header gives " + std::to_string(hcount) + " records but the file holds " +
                      std::to_string(t->records_beyond_) + " more whole record" + (t->records_beyond_ == 1 ? "" : "s") +
                      " after them";
    if (t->cut_record_bytes_ > 0)
        t->warning_ += std::string(t->warning_.empty() ? "" : "; ") + "the file ends in a record cut short (" +
                       std::to_string(t->cut_record_bytes_) + " of " + std::to_string(t->rec_len_) + " bytes)";
    // The count as the header on disk holds it. It differs from count_ when the file was cut
    // short.
    t->written_count_ = hcount;
    if (memo) {
        std::string mp = memo_path_of(path);
        // The memo file is opened with the table's access mode. A missing memo file is reported as
        // damage of the table; any other failure keeps its own kind and DOS error.
        auto mf = fs().open(mp, opt.read_only ? OpenMode::Read : OpenMode::ReadWrite);
        if (!mf) {
            // The memo file is the one at fault; the text still names the table it belongs to.
            const int e = fs().last_error();
            const StatusKind kind = kind_of_dos_error(e);
            status = Status::failure(kind == StatusKind::NotFound ? StatusKind::Damaged : kind, mp,
                                     "the memo file of " + path + " is missing or cannot be opened", e);
            return nullptr;
        }
        // Named as found on disk (T.dbt), not as looked for.
        if (auto found = fs().stat(mp)) mp = with_name(mp, found->name);
        t->memo_path_ = mp;
        t->memo_ = std::make_unique<MemoFile>(std::move(mf));
        if (!t->memo_->ok()) {
            status = Status::failure(StatusKind::Damaged, mp, t->memo_->error());
            return nullptr;
        }
    }
    t->file_ = std::move(f);
    // A shared table caches one record, so that go rereads it each time. Otherwise the window
    // holds kWindowBytes worth of records.
    t->cap_ = opt.shared ? 1 : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kWindowBytes / t->rec_len_));
    t->win_.assign(static_cast<std::size_t>(t->cap_) * t->rec_len_, ' ');
    t->blank_.assign(t->rec_len_, ' ');
    t->cur_ = t->blank_.data();
    t->recno_ = t->count_ + 1;
    // An empty table stays at its end position; any other loads record 1 and the window that
    // follows it.
    if (t->count_ > 0) t->go(1);
    return t;
}

bool DbfTable::create(std::string_view path, Structure s, std::string& error, bool scratch) {
    Status status = create(path, std::move(s), scratch);
    error = status.text();
    return status.ok();
}

Status DbfTable::create(std::string_view path_in, Structure s, bool scratch) {
    std::string path = table_path(path_in);
    // normalise_structure may adjust `s`, and returns a reason when `s` cannot be used; a refused
    // structure writes nothing.
    std::string why = normalise_structure(s);
    if (!why.empty()) return Status::failure(StatusKind::Refused, path, why);
    bool memo = std::any_of(s.begin(), s.end(), [](const FieldDef& f) { return f.type == 'M'; });
    std::string bytes = build_header(s, memo);
    bytes += kEof;
    // Ordinary tables go through write_atomic. Scratch tables are written directly and removed
    // again if the write or the close fails, so no half-written scratch file stays behind.
    auto write = [scratch](const std::string& file, std::string_view content) {
        if (!scratch) return fs().write_atomic(file, content);
        auto f = fs().create(file);
        if (!f) return false;
        bool good = f->write(content.data(), content.size()) == static_cast<long long>(content.size());
        good = f->close() && good;
        if (!good) fs().remove_file(file);
        return good;
    };
    if (!write(path, bytes)) return fs_status(path, "cannot create the table");
    // The new table holds no memo pointers, so replacing its memo file second is safe.
    if (memo && !(scratch ? write(memo_path_of(path), MemoFile::empty_bytes()) : MemoFile::create_empty(memo_path_of(path))))
        return fs_status(memo_path_of(path), "cannot create the memo file");
    return Status::success();
}

// An error number of 0 still gives a readable text.
bool DbfTable::fail_host(const File& f, std::string_view what) {
    const int e = f.last_error();
    return fail(Status::from_dos(e, f.path(), std::string(what) + ": " + (e ? dos_error_text(e) : "input/output error")));
}

DbfTable::~DbfTable() { close(); }

// Every step runs even after one fails: each call stands left of && good, so a false good never
// skips it. Both handles are released whatever the outcome.
bool DbfTable::close() {
    if (!file_) return true;
    bool good = flush();
    if (memo_) good = memo_->close() && good;
    good = file_->close() && good;
    file_.reset();
    memo_.reset();
    return good;
}

// The dirty range is a half-open span of window indexes, empty when dirty_lo_ == dirty_hi_. With
// [2, 3) dirty and index 5 changed, it grows to [2, 6), and records 3 and 4 are written again
// unchanged. Every edit also marks the header, whose date and count are rewritten at the next
// flush.
void DbfTable::mark_dirty() {
    changed_ = true;
    std::uint32_t i = recno_ - win_first_;
    if (dirty_lo_ == dirty_hi_) {
        dirty_lo_ = i;
        dirty_hi_ = i + 1;
    } else {
        dirty_lo_ = std::min(dirty_lo_, i);
        dirty_hi_ = std::max(dirty_hi_, i + 1);
    }
    header_dirty_ = true;
}

// Date and count lie next to each other from offset 1, so one 7-byte write updates both.
bool DbfTable::write_header_counts() {
    unsigned char h[7];
    put_date(h, today());
    put_u32(h + 3, count_);
    if (!file_->write_at(1, h, sizeof h)) return fail_host(*file_, "cannot write the table header");
    written_count_ = count_;
    last_update_ = today();
    header_dirty_ = false;
    return true;
}

bool DbfTable::flush_window() {
    if (dirty_lo_ != dirty_hi_) {
        // win_first_ counts records from 1, so window index dirty_lo_ lies at header_len_ +
        // (win_first_ + dirty_lo_ - 1) * rec_len_.
        std::uint64_t off = header_len_ + static_cast<std::uint64_t>(win_first_ + dirty_lo_ - 1) * rec_len_;
        std::size_t n = static_cast<std::size_t>(dirty_hi_ - dirty_lo_) * rec_len_;
        if (!file_->write_at(off, win_.data() + static_cast<std::size_t>(dirty_lo_) * rec_len_, n))
            return fail_host(*file_, "cannot write records");
        // When the range ends at the table's last record, the end-of-file mark is written after
        // it, which keeps the mark behind newly appended records.
        if (win_first_ + dirty_hi_ - 1 == count_ && !file_->write(&kEof, 1))
            return fail_host(*file_, "cannot write the end-of-file mark");
        dirty_lo_ = dirty_hi_ = 0;
    }
    // The header is written after the records, and only when an edit marked it.
    if (header_dirty_) return write_header_counts();
    return true;
}

bool DbfTable::flush() {
    // A closed or read-only table writes nothing.
    if (!file_ || read_only_) return true;
    return flush_window();
}

// flush hands the changes to the file; commit also asks the host to put both the table and the
// memo file on the disk.
bool DbfTable::commit() {
    if (!flush()) return false;
    if (read_only_) return true;
    if (!file_->flush()) return fail_host(*file_, "cannot flush the table to disk");
    if (memo_ && !memo_->file()->flush()) return fail_host(*memo_->file(), "cannot flush the memo file to disk");
    return true;
}

bool DbfTable::go(std::uint32_t recno) {
    // Record 0, or any number past count_, moves to the end position without an error; rewrite
    // relies on this with go(0).
    if (recno == 0 || recno > count_) {
        recno_ = count_ + 1;
        cur_ = blank_.data();
        return true;
    }
    // A writable shared table writes its change before every move and drops its window, so each go
    // rereads the record from the file.
    if (shared_ && !read_only_) {
        if (!flush_window()) return false;
        win_n_ = 0;   // another program may have changed the record: read it again
    }
    // Inside the window only the pointer moves, and the cached bytes, unsaved edits included, are
    // used as they are.
    if (recno >= win_first_ && recno < win_first_ + win_n_) {
        recno_ = recno;
        cur_ = win_.data() + static_cast<std::size_t>(recno - win_first_) * rec_len_;
        return true;
    }
    if (!flush_window()) return false;
    // The window is refilled from recno and never reads past the last record: with cap_ 2621,
    // count_ 100 and recno 90, it reads 11 records.
    std::uint32_t n = std::min(cap_, count_ - recno + 1);
    std::uint64_t off = header_len_ + static_cast<std::uint64_t>(recno - 1) * rec_len_;
    if (!file_->read_at(off, win_.data(), static_cast<std::size_t>(n) * rec_len_)) {
        // After a failed read, the window is emptied and the table stands at its end, so no stale
        // bytes are shown as the record.
        win_n_ = 0;
        recno_ = count_ + 1;
        cur_ = blank_.data();
        return fail_host(*file_, "cannot read record " + std::to_string(recno));
    }
    win_first_ = recno;
    win_n_ = n;
    recno_ = recno;
    cur_ = win_.data();
    return true;
}

// Reads the memo field as a decimal block number. Leading blanks are skipped and a blank after the
// digits ends it, so "        12" gives 12 and "  1 2" gives 1. Any other character, a value above
// 32 bits, or a field of blanks gives 0.
std::uint32_t DbfTable::memo_block(int i) const {
    const char* p = cur_ + offsets_[static_cast<std::size_t>(i)];
    std::uint64_t b = 0;
    bool digits = false;
    for (int k = 0; k < fields_[static_cast<std::size_t>(i)].width; ++k) {
        char c = p[k];
        if (c >= '0' && c <= '9') {
            b = b * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
            if (b > 0xFFFFFFFFull) return 0;
        } else if (c != ' ' || digits) {
            if (c == ' ') break;
            return 0;   // not a block number
        }
    }
    return static_cast<std::uint32_t>(b);
}

std::optional<std::string> DbfTable::memo_text(std::uint32_t block) {
    // Without a memo file every memo reads as empty text. A failed read sets status_ and returns
    // nothing, which get turns into empty text.
    if (!memo_) return std::string();
    auto r = memo_->read(block);
    if (!r) status_ = Status::failure(StatusKind::Damaged, memo_path_, memo_->error());
    return r;
}

Value DbfTable::get(int i) {
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    if (f.type == 'M') {
        auto t = memo_text(memo_block(i));
        return Value(t ? std::move(*t) : std::string());
    }
    return decode_field(f, cur_ + offsets_[static_cast<std::size_t>(i)]);
}

bool DbfTable::put(int i, const Value& v, bool* overflow) {
    // *overflow is cleared first so that it reports on this call only; encode_field may set it.
    if (overflow) *overflow = false;
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    if (at_end()) return fail(StatusKind::Refused, "no current record");
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    char* p = cur_ + offsets_[static_cast<std::size_t>(i)];
    if (f.type == 'M') {
        // A value that is not text returns false for a memo field without setting a status.
        if (!v.is_text()) return false;
        if (!memo_) return fail(StatusKind::Refused, "the memo file is not open", 0, memo_path_of(path_));
        // The field's old block number is passed along with the text. A returned block of 0 blanks
        // the field; any other is written right-aligned in 10 characters, so 7 becomes nine blanks
        // and a 7.
        auto block = memo_->write(v.text(), memo_block(i));
        if (!block) {
            const int e = memo_->file() ? memo_->file()->last_error() : 0;
            return fail(Status::failure(e ? kind_of_dos_error(e) : StatusKind::IoError, memo_path_,
                                        memo_->error() + (e ? ": " + dos_error_text(e) : std::string()), e));
        }
        char buf[16];
        if (*block == 0)
            std::memset(buf, ' ', 10);
        else
            std::snprintf(buf, sizeof buf, "%10u", *block);
        std::memcpy(p, buf, 10);
    } else if (!encode_field(f, v, p, overflow)) {
        return false;
    }
    mark_dirty();
    return true;
}

bool DbfTable::put_raw(int i, const char* bytes) {
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    if (at_end()) return fail(StatusKind::Refused, "no current record");
    const auto& f = fields_[static_cast<std::size_t>(i)];
    // Copies exactly the field's width, so `bytes` must hold at least that many.
    std::memcpy(cur_ + offsets_[static_cast<std::size_t>(i)], bytes, static_cast<std::size_t>(f.width));
    mark_dirty();
    return true;
}

bool DbfTable::put_bytes(std::size_t offset, const char* bytes, std::size_t n) {
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    if (at_end()) return fail(StatusKind::Refused, "no current record");
    // Offset 0 is the deletion flag and cannot be written here. With 50-byte records, 6 bytes at
    // offset 45 are refused because 51 > 50.
    if (offset < 1 || offset + n > rec_len_) return fail(StatusKind::Refused, "bytes past the end of the record");
    std::memcpy(cur_ + offset, bytes, n);
    mark_dirty();
    return true;
}

bool DbfTable::set_deleted(bool d) {
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    if (at_end()) return fail(StatusKind::Refused, "no current record");
    // The deletion flag is the record's first byte: '*' for deleted, a blank for not deleted.
    cur_[0] = d ? '*' : ' ';
    mark_dirty();
    return true;
}

bool DbfTable::set_record_bytes(const char* bytes) {
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    if (at_end()) return fail(StatusKind::Refused, "no current record");
    // `bytes` must hold a whole record. Memo fields are then blanked, so the copy points at no
    // memo block of its source.
    std::memcpy(cur_, bytes, rec_len_);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].type == 'M') std::memset(cur_ + offsets_[i], ' ', static_cast<std::size_t>(fields_[i].width));
    mark_dirty();
    return true;
}

bool DbfTable::append_blank() {
    if (read_only_) return fail(StatusKind::Refused, "the table is open read-only");
    // Stops one short of the 32-bit maximum, so the end position count_ + 1 still fits.
    if (count_ == 0xFFFFFFFEu) return fail(StatusKind::Refused, "the table is full");
    std::uint32_t rec = count_ + 1;
    // The new record joins the current window only when the window ends just before it and has
    // room. Otherwise the window is written out and restarted at the new record; a shared table
    // always restarts.
    if (shared_ || win_n_ == 0 || win_first_ + win_n_ != rec || win_n_ >= cap_) {
        if (!flush_window()) return false;
        win_first_ = rec;
        win_n_ = 0;
    }
    char* p = win_.data() + static_cast<std::size_t>(win_n_) * rec_len_;
    // The new record is all blanks, its deletion flag and memo fields included. It reaches the
    // file only when the window is next written out.
    std::memset(p, ' ', rec_len_);
    ++win_n_;
    count_ = rec;
    recno_ = rec;
    cur_ = p;
    blank_.assign(rec_len_, ' ');
    mark_dirty();
    return true;
}

bool DbfTable::rewrite(const std::vector<std::uint32_t>& recnos) {
    // Needs exclusive, writable use. Pending edits are flushed first so the copy includes them.
    if (read_only_ || shared_) return fail(StatusKind::Refused, "the table must be open exclusively");
    if (!flush()) return false;
    std::string tmp = fs().temp_name_beside(path_);
    auto out = fs().create(tmp);
    if (!out) return fail(fs_status(tmp, "cannot create a temporary table"));
    // Closes and deletes the temporary file and stores the failure. At that point the table itself
    // has not been touched.
    auto abandon = [&](Status why) {
        out->close();
        fs().remove_file(tmp);
        return fail(std::move(why));
    };
    auto host_failure = [](const File& f, const std::string& what) {
        return Status::from_dos(f.last_error(), f.path(), what + ": " + dos_error_text(f.last_error()));
    };
    if (!out->lock(LockMode::Exclusive))
        return abandon(Status::failure(StatusKind::InUse, tmp, "cannot lock the temporary table", doserr::kSharingViolation));
    // The header is copied as it is, with today's date and the new count; the descriptors stay
    // unchanged.
    std::string head(header_len_, '\0');
    if (!file_->read_at(0, head.data(), header_len_)) return abandon(host_failure(*file_, "cannot read the header"));
    auto* hp = reinterpret_cast<unsigned char*>(head.data());
    put_date(hp + 1, today());
    put_u32(hp + 4, static_cast<std::uint32_t>(recnos.size()));
    std::string buf = head;
    buf.reserve(kWindowBytes + rec_len_ + 1);
    // Records are copied in the order given, one copy per entry, with their memo block numbers
    // unchanged, so the memo file still serves them. Output goes out in chunks of about
    // kWindowBytes.
    for (std::uint32_t r : recnos) {
        if (!go(r)) return abandon(status_);
        // go leaves the table at its end for 0 or a number past count_, and such a number is
        // refused here.
        if (at_end()) return abandon(Status::failure(StatusKind::Refused, path_, "bad record number"));
        buf.append(cur_, rec_len_);
        if (buf.size() >= kWindowBytes) {
            if (out->write(buf.data(), buf.size()) < 0) return abandon(host_failure(*out, "cannot write"));
            buf.clear();
        }
    }
    buf += kEof;
    if (out->write(buf.data(), buf.size()) < 0 || !out->flush()) return abandon(host_failure(*out, "cannot write"));
    // The table's own handle goes first: Windows replaces no file that is open. The temporary
    // file, already locked, then takes the table's place.
    file_->close();
    if (!fs().replace(tmp, path_)) {
        Status why = fs_status(path_, "cannot replace the table");
        // The old table is still in place: it is taken back (the closed handle stays, and fails
        // every call, if it cannot be).
        if (auto again = fs().open(path_, OpenMode::ReadWrite); again && again->lock(LockMode::Exclusive))
            file_ = std::move(again);
        return abandon(std::move(why));
    }
    // The temporary handle, already locked exclusively, becomes the table's file. The window and
    // dirty state are reset because they describe the previous file.
    file_ = std::move(out);
    count_ = written_count_ = static_cast<std::uint32_t>(recnos.size());
    last_update_ = today();
    changed_ = true;
    win_n_ = 0;
    dirty_lo_ = dirty_hi_ = 0;
    header_dirty_ = false;
    status_ = Status::success();
    // Goes to record 1, or to the end position when no record is left.
    return go(count_ ? 1 : 0);
}

bool DbfTable::zap() {
    if (!rewrite({})) return false;
    if (memo_) {
        // mp refers to memo_path_, a member of the table, so it stays valid after memo_ is reset.
        const std::string& mp = memo_path_;
        memo_.reset();   // closed before its file is replaced (Windows replaces no open file)
        const bool emptied = MemoFile::create_empty(mp);
        // The memo file is opened again even when emptying failed, so the table keeps a memo
        // handle whenever it can.
        if (auto mf = fs().open(mp, OpenMode::ReadWrite)) memo_ = std::make_unique<MemoFile>(std::move(mf));
        if (!emptied) return fail(fs_status(mp, "cannot empty the memo file"));
        if (!memo_) return fail(fs_status(mp, "cannot open the memo file again"));
    }
    return true;
}

}  // namespace qaro
