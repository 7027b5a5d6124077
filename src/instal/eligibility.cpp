/*
 * Two installer checks on an installed system's directory. SPR_CZY_MOZNA decides whether an update
 * may run: place.dbn must exist and open under the alias PLACKI, and the UWAGI field of its first
 * undeleted record must read "Konwersja ok". Any other outcome shows a message and returns false,
 * and the work area selected beforehand is selected again. AKTWERSJA keeps the installation record
 * EXE\wersja.xpf, which holds the date of the latest install and a count of installs on that date.
 */
#include "instal/eligibility.h"

#include "services/db_open.h"
#include "host/clock.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "table/work_area.h"
#include "values/variable_set.h"
#include "variable_files/variable_store.h"

namespace qaro {

namespace {
void cannot_open_catalog() {
    KOM3(Value(Array{Value("Brak mox`liwos`ci otwarcia pliku place.dbn"), Value("Instalacja zostanie przerwana.")}));
}
}  // namespace

bool SPR_CZY_MOZNA(std::string_view dokad) {
    // Failures set result instead of returning, so the work area remembered here is always
    // selected again at the end.
    bool result = true;
    int remembered = work_areas().selected();
    std::string catalog = std::string(dokad) + "place.dbn";
    if (!fs().exists(catalog)) {
        cannot_open_catalog();
        result = false;
    }
    if (result) {
        if (DB_OPEN(catalog, Value(false), Value("PLACKI"))) {
            // The first record not marked deleted, whatever the run's deleted-records switch.
            auto& area = work_areas().current();
            std::string mark;
            for (area.go_top(); !area.eof(); area.skip()) {
                if (!area.deleted()) {
                    mark = area.get("UWAGI").text();
                    break;
                }
            }
            // alltrim tolerates padding in the field, and a table with no undeleted record leaves
            // mark empty, so it fails the check.
            if (alltrim(mark) != "Konwersja ok") {
                KOM3(Value(Array{Value("Zainstalowana wersja systemu \"qaroVORANTA\""),
                                 Value("jest zbyt stara aby uruchomic` to uaktualnienie."),
                                 Value("Konieczne jest zainstalowanie wersji pos`redniej."),
                                 Value("Prosze skontaktowac` sie` z firma` \"NEXO VORANTA\"")}));
                result = false;
            }
            // The table is closed by the same alias whether the record check passed or not.
            DB_CLOSE(Value("PLACKI"));
        } else {
            cannot_open_catalog();
            result = false;
        }
    }
    work_areas().select(remembered);
    return result;
}

void AKTWERSJA(std::string_view kat_prog) {
    std::string dir(kat_prog);
    // Only a path made of a drive letter, a colon and a trailing backslash, with an EXE
    // subdirectory, is recorded; for anything else the function returns without writing.
    if (dir.size() < 3 || dir[1] != ':' || dir.back() != '\\' || !fs().is_dir(dir + "EXE")) return;
    std::string record = dir + "EXE\\wersja.xpf";
    Date now = today();
    auto& v = variables();
    v.set("inst_dat", Value(now));
    v.set("inst_nr", Value(0));
    v.set("inst_nr_vor", Value(0));
    // A damaged record counts as a missing one: it is written anew.
    if (fs().exists(record) && RESTFROM(record, false)) {
        Date stored = v.get("inst_dat").date();
        // When the stored date is later than today, a warning is shown and the restored date and
        // count are kept.
        if (stored > now) {
            KOM3(Value(Array{Value("Data wersji zainstalowanego oprogramowania jest nowsza"),
                             Value("od wersji, kto`ra jest aktualnie instalowana"),
                             Value("Sprawdz` ustawienia daty systemowej.")}));
        } else if (stored == now) {
            // Another install on the recorded day raises the count, for example from 2 to 3.
            v.set("inst_nr", Value(v.get("inst_nr").number() + 1));
        } else {
            // An older record takes today's date, while inst_nr keeps its restored value.
            v.set("inst_dat", Value(now));
        }
    } else {
        v.set("inst_dat", Value(now));
        v.set("inst_nr", Value(0));
    }
    v.set("inst_nr_vor", Value(0));
    // Only the variables matching inst_* are written to the record.
    save_variables(record, "inst_*");
}

}  // namespace qaro
