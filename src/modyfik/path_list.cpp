/*
 * Checks and rewrites the path list place.dbp during the catalog phase. path_list_readable opens
 * the list and reads every record before anything is written, stopping the migration on any
 * failure. update_path_list then runs MOD_PLACE_DBP on a staged copy, reads it back into
 * st.place_dbp and commits it. check_lookup then compares that list with the catalog entries
 * already held in st.place_dbn.
 */
#include "modyfik/path_list.h"

#include <memory>
#include <string>
#include <vector>

#include "modyfik/employee_tables.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/plain_name.h"
#include "modyfik/staged_table.h"
#include "table/dbf_table.h"
#include "table/table_functions.h"

namespace qaro {

namespace {

constexpr const char* kPathList = "place.dbp";
constexpr const char* kField = "PATH_TEXT";

// Every record's PATH_TEXT and deletion mark, read by record number; "" when all were read,
// otherwise the reason.
std::string read_records(DbfTable& t, std::vector<std::string>* texts, std::vector<bool>* deleted) {
    if (!t.warning().empty()) return std::string(kPathList) + ": " + t.warning();
    // field_position counts from 1, so get needs one less; a negative result means PATH_TEXT is
    // missing.
    const int field = field_position(t.structure(), kField) - 1;
    if (field < 0) return std::string(kPathList) + ": no field " + kField;
    // Goes by record number up to the header's count, so a file holding fewer records returns the
    // table's error. Either output may be null when only readability is checked.
    for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
        if (!t.go(r)) return t.error();
        if (texts) texts->push_back(t.get(field).text());
        if (deleted) deleted->push_back(t.deleted());
    }
    return std::string();
}

// Turns a record number into the path code that selects it. Record 1 (index 0) gives "2", matching
// code c to record |c| - 1.
std::string code_text(std::size_t record) { return std::to_string(record + 1); }

}  // namespace

bool path_list_readable(MigrationState& st) {
    if (!present(kPathList)) {
        stop_unusable(st, kPathList, "no such file");
        return false;
    }
    // Exclusively and for writing, as MOD_PLACE_DBP will open it: a list held by another program
    // (asked about or waited for first) or read-only stops the migration here, before the catalog
    // is rewritten.
    for (;;) {
        Status status;
        std::unique_ptr<DbfTable> t = DbfTable::open(kPathList, {}, status);
        if (t) {
            const std::string error = read_records(*t, nullptr, nullptr);
            if (error.empty()) return true;
            stop_unusable(st, kPathList, error);
            return false;
        }
        // Only an in-use list is retried, and only while retry_in_use agrees; every other open
        // failure stops at once.
        if (status.kind != StatusKind::InUse || !st.retry_in_use(kPathList)) {
            stop_unusable(st, kPathList, status.text());
            return false;
        }
    }
}

bool update_path_list(MigrationState& st) {
    std::vector<bool> deleted;
    std::string error;
    {
        StagedTable edit(st, kPathList,
                         StagedTable::installed().essential_table("the path list cannot be brought up to date"), "PLACE",
                         "MOD_PLACE_DBP");
        if (edit.ready()) {
            edit.area().go_top();
            MOD_PLACE_DBP(st);
            // Read after MOD_PLACE_DBP, so the texts and deletion marks show the updated list,
            // with index i holding record i + 1.
            error = read_records(*edit.area().table(), &st.place_dbp, &deleted);
            // A list that cannot be read back is failed as damaged rather than committed.
            if (!error.empty())
                edit.fail(Status::failure(StatusKind::Damaged, kPathList, error));
            else if (Status s = edit.commit(); !s.ok())
                error = s.text();
        } else {
            error = edit.status().text();
        }
    }
    if (!error.empty()) {
        // The stage said what failed; the catalog is in place already (a rollback undoes it).
        st.place_dbp.clear();
        stop_migration(st, kPathList, "the path list cannot be brought up to date: " + error,
                       {"Modyfikacja danych zostal`a przerwana: nie mox`na uzupel`nic` pliku " + std::string(kPathList),
                        error, "Katalog baz place.dbn zostal` jux` przebudowany."});
        return false;
    }
    check_lookup(st, deleted);
    return true;
}

void check_lookup(MigrationState& st, const std::vector<bool>& deleted) {
    const std::size_t n = st.place_dbp.size();
    std::vector<bool> plain(n), deleted_in_use(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string dir = alltrim(st.place_dbp[i]);
        plain[i] = is_plain_directory(dir);
        if (plain[i]) continue;
        st.report(Severity::Warning, kPathList,
                  {"Niedozwolony katalog \"" + shown_text(dir) + "\" w rekordzie " + std::to_string(i + 1) + " pliku " +
                       kPathList,
                   "Katalog bazy musi lex`ec` w katalogu systemu: nazwy DOS, bez dysku i \"..\".",
                   "Bazy z kodem katalogu " + code_text(i + 1) + " zostal`y pominie`te."});
    }
    for (const CatalogEntry& e : st.place_dbn) {
        // Code 0 is the system directory itself and needs no record.
        if (e.path_code == 0) continue;
        const auto record = path_record(e.path_code, n);
        if (!record) {
            st.report(Severity::Warning, kPathList,
                      {"Baza " + shown_text(alltrim(e.name)) + ": kod katalogu " + std::to_string(e.path_code) +
                           " nie wskazuje x`adnego rekordu pliku " + kPathList,
                       "Modyfikacja tej bazy zostal`a pominie`ta; nie jest ona szukana",
                       "ani tworzona w x`adnym innym katalogu."});
            continue;
        }
        const std::size_t i = *record - 1;
        // A deleted record is flagged only when some entry selects it and its text passed the
        // plain test, so a record already warned of as not plain is not warned of twice. Entries
        // with code 4 all select index 2, which gets one warning however many use it.
        if (i < deleted.size() && deleted[i] && plain[i]) deleted_in_use[i] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!deleted_in_use[i]) continue;
        st.report(Severity::Warning, kPathList,
                  {"Rekord " + std::to_string(i + 1) + " pliku " + kPathList + " (" + shown_text(alltrim(st.place_dbp[i])) +
                       ") jest oznaczony jako usunie`ty",
                   "Programy systemu licza` kody katalogo`w po numerach rekordo`w, wie`c",
                   "bazy z kodem " + code_text(i + 1) + " nadal lex`a` w tym katalogu i tam sa` modyfikowane.",
                   "Nalex`y przywro`cic` ten rekord (nie pakowac` pliku place.dbp)."});
    }
}

}  // namespace qaro
