#include "modyfik/dictionary_entries.h"

#include <string>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/table_edit.h"

namespace qaro {

namespace {

// WART holds a 32-bit little-endian number as four bytes.
const std::string kWart1000("\xE8\x03\x00\x00", 4);
const std::string kWart2000("\xD0\x07\x00\x00", 4);

// The first record from the top whose KOD is exactly `code`.
bool locate_code(WorkArea& a, const std::string& code) {
    return a.locate([&](WorkArea& w) { return rtrim(w.get("KOD").text()) == code; }) && a.found();
}

}  // namespace

bool UZ_PTRUP3(MigrationState&) {
    WorkArea* a = work_areas().find("_slownik");
    if (!a || !a->has_field("KOD") || !a->has_field("PTRUP3")) return true;
    const std::uint32_t here = a->recno();
    for (const auto& [code, mark] : {std::pair<const char*, const char*>{"# \"", "_op"}, {"# #", "_uw"}})
        if (locate_code(*a, code)) store_if_changed(*a, "PTRUP3", Value(mark));
    a->go_to(here);
    return true;
}

void MOD_SLOWNIK(MigrationState& st) {
    const auto where = table_file(st, "SLOWNIK.DBF");
    if (!where || !present(*where)) return;
    const std::string& file = *where;
    // A dictionary that exists but cannot be opened is reported once, here, and left alone.
    if (!open_table(st, file, "SLOWNIK")) return;
    close_table("SLOWNIK");

    FieldListRebuild widen;
    widen.file = file;
    widen.alias = "SLOWNIK";
    widen.rows = {{{"KOD_KEDU", 'C', 12, 0}, "", {}}};
    widen.temp_alias = "SLNEW";
    widen.window_text = "modyfikacja bazy sl`ownik";
    widen.widening_only = true;
    widen.step = "MOD_SLOWNIK";
    field_list_rebuild(st, widen);

    TableEdit edit(st, file, "SLOWNIK", "MOD_SLOWNIK");
    if (!edit.opened()) return;
    WorkArea& a = edit.area();
    bool good = true;
    {
        if (!a.has_field("KOD")) return;
        TempIndex order("SLOWNIK", std::string(kWorkDir) + "slownik.ntx", "KOD");
        good = order.ok();
        if (good && seek_exact(a, "KOD", "$ \"")) good = store_if_changed(a, "WART", Value(kWart1000));
        // "bez kadr" stands for the personnel program in a system that does not have it.
        if (good && !seek_exact(a, "KOD", "$ $") && !present("exe\\kadry.exe")) {
            good = a.append_blank() && store_if_changed(a, "KOD", Value("$ $"));
            for (const auto& [field, value] : {std::pair<const char*, Value>{"SKROT", Value("BEZKD")},
                                               {"MNEMO", Value("bez kadr")},
                                               {"NAZWA", Value("bez kadr")},
                                               {"WART", Value(kWart2000)}})
                good = good && store_if_changed(a, field, value);
        }
    }
    if (good)
        edit.commit();
    else
        report_write_problem(st, file, a.error().empty() ? a.table()->error() : a.error());
}

}  // namespace qaro
