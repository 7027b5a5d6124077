/*
 * Reads and writes a migration step's variable files, turning each failure into one reported
 * problem made of Polish lines for the user and an English reason for the record. A read failure
 * is always a warning. A write failure takes its severity from the file system status, so it may
 * stop the migration.
 */
#include "modyfik/migration_variables.h"

#include <string>

#include "modyfik/migration_tables.h"
#include "dos/file_system.h"
#include "dos/status.h"
#include "variable_files/variable_store.h"

namespace qaro {

namespace {

// Builds one Problem from its parts and hands it to the state's report, moving the lines and the
// reason in.
void problem(MigrationState& st, std::string_view file, Severity severity, std::vector<std::string> lines,
             std::string reason) {
    Problem p;
    p.severity = severity;
    p.file = std::string(file);
    p.lines = std::move(lines);
    p.reason = std::move(reason);
    st.report(std::move(p));
}

std::string quoted(std::string_view file) { return "\"" + std::string(file) + "\""; }

}  // namespace

// When inside_system refuses the file, this returns false without reporting anything of its own.
bool read_variable_file(MigrationState& st, std::string_view file, VariableSet& set) {
    if (!inside_system(st, file)) return false;
    std::string why;
    if (restore_variables(file, &why, set)) return true;
    problem(st, file, Severity::Warning, {"Nie mox`na odczytac` pliku " + quoted(file), why, "Plik pozostal` bez zmian."},
            std::string(file) + " cannot be read: " + why);
    return false;
}

bool write_variable_file(MigrationState& st, std::string_view file, std::string_view mask, const VariableSet& set) {
    if (!inside_system(st, file)) return false;
    if (save_variables(file, mask, "", set)) return true;
    const Status status = fs_status(file, "cannot be written");
    const Severity severity = write_severity(status);
    // The third line follows the severity: a Stop says the migration was interrupted, any other
    // severity says the file stayed unchanged.
    problem(st, file, severity,
            {"Bl`a`d zapisu pliku " + quoted(file), status.text(),
             severity == Severity::Stop ? "Modyfikacja danych zostal`a przerwana." : "Plik pozostal` bez zmian."},
            status.text());
    return false;
}

}  // namespace qaro
