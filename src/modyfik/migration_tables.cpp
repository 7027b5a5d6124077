#include "modyfik/migration_tables.h"

#include <vector>

#include "platform/file_system.h"

namespace qaro {

Severity write_severity(const Status& status) {
    switch (status.kind) {
    case StatusKind::NoSpace:
    case StatusKind::IoError:
    case StatusKind::InUse: return Severity::Stop;
    default: return Severity::Warning;
    }
}

void report_table_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    report_table_problem(st, file, Status::failure(StatusKind::Damaged, "", std::string(detail)));
}

void report_table_problem(MigrationState& st, std::string_view file, const Status& status) {
    report_table_problem(st, file, status, status.kind == StatusKind::InUse ? Severity::Stop : Severity::Warning);
}

void report_table_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity) {
    const bool stops = severity == Severity::Stop;
    // The engine's reasons are technical; the user reads what the kind means for the table.
    st.report(severity, std::string(file),
              {"Nie mox`na otworzyc` bazy " + std::string(file), status_reason(status), status.text(),
               stops ? "Modyfikacja danych zostal`a przerwana." : "Modyfikacja tej bazy zostal`a pominie`ta."});
}

void report_write_problem(MigrationState& st, std::string_view file, const Status& status) {
    report_write_problem(st, file, status, write_severity(status));
}

void report_write_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity) {
    st.report(severity, std::string(file),
              {"Bl`a`d zapisu podczas modyfikacji bazy " + std::string(file), status.text(),
               severity == Severity::Stop ? "Modyfikacja danych zostal`a przerwana." : "Baza pozostal`a bez zmian."});
}

void report_write_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    report_write_problem(st, file, Status::failure(StatusKind::Refused, "", std::string(detail)));
}

bool present(std::string_view file) { return fs().is_file(file); }

bool installed_table(MigrationState& st, std::string_view file) {
    if (fs().is_file(file)) return true;
    if (fs().is_dir(file))
        report_table_problem(st, file, Status::failure(StatusKind::Damaged, std::string(file), "a directory, not a table"));
    return false;
}

bool copy_scratch(std::string_view from, std::string_view to) {
    auto in = fs().open(from, OpenMode::Read);
    if (!in) return false;
    auto out = fs().create(to);
    if (!out) return false;
    std::vector<char> buf(256 * 1024);
    bool good = true;
    for (;;) {
        long long n = in->read(buf.data(), buf.size());
        if (n < 0) good = false;
        if (n <= 0) break;
        if (out->write(buf.data(), static_cast<std::size_t>(n)) != n) {
            good = false;
            break;
        }
    }
    const int error = out->last_error();
    good = out->close() && good;
    if (!good) {
        fs().remove_file(to);
        fs().set_last_error(error ? error : doserr::kWriteFault);
    }
    return good;
}

bool make_dirs(std::string_view dir) {
    std::string d = strip_backslash(dir);
    if (d.empty() || fs().is_dir(d)) return true;
    std::string parent = dir_of(d);
    if (!parent.empty() && parent != d && !make_dirs(parent)) return false;
    return fs().make_dir(d) || fs().is_dir(d);
}

bool open_table(MigrationState& st, std::string_view file, std::string_view alias) {
    if (!installed_table(st, file)) {
        work_areas().select(0);
        return false;
    }
    for (;;) {
        if (work_areas().open(file, alias, false)) return true;
        if (work_areas().status().kind != StatusKind::InUse || !st.retry_in_use(std::string(file))) break;
    }
    report_table_problem(st, file, work_areas().status());
    return false;
}

void close_table(std::string_view alias) {
    if (WorkArea* a = work_areas().find(alias)) a->close();
}

TempIndex::TempIndex(std::string_view alias, std::string path, std::string_view expression)
    : alias_(alias), path_(std::move(path)) {
    WorkArea* a = work_areas().find(alias_);
    ok_ = a && a->create_index(path_, std::string(expression), {}, true);
}

TempIndex::~TempIndex() {
    if (WorkArea* a = work_areas().find(alias_)) a->close_index();
    if (fs().exists(path_)) fs().remove_file(path_);
}

}  // namespace qaro
