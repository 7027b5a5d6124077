// MOD_URLOPY: the leave types and the personnel settings pointed at the dictionary's entries.
#include <array>
#include <optional>
#include <string>

#include "modyfik/dictionary_entries.h"
#include "modyfik/migration_tables.h"
#include "modyfik/migration_variables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "library/lib_files.h"
#include "values/variable_set.h"

namespace qaro {

namespace {

// The marks of the leave types, in the order their codes are joined into symbol_u_1.
constexpr std::array<const char*, 3> kLeaveMarks = {"_op", "_uw", "_au"};

// The personnel settings that point into the dictionary, with the values they have when
// kadry_pp does not hold them.
const std::array<std::pair<const char*, Value>, 6>& symbol_defaults() {
    static const std::array<std::pair<const char*, Value>, 6> defaults = {{{"symbol_u_1", Value("   ")},
                                                                           {"symbol_ob", Value("   ")},
                                                                           {"symbol_obu", Value("")},
                                                                           {"symbol_ww", Value(0)},
                                                                           {"symbol_eta", Value("")},
                                                                           {"symbol_obd", Value("")}}};
    return defaults;
}

int mark_index(const Value& ptrup3) {
    const std::string mark = rtrim(ptrup3.text());
    for (std::size_t i = 0; i < kLeaveMarks.size(); ++i)
        if (mark == kLeaveMarks[i]) return static_cast<int>(i);
    return -1;
}

// The code of the entry of each mark (a later entry of the same mark wins; nullopt without one).
using LeaveCodes = std::array<std::optional<std::string>, 3>;
LeaveCodes leave_codes(WorkArea* dict) {
    LeaveCodes codes;
    if (!dict || !dict->used()) return codes;
    const std::uint32_t here = dict->recno();
    for (bool more = dict->go_top(); more && !dict->eof(); more = dict->skip(1)) {
        const int i = mark_index(dict->get("PTRUP3"));
        if (i >= 0) codes[static_cast<std::size_t>(i)] = dict->get("KOD").text();
    }
    dict->go_to(here);
    return codes;
}

void point_leave_types(MigrationState& st, const LeaveCodes& codes) {
    const auto where = table_file(st, "URLOPY.DBF");
    if (!where) return;
    const std::string& file = *where;
    StagedTable edit(st, file, StagedTable::installed(), "_urlopy", "MOD_URLOPY");
    if (!edit.ready()) return;
    WorkArea& a = edit.area();
    bool good = true;
    for (bool more = a.go_top(); good && more && !a.eof(); more = a.skip(1)) {
        const int i = mark_index(a.get("PTRUP3"));
        // A mark without an entry leaves the type's code as it is: it may point at a valid one.
        if (i >= 0 && codes[static_cast<std::size_t>(i)])
            good = put_if_changed(a, "KOD_SL", Value(*codes[static_cast<std::size_t>(i)]));
    }
    if (good)
        edit.commit();
    else
        edit.fail(a.status());
}

// kadry_pp is rewritten with symbol_u_1 set; whatever else it holds stays in it. symbol_u_1 holds
// the three codes of three characters each; the place of a mark without an entry keeps what the
// setting held there (trailing blanks dropped, as a join of fewer codes gives).
void update_personnel_settings(MigrationState& st, const LeaveCodes& codes) {
    const auto dir = PATH_TO_DBF(st, "URLOPY");
    if (!dir) return;   // the catalog phase warned that URLOPY has no directory
    const std::string file = *dir + FMEMORXPF("kadry_pp.mem");
    if (!present(file)) {
        Problem p;
        p.file = file;
        p.lines = {"Brak pliku kadry_pp.mem !"};
        p.warning_colours = true;
        st.report(std::move(p));
        return;
    }
    VariableSet settings;
    for (const auto& [name, value] : symbol_defaults()) settings.set(name, value, Scope::Public);
    if (!read_variable_file(st, file, settings)) return;
    if (codes[0] || codes[1] || codes[2]) {
        const Value& held = settings.get("symbol_u_1");
        const std::string old = held.is_text() ? held.text() : std::string();
        std::string joined;
        for (std::size_t i = 0; i < codes.size(); ++i)
            joined += codes[i] ? *codes[i] : pad_right(old.size() > 3 * i ? old.substr(3 * i, 3) : std::string(), 3);
        settings.set("symbol_u_1", Value(rtrim(joined)));
    }
    write_variable_file(st, file, "*", settings);
    for (const Variable* v : settings.matching("symbol_*")) variables().set(v->name, v->value, Scope::Public);
}

}  // namespace

bool MOD_URLOPY(MigrationState& st) {
    for (const auto& [name, value] : symbol_defaults()) variables().set(name, value, Scope::Public);
    WorkArea* dict = work_areas().find("_slownik");
    const LeaveCodes codes = leave_codes(dict);
    point_leave_types(st, codes);
    update_personnel_settings(st, codes);
    if (dict) work_areas().select("_slownik");
    return true;
}

}  // namespace qaro
