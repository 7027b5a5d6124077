#include "modyfik/migration_variables.h"

#include <string>

#include "modyfik/migration_tables.h"
#include "platform/file_system.h"
#include "platform/variable_store.h"

namespace qaro {

namespace {

std::string quoted(std::string_view file) { return "\"" + std::string(file) + "\""; }

}  // namespace

bool read_variable_file(MigrationState& st, std::string_view file, VariableSet& set) {
    if (!inside_system(st, file)) return false;
    std::string why;
    if (restore_variables(file, &why, set)) return true;
    report_problem(st, {Value("Nie mox`na odczytac` pliku " + quoted(file)), Value(why),
                        Value("Plik pozostal` bez zmian.")});
    return false;
}

bool write_variable_file(MigrationState& st, std::string_view file, std::string_view mask, const VariableSet& set) {
    if (!inside_system(st, file)) return false;
    if (save_variables(file, mask, "", set)) return true;
    report_problem(st, {Value("Bl`a`d zapisu pliku " + quoted(file)),
                        Value(std::string(file) + ": cannot be written (DOS error " + std::to_string(fs().last_error()) + ")"),
                        Value("Plik pozostal` bez zmian.")});
    return false;
}

}  // namespace qaro
