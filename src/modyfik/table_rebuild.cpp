#include "modyfik/table_rebuild.h"

#include <algorithm>

#include "modyfik/migration_tables.h"
#include "platform/file_system.h"
#include "platform/screen/kit.h"
#include "platform/table/field_codec.h"

namespace qaro {

namespace {

bool has_memo(const Structure& s) {
    return std::any_of(s.begin(), s.end(), [](const FieldDef& f) { return f.type == 'M'; });
}

// How one field of the new structure is filled from the old record.
struct FieldCarry {
    int to = 0;          // 0-based position in the new table
    int from = -1;       // 0-based position in the old table, -1: the old table lacks it
    bool raw = false;    // equal definitions: the bytes (a memo field: its block) as they are
};

std::vector<FieldCarry> plan_fields(const Structure& from, const Structure& to, bool memo_copied) {
    std::vector<FieldCarry> out;
    for (std::size_t j = 0; j < to.size(); ++j) {
        int pos = field_position(from, to[j].name);
        if (pos == 0) continue;
        const FieldDef& a = from[static_cast<std::size_t>(pos - 1)];
        const FieldDef& b = to[j];
        bool same = a.type == b.type && a.width == b.width && a.decimals == b.decimals;
        if (a.type == 'M' && !memo_copied) same = false;
        out.push_back({static_cast<int>(j), pos - 1, same});
    }
    return out;
}

// True when `given` did not fit field `f` whole: a text longer than a character field (trailing
// blanks aside), or a number the field shows as asterisks.
bool value_cut(const FieldDef& f, const Value& given, const Value& stored, const char* bytes) {
    if (f.type == 'C') {
        if (given.is_number()) return !stored.text().empty() && stored.text()[0] == '*';
        return rtrim(stored.text()).size() > static_cast<std::size_t>(f.width);
    }
    if (f.type == 'N' || f.type == 'F') return bytes[0] == '*';
    return false;
}

// Carries the fields as WRITE_REKORD would, with equal definitions copied byte for byte. Values
// cut by a narrower field are added to `cut`.
bool carry_fields(WorkArea& from, WorkArea& to, const std::vector<FieldCarry>& fields, std::uint64_t& cut) {
    DbfTable& a = *from.table();
    DbfTable& b = *to.table();
    for (const auto& f : fields) {
        if (f.raw) {
            if (!b.put_raw(f.to, a.field_bytes(f.from))) return false;
            continue;
        }
        Value v = a.get(f.from);
        const FieldDef& def = b.structure()[static_cast<std::size_t>(f.to)];
        Value c = convert_for_field(def, v);
        if (c.is_nil()) continue;
        // A value that does not suit the field (a date too early for it, say) leaves it empty,
        // as record copying by name does.
        if (to.put(f.to + 1, c) && value_cut(def, v, c, b.field_bytes(f.to))) ++cut;
    }
    return true;
}

}  // namespace

bool RebuildTarget::append_carried() {
    if (to_->append_blank() && carry_()) return true;
    if (error_.empty()) error_ = to_->error().empty() ? to_->table()->error() : to_->error();
    if (error_.empty()) error_ = "a record cannot be written";
    return false;
}

bool RebuildTarget::append_blank() {
    if (to_->append_blank()) return true;
    if (error_.empty()) error_ = to_->error().empty() ? "a record cannot be written" : to_->error();
    return false;
}

// Carries out one plan; every exit leaves no temporary file behind and no area open.
class TableRebuild {
public:
    TableRebuild(MigrationState& st, const RebuildPlan& plan) : st_(st), plan_(plan) {}
    ~TableRebuild() {
        close_table(plan_.new_alias);
        close_table(plan_.old_alias);
        if (!tmp_.empty()) {
            if (fs().exists(tmp_)) fs().remove_file(tmp_);
            if (fs().exists(tmp_memo_)) fs().remove_file(tmp_memo_);
        }
        if (bar_ != kNoWindow) ZWIN(bar_);
    }

    RebuildOutcome run() {
        const std::string& table = plan_.table;
        if (!present(table)) return RebuildOutcome::Missing;
        if (!open_table(st_, table, plan_.old_alias)) return RebuildOutcome::NotOpened;
        WorkArea& from = *work_areas().find(plan_.old_alias);
        const Structure old_s = from.structure();
        const bool old_memo = from.table()->has_memo();
        const std::string memo = with_extension(table, ".DBT");

        tmp_ = fs().temp_name_beside(table);
        tmp_memo_ = with_extension(tmp_, ".DBT");
        std::string err;
        // A scratch table: it is flushed to disk once, complete, before it is put in place.
        if (!DbfTable::create(tmp_, plan_.structure, err, true)) return failed(err);
        const bool new_memo = has_memo(plan_.structure);
        // The new memo file starts as the old one, so that it holds every block the old table
        // points at whichever of the two tables is in place.
        bool memo_copied = false;
        if (new_memo && old_memo) {
            if (!copy_scratch(memo, tmp_memo_))
                return failed(memo + ": cannot be copied (DOS error " + std::to_string(fs().last_error()) + ")");
            memo_copied = true;
        }
        if (!work_areas().open(tmp_, plan_.new_alias, false)) return failed(work_areas().error());
        WorkArea& to = *work_areas().find(plan_.new_alias);
        to.table()->set_memo_append_only(true);

        const auto fields = plan_fields(old_s, to.structure(), memo_copied);
        RebuildTarget target;
        target.from_ = &from;
        target.to_ = &to;
        std::uint64_t cut = 0;
        target.carry_ = [&] { return carry_fields(from, to, fields, cut); };

        if (plan_.progress) bar_ = INITPROGRES();
        DbfTable& old_t = *from.table();
        const std::uint32_t count = old_t.record_count();
        for (std::uint32_t r = 1; r <= count; ++r) {
            if (plan_.progress) GOPROGRES(r, count);
            if (!old_t.go(r)) return failed(old_t.error());
            if (old_t.deleted()) continue;
            work_areas().select(plan_.new_alias);
            if (plan_.convert) {
                plan_.convert(target);
            } else if (target.append_carried() && plan_.after_carry) {
                work_areas().select(plan_.new_alias);
                plan_.after_carry(from, to);
            }
            if (!target.error_.empty()) return failed(target.error_);
        }
        if (!to.commit()) return failed(to.error());
        bool closed = to.close();
        from.close();
        if (!closed) return failed(tmp_ + ": cannot be closed");

        // Memo file first: the old table still reads its texts from the grown copy.
        if (new_memo && !fs().replace(tmp_memo_, memo))
            return failed(memo + ": cannot be replaced (DOS error " + std::to_string(fs().last_error()) + ")");
        if (!fs().replace(tmp_, table))
            return failed(table + ": cannot be replaced (DOS error " + std::to_string(fs().last_error()) + ")");
        tmp_.clear();
        // A memo file that the new structure no longer uses belongs to nothing now.
        if (!new_memo && old_memo && fs().exists(memo)) fs().remove_file(memo);
        st_.record(table, TableAction::Rebuilt, plan_.step);
        if (cut > 0) st_.cut_values[table] += cut;
        return RebuildOutcome::Rebuilt;
    }

private:
    RebuildOutcome failed(const std::string& why) {
        close_table(plan_.new_alias);
        close_table(plan_.old_alias);
        if (bar_ != kNoWindow) {
            ZWIN(bar_);
            bar_ = kNoWindow;
        }
        report_write_problem(st_, plan_.table, why);
        return RebuildOutcome::Failed;
    }

    MigrationState& st_;
    const RebuildPlan& plan_;
    std::string tmp_;
    std::string tmp_memo_;
    WindowHandle bar_ = kNoWindow;
};

RebuildOutcome rebuild_table(MigrationState& st, const RebuildPlan& plan) { return TableRebuild(st, plan).run(); }

}  // namespace qaro
