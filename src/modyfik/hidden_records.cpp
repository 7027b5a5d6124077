#include "modyfik/hidden_records.h"

#include <set>
#include <string>

#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/staged_table.h"
#include "table/dbf_table.h"

namespace qaro {

namespace {

struct Hidden {
    std::uint32_t whole = 0;
    bool cut = false;
};

// What the table's file holds after the header's count; nothing for a table that does not open
// (the step that needs it says so).
Hidden hidden_in(const std::string& file) {
    Status status;
    auto t = DbfTable::open(file, {true, true}, status);
    if (!t) return {};
    return {t->records_beyond_count(), t->cut_record_bytes() > 0};
}

}  // namespace

void adopt_hidden_records(MigrationState& st) {
    std::set<std::string> seen;
    const std::vector<CatalogEntry> entries = st.place_dbn;
    for (const auto& e : entries) {
        if (st.stopped()) return;
        const auto file = table_file(st, alltrim(e.name) + ".DBF");
        if (!file || !seen.insert(upper(*file)).second || !fs().is_file(*file)) continue;
        const Hidden h = hidden_in(*file);
        if (h.whole == 0 && !h.cut) continue;
        StagedTable stage(st, *file, StagedTable::installed_with_hidden_records(), "UKRYTE", "MODYFIK");
        if (!stage.ready()) continue;
        // What follows the records may be no record at all (bytes after an end-of-file mark).
        const std::uint32_t whole = stage.adopted_whole();
        const bool cut = stage.adopted_cut();
        if ((whole == 0 && !cut) || !stage.commit().ok()) continue;
        std::vector<std::string> lines = {
            "Baza " + *file + ": " + std::to_string(whole + (cut ? 1 : 0)) + " rekord(y) poza licznikiem nagl`o`wka",
            "Rekordy zapisane za licznikiem nagl`o`wka zostal`y przywro`cone."};
        if (cut)
            lines.push_back("Ostatni rekord byl` niepel`ny: uzupel`niono go spacjami - sprawdz` go.");
        st.report(Severity::Warning, *file, std::move(lines));
    }
}

}  // namespace qaro
