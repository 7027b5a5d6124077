#include "modyfik/dictionary_entries.h"

#include <optional>
#include <string>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"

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
        if (locate_code(*a, code)) put_if_changed(*a, "PTRUP3", Value(mark));
    a->go_to(here);
    return true;
}

void MOD_SLOWNIK(MigrationState& st) {
    const auto where = table_file(st, "SLOWNIK.DBF");
    if (!where || !installed_table(st, *where)) return;
    const std::string& file = *where;
    // A dictionary that exists but cannot be opened is reported once, here, and left alone.
    if (!open_table(st, file, "SLOWNIK")) return;
    WorkArea& installed = *work_areas().find("SLOWNIK");

    // KOD_KEDU widened and the entries corrected in one stage, so the dictionary is written once.
    FieldListRebuild widen;
    widen.rows = {{{"KOD_KEDU", 'C', 12, 0}, "", {}}};
    widen.widening_only = true;
    const StructureChange change = field_list_change(widen, installed.structure());
    std::optional<Progress> window;
    std::optional<StagedTable> stage;
    if (change.empty()) {
        close_table("SLOWNIK");
        stage.emplace(st, file, StagedTable::installed(), "SLOWNIK", "MOD_SLOWNIK");
    } else {
        window.emplace(Progress::window(st, "modyfikacja bazy sl`ownik"));
        stage.emplace(st, file, StagedTable::rebuilt_from(installed, change.target), "SLNEW", "MOD_SLOWNIK");
        if (stage->ready() && !stage->fill({}).ok()) return;
        window.reset();
    }
    ScopedTable installed_closes("SLOWNIK");
    if (!stage->ready()) return;
    WorkArea& a = stage->area();
    if (!a.has_field("KOD")) return;
    bool good = true;
    {
        TempIndex order(a.alias(), std::string(kWorkDir) + "slownik.ntx", "KOD");
        good = order.ok();
        if (good && seek_exact(a, "KOD", Value("$ \""))) good = put_if_changed(a, "WART", Value(kWart1000));
        // "bez kadr" stands for the personnel program in a system that does not have it.
        if (good && !seek_exact(a, "KOD", Value("$ $")) && !present("exe\\kadry.exe")) {
            good = a.append_blank();
            for (const auto& [field, value] : {std::pair<const char*, Value>{"KOD", Value("$ $")},
                                               {"SKROT", Value("BEZKD")},
                                               {"MNEMO", Value("bez kadr")},
                                               {"NAZWA", Value("bez kadr")},
                                               {"WART", Value(kWart2000)}})
                good = good && put_if_changed(a, field, value);
        }
    }
    if (good)
        stage->commit();
    else
        stage->fail(a.status());
}

}  // namespace qaro
