#include "modyfik/settings_documents.h"

#include <string>

#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "variable_files/variable_store.h"

namespace qaro {

namespace {

// One message about a configuration file, waiting for a key.
void file_problem(MigrationState& st, const std::string& file, const std::string& first, const std::string& detail) {
    st.report(Severity::Warning, file, {first, detail, "Plik pozostal` bez zmian."});
}

// A field's value as the text a person would have typed into it.
std::string field_text(const Value& v) {
    if (v.is_text()) return v.text();
    if (v.is_number()) return number_text(v.number());
    return "";
}

bool is_sample(WorkArea& kasa, const CashSampleEntry& e) {
    const std::pair<const char*, const char*> fields[] = {
        {"TYP", e.typ},       {"NUMER_KS", e.numer_ks}, {"MIASTO", e.miasto}, {"KOD", e.kod},   {"POCZTA", e.poczta},
        {"ULICA", e.ulica},   {"NR_D", e.nr_d},         {"SKRYTKA", e.skrytka}, {"KONTO", e.konto}};
    for (const auto& [name, value] : fields)
        if (!kasa.has_field(name) || alltrim(field_text(kasa.get(name))) != value) return false;
    return true;
}

}  // namespace

void MOD_DOKUMENT_DBF(MigrationState& st) {
    const auto where = table_file(st, "DOKUMENT.DBF");
    const std::string shipped = std::string(kWorkDir) + "DOKUMENT.DBF";
    if (!where || !installed_table(st, *where) || !present(shipped)) return;
    const std::string& file = *where;
    StagedTable dokument(st, file, StagedTable::installed(), "DOKUMENT", "MOD_DOKUMENT_DBF");
    if (!dokument.ready()) return;
    WorkArea& d = dokument.area();
    if (!d.has_field("ZBIOR")) return;
    // Kept up to date while documents are added, so a document shipped twice arrives once.
    TempIndex index("DOKUMENT", std::string(kWorkDir) + "_dok.ntx", "ZBIOR");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on ZBIOR (" + d.error() + ")");
        return;
    }
    if (!open_table(st, shipped, "NEWDOK")) return;
    ScopedTable newdok_closes("NEWDOK");
    WorkArea& n = *work_areas().find("NEWDOK");
    for (n.go_top(); !n.eof(); n.skip()) {
        bool ok = true;
        if (seek_exact(d, "ZBIOR", n.get("ZBIOR"))) {
            // The archive header stays editable: the user adapts it to the company.
            if (rtrim(d.get("ZBIOR").text()) != "NAGARCH") ok = put_if_changed(d, "EDYCJA", Value(false));
        } else {
            ok = d.append_blank() && carry_by_name(n, d);
        }
        if (!ok) {
            dokument.fail(d.status());   // the stage is dropped: the table stays as it was
            return;
        }
    }
    dokument.commit();
}

void MOD_UPR_OPC(MigrationState& st) {
    VariableSet place;
    if (!restore_variables(FMEMORXPF("place.mem"), nullptr, place)) return;
    const Value& menu = place.get("PIK_MENU");
    if (!menu.is_logical() || !menu.logical()) return;
    const auto dir = PATH_TO_DBF(st, "UPR_OPC");
    if (dir) replace_table(st, *dir + "UPR_OPC2.DBF", *dir + "UPR_OPC.DBF", "MOD_UPR_OPC");
}

void MOD_MEMS(MigrationState& st) {
    constexpr std::size_t kWidth = 25;
    // Each file is read into a set of its own, so no value of one file reaches another, and
    // written back whole: every variable it held stays in it.
    for (const char* legacy : {"bank.mem", "kadry.mem", "place.mem", "podatek.mem", "zus.mem", "pomost.mem"}) {
        const std::string file = FMEMORXPF(legacy);
        if (!present(file)) continue;
        VariableSet set;
        std::string why;
        if (!restore_variables(file, &why, set)) {
            file_problem(st, file, "Nie mox`na odczytac` pliku konfiguracji " + file, why);
            continue;
        }
        const Value& pic = set.get("pik_pic_na");
        // Only a text can be lengthened; an empty one has no character to repeat.
        if (!pic.is_text() || pic.text().empty() || pic.text().size() >= kWidth) continue;
        std::string longer = pic.text();
        longer.append(kWidth - longer.size(), longer.back());
        set.set("pik_pic_na", Value(longer));
        if (!save_variables(file, "*", "", set))
            file_problem(st, file, "Nie mox`na zapisac` pliku konfiguracji " + file,
                         file + ": DOS error " + std::to_string(fs().last_error()));
    }
}

void BADKASA(MigrationState& st) {
    const auto file = table_file(st, "KASA.DBF");
    if (!file) return;
    Progress window = Progress::window(st, "korekta bazy kasa");
    StagedTable kasa(st, *file, StagedTable::installed(), "KASA", "BADKASA");
    if (!kasa.ready()) return;
    WorkArea& k = kasa.area();
    for (const auto& e : kCashSampleEntries) {
        if (static_cast<std::uint32_t>(e.record) > k.record_count()) break;
        if (!k.go_to(static_cast<std::uint32_t>(e.record)) || k.deleted() || !is_sample(k, e)) continue;
        if (!k.delete_record()) {
            kasa.fail(k.status());
            return;
        }
    }
    kasa.commit();
}

}  // namespace qaro
