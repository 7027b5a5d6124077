/*
 * Runs the engine's work areas: a single WorkAreas holds lazily created WorkArea slots, each
 * owning a DbfTable and at most one NtxIndex. Navigation moves the table's record pointer either
 * by record number or by index slot, passes over records hidden by the deleted switch, and keeps
 * the eof_, bof_ and found_ flags. Index upkeep is lazy: put() saves a record's key before its
 * first change, and sync_key(), run at the start of every move, append, commit, pack, zap, sort
 * and index change, moves the entry when the key differs. ipos_ caches the current index slot
 * until something invalidates it.
 */
#include "table/work_area.h"

#include <algorithm>

#include "table/key_expression.h"

namespace qaro {

WorkAreas& work_areas() {
    // Function-local static: it is built on first use and destroyed at exit, and destroying its
    // WorkArea objects closes them through ~WorkArea.
    static WorkAreas w;
    return w;
}

// ---------------------------------------------------------------- WorkArea

bool WorkArea::open(std::string_view path, std::string alias, bool shared, bool read_only) {
    // Whatever table this area held before is closed first, so an area holds one table at a time.
    close();
    Status status;
    table_ = DbfTable::open(path, {shared, read_only}, status);
    if (!table_) return fail(std::move(status));
    alias_ = std::move(alias);
    status_ = Status::success();
    // A fresh open lands on the first visible record, or at eof with bof set when there is none.
    return go_top();
}

bool WorkArea::close() {
    if (!table_) return true;
    // The index is saved before the table closes, and both steps run even when the first fails;
    // the table's status is taken only when no failure is already recorded.
    bool good = close_index();
    good = table_->close() && good;
    if (!good && status_.ok()) status_ = table_->status();
    table_.reset();
    alias_.clear();
    eof_ = bof_ = true;
    found_ = false;
    return good;
}

// The hide switch is global across areas; with it off, every record is visible.
bool WorkArea::visible() { return !(work_areas().hide_deleted() && table_->deleted()); }

// Compares the key saved before the record's first change with its current key, and moves the
// index entry (remove old, insert new) only when they differ. key_saved_ is cleared first, so this
// runs once per edited record.
bool WorkArea::sync_key() {
    if (!index_ || !key_saved_) return true;
    key_saved_ = false;
    if (table_->at_end()) return true;
    std::string k = index_->current_key(*table_);
    if (k != old_key_) {
        index_->remove(old_key_, table_->recno());
        index_->insert(k, table_->recno());
        // The moved entry can change slots, so the cached position must be recomputed.
        ipos_ok_ = false;
    }
    return true;
}

bool WorkArea::position_index() {
    if (ipos_ok_) return true;
    if (table_->at_end()) {
        // At end of file the position is one past the last key, so a backward skip from eof starts
        // at the last entry.
        ipos_ = index_->size();
    } else {
        ipos_ = index_->find(index_->current_key(*table_), table_->recno());
    }
    ipos_ok_ = true;
    return true;
}

bool WorkArea::settle(std::uint32_t recno) {
    // A failed go leaves eof_ as it was.
    if (!table_->go(recno)) return fail(table_->status());
    eof_ = table_->at_end();
    return true;
}

bool WorkArea::go_index(std::size_t i) {
    ipos_ = i;
    ipos_ok_ = true;
    // A slot at or past size passes record 0, the end position.
    if (!table_->go(i < index_->size() ? index_->recno_at(i) : 0)) return fail(table_->status());
    eof_ = table_->at_end();
    return true;
}

bool WorkArea::go_top() {
    if (!table_) return fail("no table in use");
    // sync_key must run before moving, because it reads the key of the record that is still
    // current.
    sync_key();
    bof_ = false;
    found_ = false;
    if (index_) {
        std::size_t i = 0;
        // If no key has a visible record, i ends at size and go_index puts the area at eof.
        for (; i < index_->size(); ++i) {
            if (!table_->go(index_->recno_at(i))) return fail(table_->status());
            if (visible()) break;
        }
        if (!go_index(i)) return false;
    } else {
        // With no visible record, r ends at record_count()+1, for example 4 for a three-record
        // table.
        std::uint32_t r = 1;
        for (; r <= table_->record_count(); ++r) {
            if (!table_->go(r)) return fail(table_->status());
            if (visible()) break;
        }
        if (!settle(r)) return false;
    }
    // An empty or fully hidden table is both bof and eof.
    if (eof_) bof_ = true;
    return true;
}

bool WorkArea::go_bottom() {
    if (!table_) return fail("no table in use");
    sync_key();
    bof_ = false;
    found_ = false;
    if (index_) {
        // i counts keys not yet checked, so a visible record found is at slot i-1. If i reaches 0,
        // none is visible and the area goes to the end slot.
        std::size_t i = index_->size();
        while (i > 0) {
            if (!table_->go(index_->recno_at(i - 1))) return fail(table_->status());
            if (visible()) break;
            --i;
        }
        if (!go_index(i == 0 ? index_->size() : i - 1)) return false;
    } else {
        // With none visible, r ends at 0, which settle treats as the end.
        std::uint32_t r = table_->record_count();
        for (; r > 0; --r) {
            if (!table_->go(r)) return fail(table_->status());
            if (visible()) break;
        }
        if (!settle(r)) return false;
    }
    if (eof_) bof_ = true;
    return true;
}

bool WorkArea::go_to(std::uint32_t recno) {
    if (!table_) return fail("no table in use");
    sync_key();
    // GOTO bypasses both the visibility test and the index, so the cached slot is dropped.
    ipos_ok_ = false;
    bof_ = false;
    found_ = false;
    return settle(recno);
}

bool WorkArea::skip(long n) {
    if (!table_) return fail("no table in use");
    sync_key();
    bof_ = false;
    // skip(0) only flushes a pending key change and clears bof; eof and the position stay.
    if (n == 0) return true;
    if (index_) {
        position_index();
        std::size_t i = ipos_;
        const std::size_t size = index_->size();
        // Each of the |n| steps moves to the next visible slot in that direction. For example,
        // from slot 2 of 5 with slot 3 hidden, skip(1) lands on slot 4. Running off the end leaves
        // i equal to size, which is eof.
        for (long step = 0; step < (n > 0 ? n : -n); ++step) {
            if (n > 0) {
                if (i >= size) break;
                do {
                    ++i;
                    if (i >= size) break;
                    if (!table_->go(index_->recno_at(i))) return fail(table_->status());
                } while (!visible());
                if (i >= size) break;
            } else {
                // Searching backwards from i-1: when no visible entry lies below, the area goes to
                // the top and reports bof.
                std::size_t j = i;
                bool moved = false;
                while (j > 0) {
                    --j;
                    if (!table_->go(index_->recno_at(j))) return fail(table_->status());
                    if (visible()) {
                        moved = true;
                        break;
                    }
                }
                if (!moved) {
                    bof_ = true;
                    break;
                }
                i = j;
            }
        }
        if (bof_) {
            // go_top clears bof_ unless the table has nothing visible, so bof_ is restored after
            // the call.
            bool b = true;
            if (!go_top()) return false;
            bof_ = b;
            return true;
        }
        return go_index(i);
    }
    // Without an index the area steps by record number, and a forward run can leave r at
    // record_count()+1.
    std::uint32_t r = table_->recno();
    const std::uint32_t count = table_->record_count();
    for (long step = 0; step < (n > 0 ? n : -n); ++step) {
        if (n > 0) {
            if (r > count) break;
            do {
                ++r;
                if (r > count) break;
                if (!table_->go(r)) return fail(table_->status());
            } while (!visible());
        } else {
            // From eof, r may be past the table, so the search starts at count+1. For example,
            // with count 5, j begins at 6 and record 5 is tried first.
            std::uint32_t j = std::min(r, count + 1);
            bool moved = false;
            while (j > 1) {
                --j;
                if (!table_->go(j)) return fail(table_->status());
                if (visible()) {
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                if (!go_top()) return false;
                // go_top clears bof_, so it is set after the call.
                bof_ = true;
                return true;
            }
            r = j;
        }
    }
    return settle(r);
}

bool WorkArea::locate(const std::function<bool(WorkArea&)>& cond) {
    // The scan goes through go_top and skip, so it follows the active order and visits visible
    // records only.
    if (!go_top()) return false;
    while (!eof_) {
        if (cond(*this)) {
            found_ = true;
            return true;
        }
        if (!skip(1)) return false;
    }
    // Not finding is no failure: the call returns true at eof with found() false, and false only
    // signals a navigation error.
    found_ = false;
    return true;
}

// ---------------------------------------------------------------- fields

int WorkArea::field_pos(std::string_view name) const {
    return table_ ? field_position(table_->structure(), name) : 0;
}

Value WorkArea::get(int pos) {
    // No table, or a position outside 1..field count, gives NIL. The table itself is addressed
    // 0-based.
    if (!table_ || pos < 1 || pos > static_cast<int>(table_->structure().size())) return Value();
    return table_->get(pos - 1);
}

Value WorkArea::get(std::string_view name) { return get(field_pos(name)); }

bool WorkArea::put(int pos, const Value& v) {
    if (!table_) return fail("no table in use");
    if (pos < 1 || pos > static_cast<int>(table_->structure().size())) return fail("no such field");
    // The old key is saved before the record's first change so that sync_key can later remove the
    // stale entry. Later puts to the same record keep this first key.
    if (index_ && !key_saved_ && !table_->at_end()) {
        old_key_ = index_->current_key(*table_);
        key_saved_ = true;
    }
    if (!table_->put(pos - 1, v)) {
        // A refusal without a table error means the value does not suit the field, so the message
        // names the field. Otherwise the table's own status is kept.
        return table_->status().ok() ? fail("the value does not suit field " +
                                            table_->structure()[static_cast<std::size_t>(pos - 1)].name)
                                     : fail(table_->status());
    }
    return true;
}

bool WorkArea::put(std::string_view name, const Value& v) {
    int pos = field_pos(name);
    if (pos == 0) return fail("no field " + std::string(name));
    return put(pos, v);
}

// ---------------------------------------------------------------- records

bool WorkArea::append_blank() {
    if (!table_) return fail("no table in use");
    // A pending key change of the previous record is flushed before the new record becomes
    // current.
    sync_key();
    if (!table_->append_blank()) return fail(table_->status());
    eof_ = bof_ = false;
    if (index_) {
        // The blank record's key is inserted at once and also saved as old_key_, so edits that
        // follow only need sync_key to move it.
        std::string k = index_->current_key(*table_);
        index_->insert(k, table_->recno());
        old_key_ = k;
        key_saved_ = true;
        ipos_ok_ = false;
    }
    return true;
}

bool WorkArea::commit() {
    if (!table_) return fail("no table in use");
    sync_key();
    // The table is committed before the index is saved, after the pending key change has gone into
    // the index.
    if (!table_->commit()) return fail(table_->status());
    if (index_) {
        std::string err;
        if (!index_->save(err)) return fail(Status::failure(StatusKind::IoError, "", err));
    }
    return true;
}

bool WorkArea::delete_record() {
    if (!table_) return fail("no table in use");
    // Marking does not touch the index; a record only becomes hidden or shown through visible().
    return table_->set_deleted(true) || fail(table_->status());
}

bool WorkArea::recall() {
    if (!table_) return fail("no table in use");
    return table_->set_deleted(false) || fail(table_->status());
}

namespace {
// An empty path stands for no index.
std::string index_path_of(NtxIndex* x) { return x ? x->path() : std::string(); }
}  // namespace

bool WorkArea::pack() {
    if (!table_) return fail("no table in use");
    sync_key();
    std::vector<std::uint32_t> keep;
    // Keeps every record not marked deleted, whatever the hide switch, in record order; rewrite
    // then keeps just those.
    for (std::uint32_t r = 1; r <= table_->record_count(); ++r) {
        if (!table_->go(r)) return fail(table_->status());
        if (!table_->deleted()) keep.push_back(r);
    }
    // The index path and expression are read before rewrite, and the index is rebuilt from scratch
    // afterwards. The rebuilt index gets the expression text only, with no key function.
    std::string ix = index_path_of(index_.get());
    std::string expr = index_ ? index_->expression() : std::string();
    if (!table_->rewrite(keep)) return fail(table_->status());
    if (!ix.empty()) {
        index_.reset();
        if (!create_index(ix, expr)) return false;
    }
    return go_top();
}

bool WorkArea::zap() {
    if (!table_) return fail("no table in use");
    sync_key();
    std::string ix = index_path_of(index_.get());
    std::string expr = index_ ? index_->expression() : std::string();
    // The rebuild is the same as in pack, here over an empty table.
    if (!table_->zap()) return fail(table_->status());
    if (!ix.empty()) {
        index_.reset();
        if (!create_index(ix, expr)) return false;
    }
    return go_top();
}

bool WorkArea::sort_to(std::string_view path, const std::vector<std::string>& names) {
    if (!table_) return fail("no table in use");
    sync_key();
    const Structure& s = table_->structure();
    std::vector<int> cols;
    for (const auto& n : names) {
        int p = field_position(s, n);
        if (p == 0) return fail("no field " + n + " to sort on");
        if (s[static_cast<std::size_t>(p - 1)].type == 'M') return fail("cannot sort on the memo field " + n);
        cols.push_back(p - 1);
    }
    // Keys of the visible records in record order; the stable sort keeps that order for ties.
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    for (std::uint32_t r = 1; r <= table_->record_count(); ++r) {
        if (!table_->go(r)) return fail(table_->status());
        if (!visible()) continue;
        std::string k;
        for (int c : cols) {
            const FieldDef& f = s[static_cast<std::size_t>(c)];
            // Character fields add their raw record bytes, padding included. Other types are
            // turned into key text by key_bytes from their width and decimals.
            if (f.type == 'C')
                k.append(table_->record_bytes() + table_->field_offset(c), static_cast<std::size_t>(f.width));
            else
                k += key_bytes(table_->get(c), f.width, f.decimals);
        }
        keys.emplace_back(std::move(k), r);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (auto& k : keys) order.push_back(k.second);
    // The keys are no longer needed once the order is taken; releasing them lowers peak memory
    // before the copy.
    keys.clear();
    keys.shrink_to_fit();

    std::string target(path);
    // A name without an extension gets .DBF, so X and X.DBF name the same file.
    if (extension_of(target).empty()) target += ".DBF";
    // Full paths are compared without letter case. A match sorts the table in place through
    // rewrite and rebuilds its index as pack does.
    if (upper(fs().full_path(target)) == upper(fs().full_path(table_->path()))) {
        std::string ix = index_path_of(index_.get());
        std::string expr = index_ ? index_->expression() : std::string();
        if (!table_->rewrite(order)) return fail(table_->status());
        if (!ix.empty()) {
            index_.reset();
            if (!create_index(ix, expr)) return false;
        }
        return go_top();
    }
    // Otherwise a new table with the same structure is created and filled in sorted order.
    if (Status made = DbfTable::create(target, s); !made.ok()) return fail(std::move(made));
    Status opened;
    auto out = DbfTable::open(target, {false, false}, opened);
    if (!out) return fail(std::move(opened));
    for (std::uint32_t r : order) {
        if (!table_->go(r)) return fail(table_->status());
        // Each record's raw bytes are copied whole. Memo fields are then written again through
        // put, with their text read from the source's memo file; empty memos are skipped.
        if (!out->append_blank() || !out->set_record_bytes(table_->record_bytes())) return fail(out->status());
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i].type != 'M') continue;
            auto text = table_->memo_text(table_->memo_block(static_cast<int>(i)));
            if (text && !text->empty() && !out->put(static_cast<int>(i), Value(*text))) return fail(out->status());
        }
    }
    // Closing writes the output, and the source area then returns to its top.
    if (!out->close()) return fail(out->status());
    return go_top();
}

// ---------------------------------------------------------------- index

bool WorkArea::create_index(std::string_view path, std::string expression, std::function<Value(WorkArea&)> fn,
                            bool scratch) {
    if (!table_) return fail("no table in use");
    sync_key();
    // The previous index is saved and closed first; if that fails, nothing is built.
    if (!close_index()) return false;
    KeyFunction kf;
    // The wrapper captures this, so the key function computes keys with this area's fields; the
    // index is owned by index_ and lives no longer than the area.
    if (fn) kf = [this, fn](DbfTable&) { return fn(*this); };
    std::string err;
    index_ = NtxIndex::create(*table_, path, std::move(expression), std::move(kf), err, scratch);
    if (!index_) return fail(Status::failure(StatusKind::IoError, "", err));
    ipos_ok_ = false;
    return go_top();
}

bool WorkArea::set_index(std::string_view path, std::function<Value(WorkArea&)> fn) {
    if (!table_) return fail("no table in use");
    sync_key();
    if (!close_index()) return false;
    KeyFunction kf;
    if (fn) kf = [this, fn](DbfTable&) { return fn(*this); };
    std::string err;
    index_ = NtxIndex::open(*table_, path, std::move(kf), err);
    if (!index_) return fail(Status::failure(StatusKind::IoError, "", err));
    ipos_ok_ = false;
    return go_top();
}

bool WorkArea::close_index() {
    if (!index_) return true;
    sync_key();
    std::string err;
    // The index is dropped even when saving fails. The pending key state is cleared because it
    // belonged to that index.
    bool good = index_->save(err);
    index_.reset();
    key_saved_ = false;
    ipos_ok_ = false;
    return good || fail(Status::failure(StatusKind::IoError, "", err));
}

bool WorkArea::seek(const Value& key, bool soft) {
    if (!table_) return fail("no table in use");
    if (!index_) return fail("seek needs an index");
    sync_key();
    bof_ = false;
    std::string want = index_->search_bytes(key);
    // lower_bound gives the first key not less than the sought bytes, and hidden records from
    // there on are passed over.
    std::size_t i = index_->lower_bound(want);
    for (; i < index_->size(); ++i) {
        if (!table_->go(index_->recno_at(i))) return fail(table_->status());
        if (visible()) break;
    }
    // A match means the reached key starts with the sought bytes; for example, seeking SM finds
    // SMITH. A miss without soft goes to eof, and with soft stays on the next key.
    found_ = i < index_->size() && index_->key_at(i).substr(0, want.size()) == want;
    if (!found_ && !soft) i = index_->size();
    return go_index(i);
}

std::uint32_t WorkArea::key_count() {
    if (!table_) return 0;
    sync_key();
    const bool hide = work_areas().hide_deleted();
    // Without hiding, the count is the index size or the record count, with no scan.
    if (!hide) return index_ ? static_cast<std::uint32_t>(index_->size()) : table_->record_count();
    // With hiding, every record is scanned by record number, whatever order is active, and the
    // pointer is put back afterwards; eof_ is left untouched.
    std::uint32_t here = table_->recno();
    std::uint32_t n = 0;
    for (std::uint32_t r = 1; r <= table_->record_count(); ++r) {
        if (!table_->go(r)) break;
        if (!table_->deleted()) ++n;
    }
    table_->go(here);
    return n;
}

// ---------------------------------------------------------------- WorkAreas

WorkArea* WorkAreas::area(int n) {
    // Slot 0 is never used, so areas_ has kMaxAreas+1 entries and numbers index it directly. Areas
    // are created on first request.
    if (n < 1 || n > kMaxAreas) return nullptr;
    auto& a = areas_[static_cast<std::size_t>(n)];
    if (!a) a = std::make_unique<WorkArea>(n);
    return a.get();
}

int WorkAreas::lowest_unused() {
    // Creates each slot it checks, up to the first unused one. 0 means all kMaxAreas are in use.
    for (int n = 1; n <= kMaxAreas; ++n)
        if (!area(n)->used()) return n;
    return 0;
}

void WorkAreas::select(int n) {
    // When every area is in use, lowest_unused gives 0 and the selection stays as it was.
    if (n == 0) n = lowest_unused();
    if (n >= 1 && n <= kMaxAreas) selected_ = n;
}

WorkArea* WorkAreas::find(std::string_view alias) {
    std::string a = alltrim(alias);
    if (a.empty()) return nullptr;
    // Only slots already created and in use are searched, so find creates no areas.
    for (int n = 1; n <= kMaxAreas; ++n) {
        auto& w = areas_[static_cast<std::size_t>(n)];
        if (w && w->used() && equal_nocase(w->alias(), a)) return w.get();
    }
    return nullptr;
}

bool WorkAreas::select(std::string_view alias) {
    WorkArea* w = find(alias);
    if (!w) return false;
    selected_ = w->number();
    return true;
}

bool WorkAreas::open(std::string_view path, std::string_view alias, bool shared, bool read_only) {
    std::string a = upper(alltrim(alias));
    int n = lowest_unused();
    if (n == 0) {
        status_ = Status::failure(StatusKind::Refused, "", "no free work area");
        return false;
    }
    // The free area is selected before the alias checks, so a refused open still changes the
    // selection.
    selected_ = n;
    if (a.empty()) {
        status_ = Status::failure(StatusKind::Refused, "", "no alias");
        return false;
    }
    if (find(a)) {
        status_ = Status::failure(StatusKind::Refused, "", "alias " + a + " is already in use");
        return false;
    }
    WorkArea* w = area(n);
    if (!w->open(path, a, shared, read_only)) {
        status_ = w->status();
        return false;
    }
    status_ = Status::success();
    return true;
}

// Closes every created area, ignoring their results, and reselects area 1.
void WorkAreas::close_all() {
    for (int n = 1; n <= kMaxAreas; ++n) {
        auto& w = areas_[static_cast<std::size_t>(n)];
        if (w) w->close();
    }
    selected_ = 1;
}

}  // namespace qaro
