#include "modyfik/migration_variables.h"

#include <string>

#include "platform/file_system.h"
#include "platform/screen/kit.h"
#include "platform/variable_store.h"

namespace qaro {

namespace {

void problem(MigrationState& st, Array lines) {
    st.problems.push_back(lines[0].text());
    KOM3(Value(std::move(lines)));
}

std::string quoted(std::string_view file) { return "\"" + std::string(file) + "\""; }

}  // namespace

bool read_variable_file(MigrationState& st, std::string_view file, VariableSet& set) {
    std::string why;
    if (restore_variables(file, &why, set)) return true;
    problem(st, {Value("Nie mox`na odczytac` pliku " + quoted(file)), Value(why),
                 Value("Plik pozostal` bez zmian.")});
    return false;
}

bool write_variable_file(MigrationState& st, std::string_view file, std::string_view mask, const VariableSet& set) {
    if (save_variables(file, mask, "", set)) return true;
    problem(st, {Value("Bl`a`d zapisu pliku " + quoted(file)),
                 Value(std::string(file) + ": cannot be written (DOS error " + std::to_string(fs().last_error()) + ")"),
                 Value("Plik pozostal` bez zmian.")});
    return false;
}

}  // namespace qaro
