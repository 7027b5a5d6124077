// MOD_ZSXZUS: the insurance settings of SPEC\ZAS.ZUS pointed at the dictionary's marked entries.
#include <optional>
#include <string>

#include "modyfik/dictionary_entries.h"
#include "modyfik/migration_tables.h"
#include "modyfik/migration_variables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"

namespace qaro {

namespace {

constexpr const char* kSettingsFile = "SPEC\\ZAS.ZUS";

struct MarkedSetting {
    const char* variable;
    const char* mark;
};

// Settings that take the code of the entry of a mark.
constexpr MarkedSetting kCodeSettings[] = {{"zsx_zus3", "_am"}, {"zsx_zus8", "_al"}, {"zsx_zus9", "_an"},
                                           {"zsx_zus32", "_ao"}};
// Settings emptied when they hold the code of the entry of a mark.
constexpr MarkedSetting kClearedByCode[] = {{"zsx_zus12", "_ao"}, {"zsx_zus13", "_ap"}};
constexpr MarkedSetting kLastCodeSetting = {"zsx_zus33", "_aw"};

void clear_if_holding(VariableSet& set, const char* name, const std::string& held) {
    if (!set.has(name)) return;
    const Value& v = set.get(name);
    if (v.is_text() && equal_trimmed(v.text(), held)) set.set(name, Value(""));
}

// The code settings from the dictionary. A dictionary that is missing, cannot be opened or
// holds no marks leaves them as they were (the open reports a table that exists but does not
// open).
void settings_from_dictionary(MigrationState& st, VariableSet& set) {
    const auto file = table_file(st, "SLOWNIK.DBF");
    if (!file || !open_table(st, *file, "SLOWNIK")) return;
    ScopedTable close_dict("SLOWNIK");
    WorkArea& a = *work_areas().find("SLOWNIK");
    // The index is a temporary one in the dictionary's own directory, deleted afterwards.
    TempIndex order("SLOWNIK", with_extension(*file, ".NTX"), "PTRUP3");
    if (!order.ok() || !a.has_field("KOD")) return;
    // A mark without an entry leaves its settings as they are: they may point at a valid code.
    auto code = [&](const char* mark) -> std::optional<std::string> {
        if (!seek_exact(a, "PTRUP3", Value(mark))) return std::nullopt;
        return a.get("KOD").text();
    };
    for (const auto& s : kCodeSettings)
        if (const auto c = code(s.mark)) set.set(s.variable, Value(*c));
    for (const auto& s : kClearedByCode)
        if (const auto c = code(s.mark)) clear_if_holding(set, s.variable, *c);
    if (const auto c = code(kLastCodeSetting.mark)) set.set(kLastCodeSetting.variable, Value(*c));
}

void fixed_settings(VariableSet& set) {
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"zsx_pl3", "#;"},
                                      {"zsx_pl8", "#:"},
                                      {"zsx_pl9", "#<"},
                                      {"zsx_pl32", "#B"},
                                      {"zsx_pl33", "#D"}})
        set.set(name, Value(value));
    clear_if_holding(set, "zsx_pl12", "#B");
    clear_if_holding(set, "zsx_pl13", "#C");
    set.set("zsx_dan39", Value("&6"));
    set.set("zsx_dan40", Value("&E"));
    set.set("zsx_dni3", Value(std::string("!\x93")));
    set.set("zsx_dni11", Value(std::string("!\x92")));
    set.set("zsx_dni20", Value(std::string("!\x94")));
    set.set("zsx_dni33", Value(std::string("!\x9F")));
}

}  // namespace

bool MOD_ZSXZUS(MigrationState& st) {
    if (!present(kSettingsFile)) return true;
    VariableSet settings;
    if (!read_variable_file(st, kSettingsFile, settings)) return true;
    settings_from_dictionary(st, settings);
    fixed_settings(settings);
    write_variable_file(st, kSettingsFile, "ZSX_*", settings);
    return true;
}

}  // namespace qaro
