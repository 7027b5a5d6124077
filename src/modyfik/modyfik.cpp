#include "modyfik/modyfik.h"

#include "modyfik/archive_tables.h"
#include "modyfik/catalog.h"
#include "modyfik/dictionary.h"
#include "modyfik/dictionary_entries.h"
#include "modyfik/employee_tables.h"
#include "modyfik/header_transfer.h"
#include "modyfik/hidden_records.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/payroll_input.h"
#include "modyfik/restructure.h"
#include "modyfik/settings_documents.h"
#include "modyfik/shipped_tables.h"
#include "modyfik/staged_table.h"
#include "modyfik/templates.h"
#include "dos/file_system.h"
#include "screen/run_log.h"
#include "table/work_area.h"

namespace qaro {

namespace {

// A phase's working window on row 9; it closes when the phase ends.
Progress phase_window(MigrationState& st, const std::string& text) { return Progress::window(st, text, 9); }

void remove_if_present(MigrationState& st, const std::string& file, const char* step) {
    if (!fs().is_file(file)) return;
    if (fs().remove_file(file))
        st.record(file, TableAction::Removed, step);
    else
        report_write_problem(st, file, fs_status(file, "cannot be deleted"));
}

// The catalog, then the archive tables the new version no longer keeps. Without the catalog no
// table can be found: the migration stops.
void catalog_phase(MigrationState& st) {
    Progress phase = phase_window(st, "modyfikacja bazy \"place.dbn\"");
    if (!rebuild_catalog(st)) return;
    // A table before its memo file, so that no table is ever left without its texts.
    for (const char* f : {"FIRMA.ARC\\ARCH_PRZ.DBF", "FIRMA.ARC\\ARCH_KNT.DBF", "FIRMA.ARC\\ARCH_KNT.DBT",
                          "FIRMA.ARC\\ARCH_ZKL.DBF"})
        remove_if_present(st, f, "MODYFIK");
}

// The empty structure file of MAIN_2 beside the table, before the restructuring fills it.
void copy_main2_structure(MigrationState& st) {
    const std::string source = std::string(kWorkDir) + "MAIN_2.STM";
    const auto target = table_file(st, "MAIN_2.STM");
    if (!present(source) || !target) return;
    st.main2_introduced = !present(*target);
    install_file_copy(st, source, *target);
}

// Every table whose structure file differs from it, under the outer bar over the structure files.
void restructuring_phase(MigrationState& st) {
    Progress phase = phase_window(st, "modyfikacja baz danych");
    Progress bar = Progress::outer_bar(st);
    const std::size_t n = st.qaro_pl ? kStructureFiles.size() : kStructureFilesShort;
    for (std::size_t i = 0; i < n && !st.stopped(); ++i) {
        st.outer(static_cast<double>(i + 1), static_cast<double>(n));
        restructure_table(st, kStructureFiles[i]);
    }
}

// HO.DBF enciphered: an outer bar at one of one and an inner bar that the enciphering does not
// advance.
void ho_phase(MigrationState& st) {
    Progress phase = phase_window(st, "modyfikacja baz danych");
    Progress bar = Progress::outer_bar(st);
    st.outer(1, 1);
    Progress inner = Progress::inner_bar(st);
    encipher_ho(st);
    inner.close();
    const std::string index = std::string(kWorkDir) + "glowny.ntx";
    if (fs().exists(index)) fs().remove_file(index);
}

// The shipped tables copied or merged, under the outer bar over them.
void shipped_tables_phase(MigrationState& st) {
    Progress phase = phase_window(st, "kopiowanie nowych baz danych");
    Progress bar = Progress::outer_bar(st);
    const std::size_t n = st.qaro_pl ? kShippedTableCount : kShippedTableCountShort;
    for (std::size_t i = 0; i < n && !st.stopped(); ++i) {
        st.outer(static_cast<double>(i + 1), static_cast<double>(n));
        apply_shipped_table(st, i);
    }
}

// A content refresh under its window and an outer bar that is opened but not advanced.
void content_refresh(MigrationState& st, const char* shipped, const char* caption, void (*refresh)(MigrationState&)) {
    if (!present(std::string(kWorkDir) + shipped)) return;
    Progress phase = phase_window(st, caption);
    Progress bar = Progress::outer_bar(st);
    refresh(st);
}

// Which runs take a step: both, the full migration only, or only the one without it.
enum class Runs { Both, FullOnly, ShortOnly };

struct Step {
    const char* name;      // the step's name, as the record of the run names it
    const char* subject;   // what it works on
    Runs runs;
    void (*run)(MigrationState&);
};

// The migration's steps in their fixed order. Each reports what happened into the run; after a
// step that stops the migration no further one runs.
const Step kSteps[] = {
    {"MODYFIK", "place.dbn, place.dbp", Runs::Both, catalog_phase},
    // Before any step reads a table: records its header leaves out are taken back.
    {"MODYFIK", "records after the header's count", Runs::Both, adopt_hidden_records},
    // Before the restructuring and the refresh change DANEPLAC: the packed payroll input is read
    // with the definitions it was written under.
    {"MODYFIK", "DANEPLAC.DBF (definitions)", Runs::Both, read_installed_components},
    {"MODYFIK", "MAIN_2.STM", Runs::Both, copy_main2_structure},
    {"UZUSUN0PRAC", "the contracts tables", Runs::Both, UZUSUN0PRAC},
    {"MODYFIK", "the tables of the structure files", Runs::Both, restructuring_phase},
    {"MODYFIK", "MAIN_2.DBF", Runs::ShortOnly, widen_main2_accounts},
    {"MODYFIK", "HO.DBF", Runs::Both, ho_phase},
    {"ZMIEN_SLOWNIK", "SLOWNIK.DBF", Runs::Both, ZMIEN_SLOWNIK},
    {"POPR_KDANE", "KEDUDANE.DBF", Runs::Both, [](MigrationState& st) { POPR_KDANE(st, opis_flag()); }},
    {"MODYFIK", "the shipped tables", Runs::Both, shipped_tables_phase},
    {"PAR_DANEPLAC", "DANEPLAC.DBF", Runs::Both, PAR_DANEPLAC},
    {"MODYFIK", "DANEPLAC.DBF", Runs::FullOnly,
     [](MigrationState& st) { content_refresh(st, "daneplac.dbf", "modyfikacja zawartos`ci bazy DANEPLAC", refresh_daneplac); }},
    {"MODYFIK", "SLOW_ZES.DBF", Runs::FullOnly,
     [](MigrationState& st) { content_refresh(st, "slow_zes.dbf", "modyfikacja zawartos`ci bazy SLOW_ZES", refresh_slow_zes); }},
    // MOD_ARCHIW, UZUP_ARCHIW and MOD_STRARCHIW in one rebuild of the archive.
    {"MOD_ARCHIW+UZUP_ARCHIW+MOD_STRARCHIW", "ARCHIW.DBF", Runs::Both, archive_phase},
    {"NAPR_KEDUPLAC", "KEDUPLAC.DBF", Runs::Both, NAPR_KEDUPLAC},
    {"MOD_FUNCTION", "FUNCTION.DBF", Runs::Both, MOD_FUNCTION},
    {"MOD_SLOWNIK", "SLOWNIK.DBF", Runs::Both, MOD_SLOWNIK},
    {"MOD_ARCH_ALG", "ARCH_ALG.DBF", Runs::Both, MOD_ARCH_ALG},
    {"MOD_DOKUMENT_DBF", "DOKUMENT.DBF", Runs::Both, MOD_DOKUMENT_DBF},
    {"MOD_UPR_OPC", "UPR_OPC.DBF", Runs::Both, MOD_UPR_OPC},
    {"MOD_MEMS", "the modules' configuration files", Runs::Both, MOD_MEMS},
    // MOD_DANE_WE and NEW_DANE_WE in one rebuild of the packed payroll input.
    {"MOD_DANE_WE+NEW_DANE_WE", "DANE_WE.DBF", Runs::Both, payroll_input_phase},
    {"MOD_MAIN_UR", "MAIN.DBF", Runs::Both, MOD_MAIN_UR},
    {"MOD_MAIN_PLEC", "MAIN.DBF", Runs::Both, MOD_MAIN_PLEC},
    {"BADKASA", "KASA.DBF", Runs::Both, BADKASA},
    {"UZ_DPLAC", "DANEPLAC.DBF", Runs::Both, UZ_DPLAC},
    {"MODYFIK", "kadry\\*.dok", Runs::Both, copy_template_documents},
    {"ZMIEN_PIKHEADER", "pomost.xpf", Runs::Both, [](MigrationState& st) { ZMIEN_PIKHEADER(st); }},
    {"MOD_ZSXZUS", "SPEC\\ZAS.ZUS", Runs::Both, [](MigrationState& st) { MOD_ZSXZUS(st); }},
};

bool runs_in(const Step& s, bool full) {
    return s.runs == Runs::Both || (s.runs == Runs::FullOnly) == full;
}

}  // namespace

MigrationOutcome MODYFIK(bool qaro_pl, MigrationReporter* reporter) {
    MigrationState st;
    st.qaro_pl = qaro_pl;
    st.reporter = reporter;
    return MODYFIK(st);
}

MigrationOutcome MODYFIK(MigrationState& st) {
    st.place_dbn.clear();
    st.place_dbp.clear();
    for (const Step& step : kSteps) {
        if (st.stopped()) break;
        if (!runs_in(step, st.qaro_pl)) continue;
        log_step(std::string("migration: ") + step.name + " (" + step.subject + ")");
        step.run(st);
    }
    work_areas().close_all();
    work_areas().select(1);
    return st.outcome();
}

}  // namespace qaro
