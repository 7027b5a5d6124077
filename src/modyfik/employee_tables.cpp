#include "modyfik/employee_tables.h"

#include <algorithm>

#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "dos/file_system.h"

namespace qaro {

namespace {

// The contracts module's directory, added to path lists that lack it.
constexpr const char* kContractsDir = "umzlec\\";
// An employee number of 0 as the contracts tables store it: five characters, right-aligned.
constexpr const char* kEmployeeZero = "    0";

// Goes back to the work area that was selected when the scope began.
class KeepSelection {
public:
    KeepSelection() : n_(work_areas().selected()) {}
    ~KeepSelection() { work_areas().select(n_); }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

private:
    int n_;
};

// Marks the records of employee number 0 of one contracts table deleted and packs it when any
// was marked; through a working copy, so the table is either as it was or cleaned.
void remove_employee_zero(MigrationState& st, const std::string& file) {
    StagedTable edit(st, file, StagedTable::installed(), "UMZLEC", "UZUSUN0PRAC");
    if (!edit.ready()) return;
    WorkArea& a = edit.area();
    if (!a.has_field("NR_PRAC")) return;
    Progress bar = Progress::inner_bar(st);
    bool marked = false;
    for (a.go_top(); !a.eof(); a.skip()) {
        st.inner(a.recno(), a.record_count());
        if (a.get("NR_PRAC").text() != kEmployeeZero) continue;
        if (!a.delete_record()) {
            edit.fail(a.status());   // the stage is dropped: the table stays as it was
            return;
        }
        marked = true;
    }
    if (!marked) return;
    if (!a.pack()) {
        edit.fail(a.status());
        return;
    }
    edit.commit();
}

}  // namespace

void MOD_PLACE_DBP(MigrationState&) {
    WorkArea* place = work_areas().find("PLACE");
    if (!place || !place->used()) return;
    const std::uint32_t here = place->recno();
    // The record count of the file, as the path list's length: every record holds a directory.
    if (place->record_count() < 8 && place->append_blank()) place->put("PATH_TEXT", Value(kContractsDir));
    place->go_to(here);
}

void UZUSUN0PRAC(MigrationState& st) {
    KeepSelection keep;
    Progress window = Progress::window(st, "sprawdzanie baz umo`w zlecen`");
    Progress outer = Progress::outer_bar(st);
    // A copy: the lookup is not changed here, but the steps must not depend on that.
    const std::vector<CatalogEntry> entries = st.place_dbn;
    const double n = static_cast<double>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        st.outer(static_cast<double>(i + 1), n);
        if (alltrim(entries[i].alias) != "UMZLEC") continue;
        if (const auto file = table_file(st, alltrim(entries[i].name) + ".DBF")) remove_employee_zero(st, *file);
    }
}

std::string UZWYPNRPRAC(MigrationState& st) {
    WorkArea* tymcz = work_areas().find("TYMCZ");
    if (!tymcz || !tymcz->used()) return "";
    KeepSelection keep;
    const std::string kod_listy = tymcz->get("KOD_LISTY").text();
    std::string result = tymcz->get("NR_PRAC").text();
    if (!alltrim(result).empty()) return result;

    // The list kind is the character code of the list code's first character ("A..." -> UZ65).
    const int kind = kod_listy.empty() ? 0 : static_cast<unsigned char>(kod_listy[0]);
    const auto where = table_file(st, "UZ" + std::to_string(kind) + ".DBF");
    if (!where || !installed_table(st, *where)) return result;
    const std::string& file = *where;
    // The list table is only searched, never written. It is opened once per contract list record;
    // the run reports a list table that does not open only the first time.
    if (!work_areas().open(file, "umzlec", false)) {
        report_table_problem(st, file, work_areas().status());
        return result;
    }
    ScopedTable list_closes("umzlec");
    WorkArea& list = *work_areas().find("umzlec");
    const std::string wanted = rtrim(kod_listy);
    for (list.go_top(); !list.eof(); list.skip()) {
        if (rtrim(list.get("KOD_LISTY").text()) == wanted) return list.get("NR_PRAC").text();
    }
    return result;
}

void MOD_MAIN_UR(MigrationState& st) {
    Progress window = Progress::window(st, "modyfikacja bazy main");
    const auto main2_file = table_file(st, "MAIN_2.DBF");
    const auto main_file = table_file(st, "MAIN.DBF");
    if (!main2_file || !main_file || !open_table(st, *main2_file, "MAIN_2")) return;
    ScopedTable main2_closes("MAIN_2");
    StagedTable main(st, *main_file, StagedTable::installed(), "MAIN", "MOD_MAIN_UR");
    if (!main.ready()) return;
    WorkArea& m = main.area();
    WorkArea& m2 = *work_areas().find("MAIN_2");
    if (!m.has_field("DATA_UR") || !m2.has_field("DATA_UR")) return;
    make_dirs(kWorkDir);   // the temporary index lives there
    TempIndex index("MAIN", std::string(kWorkDir) + "main.ntx", "NR_PRAC");
    if (!index.ok()) {
        report_table_problem(st, main.table(), main.table() + ": no index on NR_PRAC (" + m.error() + ")");
        return;
    }
    Progress bar = Progress::inner_bar(st);
    for (m2.go_top(); !m2.eof(); m2.skip()) {
        st.inner(m2.recno(), m2.record_count());
        // An empty date, or one that is no date ("20241341" reads as empty), is never copied.
        const Value date = m2.get("DATA_UR");
        if (!date.is_date() || date.is_empty()) continue;
        if (!seek_exact(m, "NR_PRAC", m2.get("NR_PRAC"))) continue;
        // MAIN's own date is replaced only by the update that brings MAIN_2's structure; later
        // updates only fill an empty one, so a date corrected in MAIN is never reverted.
        if (!st.main2_introduced && !m.get("DATA_UR").is_empty()) continue;
        // Only a real change is written, so a second run leaves the table untouched.
        if (!put_if_changed(m, "DATA_UR", date)) {
            main.fail(m.status());
            return;
        }
    }
    main.commit();
}

void MOD_MAIN_PLEC(MigrationState& st) {
    if (present("EXE\\KADRY.EXE")) return;   // the personnel module keeps the code itself
    const auto file = table_file(st, "MAIN.DBF");
    if (!file) return;
    Progress window = Progress::window(st, "modyfikacja bazy main");
    StagedTable main(st, *file, StagedTable::installed(), "MAIN", "MOD_MAIN_PLEC");
    if (!main.ready()) return;
    WorkArea& m = main.area();
    if (!m.has_field("DK303220")) return;
    Progress bar = Progress::inner_bar(st);
    for (m.go_top(); !m.eof(); m.skip()) {
        st.inner(m.recno(), m.record_count());
        if (m.get("DK303220").is_empty() && !m.put("DK303220", Value("$ $"))) {
            main.fail(m.status());
            return;
        }
    }
    main.commit();
}

}  // namespace qaro
