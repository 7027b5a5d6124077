#include "modyfik/staged_table.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "modyfik/migration_tables.h"
#include "modyfik/record_carry.h"
#include "dos/file_system.h"
#include "table/dbf_table.h"
#include "table/memo_file.h"

namespace qaro {

namespace {

std::string memo_of(std::string_view table) { return with_extension(table, ".DBT"); }

bool has_memo_fields(const Structure& s) {
    return std::any_of(s.begin(), s.end(), [](const FieldDef& f) { return f.type == 'M'; });
}

std::optional<std::uint64_t> file_size(const std::string& file, Status& why) {
    auto in = fs().open(file, OpenMode::Read);
    std::optional<std::uint64_t> size = in ? in->size() : std::nullopt;
    if (!size) why = fs_status(file, "cannot be read");
    return size;
}

std::uint64_t blocks_of(std::uint64_t bytes) { return (bytes + MemoFile::kBlock - 1) / MemoFile::kBlock; }

// Appends the blocks of the memo file `added` to `grown` (a copy of the installed memo file) from
// block `base` on (0: its end), the gap filled with zero bytes, and gives by how many blocks the
// added block numbers move; the header's next free block follows.
std::optional<std::uint32_t> append_memo(const std::string& added, const std::string& grown, Status& why,
                                         std::uint64_t base = 0) {
    auto out = fs().open(grown, OpenMode::ReadWrite);
    if (!out) {
        why = fs_status(grown, "cannot be opened");
        return std::nullopt;
    }
    auto in = fs().open(added, OpenMode::Read);
    if (!in) {
        why = fs_status(added, "cannot be opened");
        return std::nullopt;
    }
    auto out_size = out->size();
    auto in_size = in->size();
    if (!out_size || !in_size) {
        why = Status::from_dos(out->last_error() ? out->last_error() : in->last_error(), grown, "cannot be read");
        return std::nullopt;
    }
    base = std::max(base, blocks_of(*out_size));
    if (base < 1 || base > 0x7FFFFFFFu) {
        why = Status::failure(StatusKind::Refused, grown, "the memo file is too large");
        return std::nullopt;
    }
    std::vector<char> buf(1 << 16);
    for (std::uint64_t gap = *out_size; gap < base * MemoFile::kBlock;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), base * MemoFile::kBlock - gap));
        std::fill(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), '\0');
        if (!out->write_at(gap, buf.data(), n)) {
            why = Status::from_dos(out->last_error(), grown, "cannot be written");
            return std::nullopt;
        }
        gap += n;
    }
    std::uint64_t at = base * MemoFile::kBlock;
    for (std::uint64_t pos = MemoFile::kBlock; pos < *in_size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), *in_size - pos));
        if (!in->read_at(pos, buf.data(), n)) {
            why = Status::from_dos(in->last_error(), added, "cannot be read");
            return std::nullopt;
        }
        if (!out->write_at(at, buf.data(), n)) {
            why = Status::from_dos(out->last_error(), grown, "cannot be written");
            return std::nullopt;
        }
        pos += n;
        at += n;
    }
    const std::uint64_t end_blocks = (at + MemoFile::kBlock - 1) / MemoFile::kBlock;
    if (end_blocks > 0xFFFFFFFFu) {
        why = Status::failure(StatusKind::Refused, grown, "the memo file is too large");
        return std::nullopt;
    }
    unsigned char h[4];
    for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(end_blocks >> (8 * i));
    // On stable storage before a rename can put it in place of a memo file a table reads.
    if (!out->write_at(0, h, 4) || !out->flush() || !out->close()) {
        why = Status::from_dos(out->last_error(), grown, "cannot be written");
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(base - 1);
}

// Moves every memo block number of the table `file` (every record, deleted ones too) by `shift`.
Status shift_memo_blocks(const std::string& file, std::uint32_t shift) {
    Status status;
    auto t = DbfTable::open(file, {}, status);
    if (!t) return status;
    const Structure& s = t->structure();
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) return t->status();
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i].type != 'M') continue;
            std::uint32_t b = t->memo_block(static_cast<int>(i));
            if (b == 0) continue;
            char text[16];
            std::snprintf(text, sizeof text, "%10u", b + shift);
            if (!t->put_raw(static_cast<int>(i), text)) return t->status();
        }
    }
    if (!t->close()) return t->status();
    return Status::success();
}

// Replaces `target` by `source`; a target held by another program is asked about (or waited
// for) as long as the run says so.
Status replace_file(MigrationState& st, const std::string& source, const std::string& target) {
    for (;;) {
        if (fs().replace(source, target)) return Status::success();
        Status why = fs_status(target, "cannot be replaced");
        if (why.kind != StatusKind::InUse || !st.retry_in_use(target)) return why;
    }
}

}  // namespace

// ---------------------------------------------------------------- RecordTarget

bool RecordTarget::append_carried() {
    if (to_->append_blank() && carry_->carry(*from_->table(), *to_->table(), cut_)) return true;
    failed_ = true;
    return false;
}

bool RecordTarget::append_blank() {
    if (to_->append_blank()) return true;
    failed_ = true;
    return false;
}

// ---------------------------------------------------------------- StagedTable

StagedTable::StagedTable(MigrationState& st, std::string table, Begin begin, std::string alias, std::string step)
    : st_(st), table_(std::move(table)), alias_(std::move(alias)), step_(std::move(step)), begin_(std::move(begin)) {
    // Neither the table nor the table copied may lie outside the system directory (said once).
    if (!inside_system(st_, table_) || (begin_.from == Begin::From::Table && !inside_system(st_, begin_.source))) {
        status_ = Status::failure(StatusKind::Refused, table_, "no plain path under the system directory");
        return;
    }
    switch (begin_.from) {
    case Begin::From::Installed: begin_installed(); break;
    case Begin::From::Table: begin_copy(begin_.source); break;
    case Begin::From::Rebuilt: begin_rebuilt(*begin_.installed, begin_.structure); break;
    }
}

StagedTable::~StagedTable() { drop(); }

WorkArea& StagedTable::area() { return *work_areas().find(alias_); }

Status StagedTable::failed(Status why, bool writing) {
    const std::string reason = begin_.essential.empty() ? std::string() : begin_.essential + ": " + why.text();
    if (!reason.empty() && !writing)
        report_table_problem(st_, table_, why, Severity::Stop, reason);
    else if (!reason.empty())
        report_write_problem(st_, table_, why, Severity::Stop, reason);
    else if (writing)
        report_write_problem(st_, table_, why);
    else
        report_table_problem(st_, table_, why);
    drop();
    status_ = std::move(why);
    return status_;
}

void StagedTable::fail(const Status& why) {
    failed(why.ok() ? Status::failure(StatusKind::IoError, table_, "a record cannot be written") : why);
}

bool StagedTable::refuse(Status why, bool writing) {
    failed(std::move(why), writing);
    return false;
}

void StagedTable::drop() {
    if (open_) close_table(alias_);
    open_ = false;
    if (!tmp_.empty()) {
        if (fs().exists(tmp_)) fs().remove_file(tmp_);
        if (fs().exists(tmp_memo_)) fs().remove_file(tmp_memo_);
        tmp_.clear();
    }
}

bool StagedTable::open_stage() {
    if (!work_areas().open(tmp_, alias_, false)) {
        // The stage is a copy of the table: what keeps it from opening is the table's fault.
        return refuse(work_areas().status(), false);
    }
    area().table()->set_memo_append_only(true);
    open_ = true;
    return true;
}

bool StagedTable::begin_installed() {
    // The table itself is opened first: a table held by another program or damaged is reported
    // under its own name and never copied.
    if (!installed_table(st_, table_)) {
        status_ = Status::failure(StatusKind::NotFound, table_, "no such table");
        return false;
    }
    for (;;) {
        if (work_areas().open(table_, alias_, false)) break;
        const Status why = work_areas().status();
        if (why.kind != StatusKind::InUse || !st_.retry_in_use(table_)) return refuse(why, false);
    }
    installed_memo_ = stage_memo_ = work_areas().find(alias_)->table()->has_memo();
    close_table(alias_);
    tmp_ = fs().temp_name_beside(table_);
    tmp_memo_ = memo_of(tmp_);
    if (!copy_scratch(table_, tmp_)) return refuse(fs_status(table_, "cannot be copied"));
    if (stage_memo_ && !copy_scratch(memo_of(table_), tmp_memo_))
        return refuse(fs_status(memo_of(table_), "cannot be copied"));
    if (begin_.adopt_hidden && !adopt_hidden_records()) return false;
    return open_stage();
}

// The stage's header counts every record the file holds: whole ones after the count, and a last
// one cut short, completed with blanks (what it holds is kept for the user to check).
bool StagedTable::adopt_hidden_records() {
    auto f = fs().open(tmp_, OpenMode::ReadWrite);
    unsigned char h[12];
    const auto size = f ? f->size() : std::nullopt;
    if (!f || !size || !f->read_at(0, h, sizeof h)) return refuse(fs_status(table_, "cannot be read"), false);
    const std::uint32_t header = h[8] | h[9] << 8, length = h[10] | h[11] << 8;
    if (length == 0 || *size <= header) return true;
    // A header that promises more records than the file holds counts only those it holds.
    const std::uint64_t count = std::min<std::uint64_t>(
        h[4] | h[5] << 8 | h[6] << 16 | static_cast<std::uint32_t>(h[7]) << 24, (*size - header) / length);
    const std::uint64_t used = header + count * length;
    if (*size <= used) return true;
    // Records begin with their deletion flag; anything else after the records (bytes after an
    // end-of-file mark) is no record and stays where it is.
    unsigned char flag = 0;
    if (!f->read_at(used, &flag, 1)) return refuse(fs_status(table_, "cannot be read"), false);
    if (flag != ' ' && flag != '*') return true;
    std::uint64_t tail = *size - used;
    if (tail % length != 0) {
        unsigned char last = 0;
        if (!f->read_at(*size - 1, &last, 1)) return refuse(fs_status(table_, "cannot be read"), false);
        if (last == 0x1A) --tail;
    }
    const std::uint64_t whole = tail / length, cut = tail % length;
    if (whole == 0 && cut == 0) return true;
    const std::uint64_t total = count + whole + (cut > 0 ? 1 : 0);
    if (total > 0xFFFFFFFFu) return refuse(Status::failure(StatusKind::Damaged, table_, "too many records"), false);
    std::string end(cut > 0 ? length - cut : 0, ' ');
    end += '\x1A';
    unsigned char n[4];
    for (int i = 0; i < 4; ++i) n[i] = static_cast<unsigned char>(total >> (8 * i));
    if (!f->write_at(used + tail, end.data(), end.size()) || !f->truncate(used + tail + end.size()) ||
        !f->write_at(4, n, sizeof n) || !f->close())
        return refuse(Status::from_dos(f->last_error(), tmp_, "cannot be written"));
    adopted_ = true;
    adopted_whole_ = static_cast<std::uint32_t>(whole);
    adopted_cut_ = cut > 0;
    return true;
}

bool StagedTable::begin_copy(const std::string& source) {
    if (!present(source)) {
        status_ = Status::failure(StatusKind::NotFound, source, "no such table");
        return false;
    }
    // The table copied is checked first: a damaged one is reported and the installed one kept.
    bool source_memo = false;
    {
        Status status;
        auto t = DbfTable::open(source, {true, true}, status);
        if (!t) {
            report_table_problem(st_, source, status);
            status_ = status;
            return false;
        }
        source_memo = t->has_memo();
    }
    // The installed table's memo file matters only when the installed table points into it. An
    // installed table that does not open otherwise is replaced all the same.
    if (present(table_)) {
        for (;;) {
            Status status;
            auto t = DbfTable::open(table_, {true, true}, status);
            if (t) {
                installed_memo_ = t->has_memo();
                break;
            }
            if (status.kind != StatusKind::InUse) break;
            if (!st_.retry_in_use(table_)) {
                report_table_problem(st_, table_, status);
                status_ = status;
                return false;
            }
        }
    }
    // A directory the catalog names but the system lacks is made for the new table.
    if (!make_dirs(dir_of(table_))) return refuse(fs_status(dir_of(table_), "cannot be created"));
    tmp_ = fs().temp_name_beside(table_);
    tmp_memo_ = memo_of(tmp_);
    if (!fs().copy_file(source, tmp_, true)) return refuse(fs_status(source, "cannot be copied"));
    stage_memo_ = source_memo;
    if (source_memo) {
        const std::string source_memo_file = memo_of(source);
        if (installed_memo_) {
            if (!fs().copy_file(memo_of(table_), tmp_memo_, true))
                return refuse(fs_status(memo_of(table_), "cannot be copied"));
            // The shipped blocks go past both the installed blocks and the shipped memo's own
            // length, so that the table can later be given the shipped memo alone (commit).
            Status why;
            const auto shipped_size = file_size(source_memo_file, why);
            if (!shipped_size) return refuse(why);
            auto shift = append_memo(source_memo_file, tmp_memo_, why, blocks_of(*shipped_size));
            if (!shift) return refuse(why);
            if (Status s = shift_memo_blocks(tmp_, *shift); !s.ok()) return refuse(s);
            shift_ = *shift;
        } else if (!fs().copy_file(source_memo_file, tmp_memo_, true)) {
            return refuse(fs_status(source_memo_file, "cannot be copied"));
        }
    }
    return open_stage();
}

bool StagedTable::begin_rebuilt(WorkArea& installed, const Structure& structure) {
    installed_memo_ = installed.table()->has_memo();
    stage_memo_ = has_memo_fields(structure);
    tmp_ = fs().temp_name_beside(table_);
    tmp_memo_ = memo_of(tmp_);
    // A scratch table: it is flushed to disk once, complete, before it is put in place.
    if (Status made = DbfTable::create(tmp_, structure, true); !made.ok()) return refuse(made);
    // The new memo file starts as the old one, so that it holds every block the old table points
    // at whichever of the two tables is in place.
    if (stage_memo_ && installed_memo_ && !copy_scratch(memo_of(table_), tmp_memo_))
        return refuse(fs_status(memo_of(table_), "cannot be copied"));
    return open_stage();
}

Status StagedTable::fill(const Fill& how) {
    if (!open_) return status_;
    WorkArea& from = *begin_.installed;
    WorkArea& to = area();
    RecordCarry carry(from.structure(), to.structure(), stage_memo_ && installed_memo_);
    for (const auto& [field, byte] : how.padded) carry.pad(field, byte);
    RecordTarget target;
    target.from_ = &from;
    target.to_ = &to;
    target.carry_ = &carry;

    std::optional<Progress> bar;
    if (how.progress) bar.emplace(Progress::inner_bar(st_));
    DbfTable& old_t = *from.table();
    const std::uint32_t count = old_t.record_count();
    for (std::uint32_t r = 1; r <= count; ++r) {
        if (how.progress) st_.inner(r, count);
        if (!old_t.go(r)) return failed(old_t.status());
        if (old_t.deleted()) continue;
        work_areas().select(alias_);
        if (how.convert) {
            how.convert(target);
        } else if (target.append_carried() && how.after_carry) {
            work_areas().select(alias_);
            how.after_carry(from, to);
        }
        if (target.failed_) {
            fail(to.table()->status());
            return status_;
        }
    }
    if (cut_.size() < target.cut_.size()) cut_.resize(target.cut_.size());
    for (std::size_t i = 0; i < target.cut_.size(); ++i) cut_[i] += target.cut_[i];
    return Status::success();
}

std::vector<std::pair<std::string, std::uint64_t>> StagedTable::fields_cut() const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (std::size_t i = 0; i < cut_.size() && i < begin_.structure.size(); ++i)
        if (cut_[i] > 0) out.emplace_back(begin_.structure[i].name, cut_[i]);
    return out;
}

Status StagedTable::commit() {
    if (!open_) return status_.ok() ? Status::failure(StatusKind::Refused, table_, "nothing staged") : status_;
    WorkArea& a = area();
    const bool changed = a.table()->changed() || adopted_;
    bool good = a.commit();
    good = a.close() && good;
    open_ = false;
    if (!good) return failed(a.status());
    if (begin_.from == Begin::From::Installed && !changed) {
        drop();
        return Status::success();
    }
    // Windows replaces no open file: the installed table is let go before its replacement.
    if (begin_.from == Begin::From::Rebuilt) begin_.installed->close();
    // Memo file first: the installed table still reads its texts from the grown copy.
    if (stage_memo_) {
        if (Status s = replace_file(st_, tmp_memo_, memo_of(table_)); !s.ok()) return failed(s);
    }
    if (Status s = replace_file(st_, tmp_, table_); !s.ok()) return failed(s);
    tmp_.clear();
    // A memo file that the new structure no longer uses belongs to nothing now.
    if (begin_.from == Begin::From::Rebuilt && !stage_memo_ && installed_memo_ && fs().exists(memo_of(table_)))
        fs().remove_file(memo_of(table_));
    if (shift_ > 0 && !changed) shrink_memo();
    const TableAction action = begin_.from == Begin::From::Installed ? TableAction::Changed
                               : begin_.from == Begin::From::Table  ? TableAction::Copied
                                                                     : TableAction::Rebuilt;
    st_.record(table_, action, step_);
    std::uint64_t cut = 0;
    for (std::size_t i = 0; i < cut_.size() && i < begin_.structure.size(); ++i) {
        if (cut_[i] == 0) continue;
        cut += cut_[i];
        const FieldDef& f = begin_.structure[i];
        const bool number = (f.type == 'N' || f.type == 'F');
        st_.report(Severity::Warning, table_,
                   {"Baza " + table_ + ", pole " + f.name + ": " + std::to_string(cut_[i]) +
                        " rekord(y) z wartos`cia` dl`uz`sza` niz` nowe pole (" + std::to_string(f.width) + ")",
                    number ? "Liczby zostal`y zasta`pione gwiazdkami." : "Teksty zostal`y obcie`te."});
    }
    if (cut > 0) st_.cut_values[table_] += cut;
    return Status::success();
}

// The copied table is in place with the installed memo blocks and the shipped ones after them
// (every shipped block number moved by shift_, past the shipped memo's own length). It is given
// the shipped memo alone in three renames, each leaving a pair that finds every text:
//   1. a memo holding the shipped blocks both at their own numbers and moved by shift_: good for
//      the table in place and for the shipped table as it was shipped;
//   2. the shipped table itself;
//   3. the shipped memo itself.
// A failure leaves the table and a larger memo that still holds all its texts, and is a warning.
void StagedTable::shrink_memo() {
    const std::string source_memo = memo_of(begin_.source);
    tmp_ = fs().temp_name_beside(table_);
    tmp_memo_ = memo_of(tmp_);
    Status why;
    auto step = [&]() -> bool {
        if (!fs().copy_file(source_memo, tmp_memo_, true)) {
            why = fs_status(source_memo, "cannot be copied");
            return false;
        }
        const auto shift = append_memo(source_memo, tmp_memo_, why, shift_ + 1);
        if (!shift) return false;
        if (*shift != shift_) {
            why = Status::failure(StatusKind::Refused, memo_of(table_), "the memo blocks cannot be laid out again");
            return false;
        }
        if (Status s = replace_file(st_, tmp_memo_, memo_of(table_)); !s.ok()) {
            why = s;
            return false;
        }
        if (!fs().copy_file(begin_.source, tmp_, true)) {
            why = fs_status(begin_.source, "cannot be copied");
            return false;
        }
        if (Status s = replace_file(st_, tmp_, table_); !s.ok()) {
            why = s;
            return false;
        }
        if (!fs().copy_file(source_memo, tmp_memo_, true)) {
            why = fs_status(source_memo, "cannot be copied");
            return false;
        }
        if (Status s = replace_file(st_, tmp_memo_, memo_of(table_)); !s.ok()) {
            why = s;
            return false;
        }
        return true;
    };
    if (!step()) {
        st_.report(Severity::Warning, memo_of(table_),
                   {"Nie mox`na zmniejszyc` pliku " + memo_of(table_), why.text(),
                    "Baza " + table_ + " zostal`a zasta`piona; jej plik tekstow pozostal` wie`kszy."});
    }
    if (fs().exists(tmp_)) fs().remove_file(tmp_);
    if (fs().exists(tmp_memo_)) fs().remove_file(tmp_memo_);
    tmp_.clear();
}

Status install_file_copy(MigrationState& st, const std::string& source, const std::string& target) {
    if (!inside_system(st, target) || !inside_system(st, source))
        return Status::failure(StatusKind::Refused, target, "no plain path under the system directory");
    if (fs().copy_file(source, target, true)) return Status::success();
    Status why = fs_status(target, "cannot be copied from " + source);
    report_write_problem(st, target, why);
    return why;
}

}  // namespace qaro

namespace qaro {

Status rebuild_table(MigrationState& st, const Rebuild& r) {
    if (!installed_table(st, r.table)) return Status::failure(StatusKind::NotFound, r.table, "no such table");
    if (!open_table(st, r.table, r.old_alias)) return work_areas().status();
    return rebuild_open_table(st, *work_areas().find(r.old_alias), r);
}

// A number never becomes asterisks: when a narrower field could not hold a number of this table, the stage is dropped and the table rebuilt once more with that field as the installed
// table defines it (the only case in which a rebuild reads the table twice), and a warning says so.
Status rebuild_open_table(MigrationState& st, WorkArea& installed, const Rebuild& r) {
    ScopedTable installed_closes(installed.alias());
    Structure structure = r.structure;
    std::vector<std::pair<std::string, std::uint64_t>> kept;   // fields given their old width, records
    for (;;) {
        StagedTable stage(st, r.table, StagedTable::rebuilt_from(installed, structure), r.new_alias, r.step);
        if (!stage.ready()) return stage.status();
        if (Status s = stage.fill(r.fill); !s.ok()) return s;
        std::vector<std::pair<std::string, std::uint64_t>> cut;
        const Structure old = installed.structure();
        for (const auto& [name, records] : stage.fields_cut()) {
            const int at = field_position(old, name);
            if (at <= 0) continue;
            const FieldDef& was = old[static_cast<std::size_t>(at - 1)];
            if (was.type != 'N' && was.type != 'F') continue;   // a text may be cut (with a warning)
            for (FieldDef& f : structure)
                if (upper(f.name) == upper(name) && f.width < was.width) {
                    f.width = was.width;
                    if (f.type == was.type) f.decimals = was.decimals;
                    cut.emplace_back(name, records);
                }
        }
        if (cut.empty()) {
            Status done = stage.commit();
            if (done.ok())
                for (const auto& [name, records] : kept) {
                    const FieldDef& f = structure[static_cast<std::size_t>(field_position(structure, name) - 1)];
                    st.report(Severity::Warning, r.table,
                              {"Baza " + r.table + ", pole " + name + ": " + std::to_string(records) +
                                   " rekord(y) z liczba` dl`uz`sza` niz` nowe pole",
                               "Pole zachowal`o dotychczasowa` szerokos`c` " + std::to_string(f.width) + "."});
                }
            return done;
        }
        kept.insert(kept.end(), cut.begin(), cut.end());
    }
}

Status replace_table(MigrationState& st, const std::string& source, const std::string& target, const std::string& step) {
    StagedTable stage(st, target, StagedTable::copy_of(source), "NOWA_TAB", step);
    if (!stage.ready()) return stage.status();
    return stage.commit();
}

}  // namespace qaro
