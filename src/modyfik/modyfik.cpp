#include "modyfik/modyfik.h"

#include "modyfik/archive.h"
#include "modyfik/catalog.h"
#include "modyfik/dictionary.h"
#include "modyfik/dictionary_entries.h"
#include "modyfik/employee_tables.h"
#include "modyfik/header_transfer.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/payroll_input.h"
#include "modyfik/restructure.h"
#include "modyfik/settings_documents.h"
#include "modyfik/shipped_tables.h"
#include "modyfik/table_replace.h"
#include "modyfik/templates.h"
#include "platform/file_system.h"
#include "platform/screen/kit.h"
#include "platform/variable_set.h"

namespace qaro {

namespace {

// Element 2 of the installation description: true makes the shipped KEDUDANE.DBF replace the
// installed one.
bool opis_2() {
    Value opis = variables().get("__OPIS__");
    if (opis.is_array() && opis.array().size() >= 2 && opis.array()[1].is_logical()) return opis.array()[1].logical();
    return true;
}

// A phase's working window on row 9; it closes when the phase ends.
class Phase {
public:
    explicit Phase(const std::string& text) : window_(KOM4(Value(text), 9)) {}
    ~Phase() { ZWIN(window_); }
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

private:
    WindowHandle window_;
};

class OuterBar {
public:
    OuterBar() : bar_(INITDBASE()) {}
    ~OuterBar() { ZWIN(bar_); }
    OuterBar(const OuterBar&) = delete;
    OuterBar& operator=(const OuterBar&) = delete;

private:
    WindowHandle bar_;
};

void remove_if_present(MigrationState& st, const std::string& file, const char* step) {
    if (!fs().is_file(file)) return;
    if (fs().remove_file(file))
        st.record(file, TableAction::Removed, step);
    else
        report_write_problem(st, file, file + ": cannot be deleted (DOS error " + std::to_string(fs().last_error()) + ")");
}

// Steps 2 and 3: the catalog, then the archive tables the new version no longer keeps. False when
// the catalog cannot be opened: without it no table can be found, and nothing has been written.
bool catalog_phase(MigrationState& st) {
    Phase phase("modyfikacja bazy \"place.dbn\"");
    if (!rebuild_catalog(st)) return false;
    // A table before its memo file, so that no table is ever left without its texts.
    for (const char* f : {"FIRMA.ARC\\ARCH_PRZ.DBF", "FIRMA.ARC\\ARCH_KNT.DBF", "FIRMA.ARC\\ARCH_KNT.DBT",
                          "FIRMA.ARC\\ARCH_ZKL.DBF"})
        remove_if_present(st, f, "MODYFIK");
    return true;
}

// Step 4: the empty structure file of MAIN_2 beside the table, before the restructuring fills it.
void copy_main2_structure(MigrationState& st) {
    const std::string source = std::string(kWorkDir) + "MAIN_2.STM";
    const auto target = table_file(st, "MAIN_2.STM");
    if (!present(source) || !target) return;
    install_file_copy(st, source, *target);
}

// Step 6.
void restructuring_phase(MigrationState& st) {
    Phase phase("modyfikacja baz danych");
    OuterBar bar;
    const std::size_t n = st.qaro_pl ? kStructureFiles.size() : kStructureFilesShort;
    for (std::size_t i = 0; i < n; ++i) {
        GODBASE(static_cast<double>(i + 1), static_cast<double>(n));
        restructure_table(st, kStructureFiles[i]);
    }
}

// Step 8: an outer bar at one of one and an inner bar that the enciphering does not advance.
void ho_phase(MigrationState& st) {
    Phase phase("modyfikacja baz danych");
    OuterBar bar;
    GODBASE(1, 1);
    WindowHandle inner = INITPROGRES();
    encipher_ho(st);
    ZWIN(inner);
    const std::string index = std::string(kWorkDir) + "glowny.ntx";
    if (fs().exists(index)) fs().remove_file(index);
}

// Step 11.
void shipped_tables_phase(MigrationState& st) {
    Phase phase("kopiowanie nowych baz danych");
    OuterBar bar;
    const std::size_t n = st.qaro_pl ? kShippedTableCount : kShippedTableCountShort;
    for (std::size_t i = 0; i < n; ++i) {
        GODBASE(static_cast<double>(i + 1), static_cast<double>(n));
        apply_shipped_table(st, i);
    }
}

// Steps 13 and 14: an outer bar that is opened but not advanced.
template <typename Refresh>
void content_refresh(MigrationState& st, const char* shipped, const char* caption, Refresh refresh) {
    if (!st.qaro_pl || !present(std::string(kWorkDir) + shipped)) return;
    Phase phase(caption);
    OuterBar bar;
    refresh(st);
}

}  // namespace

bool MODYFIK(bool qaro_pl) {
    MigrationState st;
    st.qaro_pl = qaro_pl;
    return MODYFIK(st);
}

bool MODYFIK(MigrationState& st) {
    st.place_dbn.clear();   // step 1
    st.place_dbp.clear();
    if (!catalog_phase(st)) return false;   // steps 2 and 3
    copy_main2_structure(st);     // step 4
    UZUSUN0PRAC(st);              // step 5
    restructuring_phase(st);      // step 6
    if (!st.qaro_pl) widen_main2_accounts(st);   // step 7
    ho_phase(st);                 // step 8
    ZMIEN_SLOWNIK(st);            // step 9
    POPR_KDANE(st, opis_2());     // step 10
    shipped_tables_phase(st);     // step 11
    PAR_DANEPLAC(st);             // step 12
    content_refresh(st, "daneplac.dbf", "modyfikacja zawartos`ci bazy DANEPLAC", refresh_daneplac);   // step 13
    content_refresh(st, "slow_zes.dbf", "modyfikacja zawartos`ci bazy SLOW_ZES", refresh_slow_zes);   // step 14
    // Step 15.
    archive_phase(st);   // MOD_ARCHIW, UZUP_ARCHIW, MOD_STRARCHIW in one rebuild
    NAPR_KEDUPLAC(st);
    MOD_FUNCTION(st);
    MOD_SLOWNIK(st);
    MOD_ARCH_ALG(st);
    MOD_DOKUMENT_DBF(st);
    MOD_UPR_OPC(st);
    MOD_MEMS(st);
    MOD_DANE_WE(st);
    NEW_DANE_WE(st);
    MOD_MAIN_UR(st);
    MOD_MAIN_PLEC(st);
    BADKASA(st);
    UZ_DPLAC(st);
    copy_template_documents(st);  // step 16
    ZMIEN_PIKHEADER(st);          // step 17
    MOD_ZSXZUS(st);               // step 18
    return true;                  // step 19
}

}  // namespace qaro
