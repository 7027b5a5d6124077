/*
 * Shared helpers that let the migration steps open tables, copy files, make directories and build
 * temporary indexes, turning each failure into a Problem for MigrationState::report. Each path is
 * checked with is_plain_system_path, through inside_system or present, before the file system is
 * touched. A table problem is a warning unless the file stays in use or the caller passes Stop. A
 * write problem stops the run on a full disk, an I/O error or a file in use.
 */
#include "modyfik/migration_tables.h"

#include <algorithm>
#include <vector>

#include "modyfik/plain_name.h"
#include "dos/file_system.h"

namespace qaro {

Severity write_severity(const Status& status) {
    switch (status.kind) {
    case StatusKind::NoSpace:
    case StatusKind::IoError:
    // Every other kind, Refused among them, makes a failed write only a warning.
    case StatusKind::InUse: return Severity::Stop;
    default: return Severity::Warning;
    }
}

void report_table_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    // The detail is wrapped in a Damaged status, so it reaches the user through the same message
    // as an engine failure.
    report_table_problem(st, file, Status::failure(StatusKind::Damaged, "", std::string(detail)));
}

void report_table_problem(MigrationState& st, std::string_view file, const Status& status) {
    report_table_problem(st, file, status, status.kind == StatusKind::InUse ? Severity::Stop : Severity::Warning);
}

void report_table_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity,
                          std::string_view reason) {
    const bool stops = severity == Severity::Stop;
    Problem p;
    p.severity = severity;
    p.file = std::string(file);
    // The engine's reasons are technical; the user reads what the kind means for the table.
    p.lines = {"Nie mox`na otworzyc` bazy " + std::string(file), status_reason(status), status.text(),
               stops ? "Modyfikacja danych zostal`a przerwana." : "Modyfikacja tej bazy zostal`a pominie`ta."};
    p.reason = reason.empty() ? std::string(file) + " cannot be used: " + status.text() : std::string(reason);
    st.report(std::move(p));
}

void report_write_problem(MigrationState& st, std::string_view file, const Status& status) {
    report_write_problem(st, file, status, write_severity(status));
}

void report_write_problem(MigrationState& st, std::string_view file, const Status& status, Severity severity,
                          std::string_view reason) {
    Problem p;
    p.severity = severity;
    p.file = std::string(file);
    p.lines = {"Bl`a`d zapisu podczas modyfikacji bazy " + std::string(file), status.text(),
               severity == Severity::Stop ? "Modyfikacja danych zostal`a przerwana." : "Baza pozostal`a bez zmian."};
    p.reason = reason.empty() ? std::string(file) + " cannot be written: " + status.text() : std::string(reason);
    st.report(std::move(p));
}

void report_write_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    report_write_problem(st, file, Status::failure(StatusKind::Refused, "", std::string(detail)));
}

void stop_migration(MigrationState& st, std::string file, std::string reason, std::vector<std::string> lines) {
    Problem p;
    p.severity = Severity::Stop;
    p.file = std::move(file);
    p.lines = std::move(lines);
    p.reason = std::move(reason);
    st.report(std::move(p));
}

void stop_unusable(MigrationState& st, std::string_view file, std::string_view detail) {
    stop_migration(st, std::string(file), std::string(file) + " cannot be read: " + std::string(detail),
                   {"Nie mox`na otworzyc` bazy " + std::string(file), std::string(detail),
                    "Modyfikacja danych zostal`a przerwana; dane systemu sa` bez zmian."});
}

std::string shown_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

bool inside_system(MigrationState& st, std::string_view file) {
    if (is_plain_system_path(file)) return true;
    // Said once per path: the run keeps each problem once.
    Problem p;
    // The cleaned path is also the key report() uses to drop repeats, so raw paths that differ
    // only in control characters give one problem.
    p.file = shown_text(file);
    p.lines = {"Odmowa doste`pu do pliku spoza katalogu systemu: " + p.file,
               "Migracja otwiera tylko pliki o nazwach DOS w katalogu systemu.", "Plik zostal` pominie`ty."};
    p.reason = p.file + " is no plain path under the system directory";
    st.report(std::move(p));
    return false;
}

bool present(std::string_view file) { return is_plain_system_path(file) && fs().is_file(file); }

bool installed_table(MigrationState& st, std::string_view file) {
    if (!inside_system(st, file)) return false;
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
    // Copies in 256 KiB chunks. A negative read or a short write ends the loop as a failure, and a
    // zero read ends it as the end of the file.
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
    // The error is read before close(), and close() runs even after a failure. A failed copy
    // removes the partial scratch file and sets a write fault as the last error when none was
    // recorded.
    good = out->close() && good;
    if (!good) {
        fs().remove_file(to);
        fs().set_last_error(error ? error : doserr::kWriteFault);
    }
    return good;
}

bool make_dirs(std::string_view dir) {
    std::string d = strip_backslash(dir);
    // An empty path, or one that is already a directory, needs nothing. The recursion climbs
    // through dir_of until a parent exists, and stops when dir_of gives back the path itself.
    if (d.empty() || fs().is_dir(d)) return true;
    std::string parent = dir_of(d);
    if (!parent.empty() && parent != d && !make_dirs(parent)) return false;
    // A failed make_dir still counts as success when the directory exists afterwards.
    return fs().make_dir(d) || fs().is_dir(d);
}

bool open_table(MigrationState& st, std::string_view file, std::string_view alias) {
    if (!installed_table(st, file)) {
        work_areas().select(0);
        return false;
    }
    for (;;) {
        if (work_areas().open(file, alias, false)) return true;
        // Only an in-use failure is retried, and only while the reporter says to try again. Any
        // other failure, or a declined retry, is reported once, and one still in use then stops
        // the migration.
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
    // The order is closed before the file is removed. The file is removed whenever it exists, even
    // when ok() was false.
    if (fs().exists(path_)) fs().remove_file(path_);
}

}  // namespace qaro
