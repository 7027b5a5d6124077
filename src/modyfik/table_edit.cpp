/*
 * Edits an installed table through a scratch copy beside it. The constructor checks that the table
 * opens, notes whether it has a memo file, copies the table and memo to a temporary name, and
 * opens that copy under the caller's alias with memo writes only appended. Callers edit through
 * area(), and commit() renames the memo and then the table into place when the copy changed. The
 * destructor's drop() closes and deletes whatever scratch files remain, so an edit left at any
 * point leaves the installed files untouched.
 */
#include "modyfik/table_edit.h"

#include "modyfik/migration_tables.h"
#include "platform/file_system.h"

namespace qaro {

namespace {
std::string dos_error(const std::string& what) {
    // The file system's last error is read when this is called, so the message must be built right
    // after the failing call.
    return what + " (DOS error " + std::to_string(fs().last_error()) + ")";
}
}  // namespace

TableEdit::TableEdit(MigrationState& st, std::string table, std::string alias, std::string step)
    : st_(st), table_(std::move(table)), alias_(std::move(alias)), step_(std::move(step)) {
    // The table itself is opened first: a table held by another program or damaged is reported
    // under its own name and never copied.
    if (!open_table(st_, table_, alias_)) return;
    // The memo flag is read while the original is open, and the original is closed again before it
    // is copied.
    has_memo_ = work_areas().find(alias_)->table()->has_memo();
    close_table(alias_);

    const std::string memo = with_extension(table_, ".DBT");
    tmp_ = fs().temp_name_beside(table_);
    tmp_memo_ = with_extension(tmp_, ".DBT");
    if (!copy_scratch(table_, tmp_)) {
        report_write_problem(st_, table_, dos_error(table_ + ": cannot be copied"));
        drop();
        return;
    }
    if (has_memo_ && !copy_scratch(memo, tmp_memo_)) {
        report_write_problem(st_, table_, dos_error(memo + ": cannot be copied"));
        drop();
        return;
    }
    if (!work_areas().open(tmp_, alias_, false)) {
        report_table_problem(st_, table_, work_areas().error());
        drop();
        return;
    }
    work_areas().find(alias_)->table()->set_memo_append_only(true);
    opened_ = true;
}

TableEdit::~TableEdit() { drop(); }

WorkArea& TableEdit::area() { return *work_areas().find(alias_); }

void TableEdit::drop() {
    if (opened_) close_table(alias_);
    opened_ = false;
    if (!tmp_.empty()) {
        if (fs().exists(tmp_)) fs().remove_file(tmp_);
        if (fs().exists(tmp_memo_)) fs().remove_file(tmp_memo_);
        tmp_.clear();
    }
}

bool TableEdit::commit() {
    if (!opened_) return false;
    WorkArea& a = area();
    const bool changed = a.table()->changed();
    bool good = a.commit();
    // close() stands before the && so the copy is closed even when commit() failed.
    good = a.close() && good;
    opened_ = false;
    if (!good) {
        report_write_problem(st_, table_, tmp_ + ": cannot be written");
        drop();
        return false;
    }
    // An untouched copy is only deleted: the table keeps its files and no change is recorded.
    if (!changed) {
        drop();
        return true;
    }
    if (has_memo_ && !fs().replace(tmp_memo_, with_extension(table_, ".DBT"))) {
        report_write_problem(st_, table_, dos_error(with_extension(table_, ".DBT") + ": cannot be replaced"));
        drop();
        return false;
    }
    if (!fs().replace(tmp_, table_)) {
        report_write_problem(st_, table_, dos_error(table_ + ": cannot be replaced"));
        drop();
        return false;
    }
    // Clearing tmp_ turns the destructor's drop() into a no-op now that the scratch files are in
    // place.
    tmp_.clear();
    st_.record(table_, TableAction::Changed, step_);
    return true;
}

}  // namespace qaro
