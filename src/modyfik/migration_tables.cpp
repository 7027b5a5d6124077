#include "modyfik/migration_tables.h"

#include <algorithm>
#include <vector>

#include "modyfik/plain_name.h"
#include "platform/file_system.h"
#include "platform/screen/kit.h"

namespace qaro {

namespace {

// The engine's reasons are technical; the user reads what it means for the table.
std::string reason_for_user(std::string_view detail) {
    const std::string d(detail);
    if (d.find("in use") != std::string::npos) return "Baza jest ux`ywana przez inny program.";
    if (d.find("access denied") != std::string::npos) return "Brak doste`pu do pliku bazy.";
    if (d.find("memo file") != std::string::npos) return "Brak lub uszkodzenie pliku memo (.DBT) bazy.";
    return "Plik bazy jest uszkodzony lub nie jest baza` danych.";
}

}  // namespace

std::string first_line(const Value& text) {
    if (text.is_array()) return text.array().empty() ? std::string() : first_line(text.array()[0]);
    return text.text();
}

void report_problem(MigrationState& st, Array lines) {
    st.problems.push_back(lines.at(0).text());
    KOM3(Value(std::move(lines)));
}

void report_table_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    report_problem(st, {Value("Nie mox`na otworzyc` bazy " + std::string(file)), Value(reason_for_user(detail)),
                        Value(std::string(detail)), Value("Modyfikacja tej bazy zostal`a pominie`ta.")});
}

void report_write_problem(MigrationState& st, std::string_view file, std::string_view detail) {
    report_problem(st, {Value("Bl`a`d zapisu podczas modyfikacji bazy " + std::string(file)), Value(std::string(detail)),
                        Value("Baza pozostal`a bez zmian.")});
}

void stop_migration(MigrationState& st, std::string why, Array lines) {
    st.stopped = std::move(why);
    report_problem(st, std::move(lines));
}

void stop_unusable(MigrationState& st, std::string_view file, std::string_view detail) {
    stop_migration(st, std::string(file) + " cannot be read: " + std::string(detail),
                   {Value("Nie mox`na otworzyc` bazy " + std::string(file)), Value(std::string(detail)),
                    Value("Modyfikacja danych zostal`a przerwana; dane systemu sa` bez zmian.")});
}

std::string shown_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

bool inside_system(MigrationState& st, std::string_view file) {
    if (is_plain_system_path(file)) return true;
    const std::string first = "Odmowa doste`pu do pliku spoza katalogu systemu: " + shown_text(file);
    if (std::find(st.problems.begin(), st.problems.end(), first) == st.problems.end())
        report_problem(st, {Value(first), Value("Migracja otwiera tylko pliki o nazwach DOS w katalogu systemu."),
                            Value("Plik zostal` pominie`ty.")});
    return false;
}

bool present(std::string_view file) { return is_plain_system_path(file) && fs().is_file(file); }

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
    if (!inside_system(st, file) || !present(file)) {
        work_areas().select(0);
        return false;
    }
    if (work_areas().open(file, alias, false)) return true;
    const std::string why = work_areas().error();
    report_table_problem(st, file, why);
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
