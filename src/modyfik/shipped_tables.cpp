#include "modyfik/shipped_tables.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "dos/file_system.h"
#include "table/field_codec.h"
#include "values/variable_set.h"

namespace qaro {

namespace {

constexpr const char* kPhaseStep = "shipped tables";

enum class CopyRule {
    Always,          // replaced in every update
    WhenEmpty,       // replaced only when the installed table is missing or holds no records
    WhenEmptyOrOpis, // as WhenEmpty, and always when element 2 of __OPIS__ is true
    WhenEmptyOrFull, // as WhenEmpty, and always in the full migration
};

struct ShippedTable {
    const char* name;
    CopyRule rule;
    const char* merge_key;   // a table with records gets the shipped records it lacks (nullptr: kept)
};

// In processing order; the short migration stops after the first kShippedTableCountShort.
constexpr std::array<ShippedTable, kShippedTableCount> kShippedTables = {{
    {"FORMAT_N.DBF", CopyRule::Always, nullptr},
    {"FORMAT_P.DBF", CopyRule::Always, nullptr},
    {"KEDU_OKR.DBF", CopyRule::WhenEmpty, nullptr},
    {"KEDUBLOK.DBF", CopyRule::Always, nullptr},
    {"KEDUDANE.DBF", CopyRule::WhenEmptyOrOpis, nullptr},
    {"KEDUFORM.DBF", CopyRule::WhenEmptyOrFull, nullptr},
    {"KEDUMAIN.DBF", CopyRule::WhenEmpty, nullptr},
    {"KEDUZAKL.DBF", CopyRule::WhenEmpty, nullptr},
    {"KEDUPLAC.DBF", CopyRule::WhenEmpty, nullptr},
    {"EW_DEF.DBF", CopyRule::WhenEmpty, nullptr},
    {"EW_MIES.DBF", CopyRule::WhenEmpty, nullptr},
    {"WZ_GODZ.DBF", CopyRule::WhenEmpty, nullptr},
    {"URLOPY.DBF", CopyRule::WhenEmpty, nullptr},
    {"UPR_OPER.DBF", CopyRule::WhenEmpty, nullptr},
    {"OPER_GR.DBF", CopyRule::WhenEmpty, nullptr},
    {"ZEST_DK.DBF", CopyRule::WhenEmpty, "KOD_DK"},
    {"DANE_KD.DBF", CopyRule::Always, nullptr},
    {"SLOWNIK.DBF", CopyRule::WhenEmpty, "KOD"},
    {"ERRORS_U.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ_BANK.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ_NAG.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ65.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ66.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ67.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ68.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ69.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ65.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ66.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ67.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ68.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ69.DBF", CopyRule::WhenEmpty, nullptr},
    {"KDR_16.DBF", CopyRule::WhenEmpty, nullptr},
    {"NRLIST.DBF", CopyRule::WhenEmpty, nullptr},
    {"UZ70.DBF", CopyRule::WhenEmpty, nullptr},
    {"PARUZ70.DBF", CopyRule::WhenEmpty, nullptr},
    {"KEDUBXML.DBF", CopyRule::Always, nullptr},
    {"SL_KRAJ.DBF", CopyRule::WhenEmpty, nullptr},
}};

std::string work_file(std::string_view name) { return std::string(kWorkDir) + std::string(name); }

void remove_work_file(std::string_view name) {
    const std::string f = work_file(name);
    if (fs().exists(f)) fs().remove_file(f);
}

bool always_copied(const MigrationState& st, CopyRule rule) {
    switch (rule) {
    case CopyRule::Always: return true;
    case CopyRule::WhenEmpty: return false;
    case CopyRule::WhenEmptyOrOpis: return opis_flag();
    case CopyRule::WhenEmptyOrFull: return st.qaro_pl;
    }
    return false;
}

// Whether an existing table holds no visible records; nullopt when it did not open (reported).
std::optional<bool> table_empty(MigrationState& st, std::string_view plik) {
    const int here = work_areas().selected();
    if (!open_table(st, plik, "PLIK")) {
        work_areas().select(here);
        return std::nullopt;
    }
    work_areas().select("PLIK");
    const bool empty = work_areas().current().key_count() == 0;
    close_table("PLIK");
    work_areas().select(here);
    return empty;
}

// Adds to the installed table the shipped records whose key it lacks. The index is kept up to
// date while records are added, so a key repeated in the shipped table is added once.
void keyed_merge(MigrationState& st, const std::string& installed, const std::string& shipped, const char* key) {
    StagedTable glowna(st, installed, StagedTable::installed(), "GLOWNA", kPhaseStep);
    if (!glowna.ready()) return;
    if (!open_table(st, shipped, "TYMCZ")) return;
    ScopedTable tymcz_closes("TYMCZ");
    WorkArea& tymcz = *work_areas().find("TYMCZ");
    if (!tymcz.has_field(key)) {
        report_table_problem(st, shipped, shipped + ": no field " + key);
        return;
    }
    TempIndex index("GLOWNA", work_file("glowny.ntx"), key);
    if (!index.ok()) {
        report_table_problem(st, installed, installed + ": no index on " + key + " (" + glowna.area().error() + ")");
        return;
    }
    WorkArea& g = glowna.area();
    Progress bar = Progress::inner_bar(st);
    for (tymcz.go_top(); !tymcz.eof(); tymcz.skip()) {
        st.inner(tymcz.recno(), tymcz.record_count());
        if (seek_exact(g, key, tymcz.get(key))) continue;
        if (!g.append_blank() || !carry_by_name(tymcz, g)) {
            glowna.fail(g.status());   // the stage is dropped: the installed table stays as it was
            return;
        }
    }
    glowna.commit();
}

struct ContentRefresh {
    const char* table;
    const char* key;
    std::vector<std::string> carried;   // the user's fields, carried from the installed table
    bool daneplac;                      // a shipped NR_KL "&" keeps the shipped KOL
    bool keep_own;                      // installed records of a key not shipped are kept
    const char* step;
};

// The shipped table replaces the installed one after the user's values of the listed fields were
// carried into a copy of it. A shipped record keeps its own values where the user has no record
// of its key; a record of the user's whose key is not shipped is kept after the shipped ones when
// `keep_own`, else dropped. An installed table that is missing simply gets the shipped one.
void refresh_content(MigrationState& st, const ContentRefresh& r) {
    const std::string shipped = work_file(r.table);
    const auto where = table_file(st, r.table);
    if (!present(shipped) || !where) return;
    const std::string& installed = *where;
    if (fs().is_dir(installed)) {
        installed_table(st, installed);   // named, and left alone
        return;
    }
    const bool have_old = present(installed);
    // The shipped table is staged beside the installed one and takes the user's values there.
    StagedTable nowa(st, installed, StagedTable::copy_of(shipped), "NOWA", r.step);
    if (!nowa.ready()) return;
    if (have_old && !open_table(st, installed, "STARA")) return;
    ScopedTable stara_closes("STARA");
    std::optional<TempIndex> index;
    if (have_old) {
        index.emplace("STARA", work_file("stara.ntx"), r.key);
        if (!index->ok()) {
            report_table_problem(st, installed,
                                 installed + ": no index on " + r.key + " (" + work_areas().find("STARA")->error() + ")");
            return;
        }
    }
    WorkArea& n = nowa.area();
    WorkArea* stara = work_areas().find("STARA");
    std::vector<std::string> without_kol;
    for (const auto& f : r.carried)
        if (f != "KOL") without_kol.push_back(f);
    std::set<std::string> shipped_keys;
    for (n.go_top(); !n.eof(); n.skip()) {
        if (r.keep_own) shipped_keys.insert(rtrim(n.get(r.key).text()));
        if (!stara || !seek_exact(*stara, r.key, n.get(r.key))) continue;
        const bool keep_kol = r.daneplac && rtrim(n.get("NR_KL").text()) == "&";
        if (!carry_by_name(*stara, n, keep_kol ? without_kol : r.carried)) {
            nowa.fail(n.status());
            return;
        }
    }
    if (r.keep_own && stara) {
        // The user's own records, whole, in their order (the index is not needed for that).
        index.reset();
        for (stara->go_top(); !stara->eof(); stara->skip()) {
            if (stara->deleted() || shipped_keys.count(rtrim(stara->get(r.key).text()))) continue;
            if (!n.append_blank() || !carry_by_name(*stara, n)) {
                nowa.fail(n.status());
                return;
            }
        }
    }
    index.reset();
    close_table("STARA");
    nowa.commit();
}

}  // namespace

bool opis_flag() {
    Value opis = variables().get("__OPIS__");
    if (opis.is_array() && opis.array().size() >= 2 && opis.array()[1].is_logical()) return opis.array()[1].logical();
    return true;
}

bool CZY_PUSTY(MigrationState& st, std::string_view plik) {
    // A table that does not open is not known to be empty; the callers then keep it.
    auto empty = table_empty(st, plik);
    return empty && *empty;
}

void apply_shipped_table(MigrationState& st, std::size_t index) {
    if (index >= kShippedTables.size()) return;
    const ShippedTable& t = kShippedTables[index];
    const std::string shipped = work_file(t.name);
    const auto where = table_file(st, t.name);
    // Without the shipped table there is nothing to copy or merge: the installed one stays. A
    // table without a directory is neither copied nor merged anywhere; a directory in the
    // installed table's place is named and left alone.
    const bool in_place = where && (present(*where) || !fs().is_dir(*where) || installed_table(st, *where));
    if (present(shipped) && in_place) {
        const std::string& installed = *where;
        bool copy = always_copied(st, t.rule) || !present(installed);
        bool usable = true;
        if (!copy) {
            auto empty = table_empty(st, installed);
            usable = empty.has_value();
            copy = usable && *empty;
        }
        if (copy)
            replace_table(st, shipped, installed, kPhaseStep);
        else if (usable && t.merge_key)
            keyed_merge(st, installed, shipped, t.merge_key);
    }
    remove_work_file("glowny.ntx");
}

void refresh_daneplac(MigrationState& st) {
    refresh_content(st, {"DANEPLAC.DBF", "KOD",
                         {"SKROT", "NAZW1", "NAZW2", "NAZW3", "CZY_PASEK", "KOLUMNA", "KOL", "NR_KL", "ARCH5"},
                         true, true, "DANEPLAC refresh"});
}

void refresh_slow_zes(MigrationState& st) {
    refresh_content(st, {"SLOW_ZES.DBF", "NUMER", {"NAZWA"}, false, false, "SLOW_ZES refresh"});
}

void POPR_KDANE(MigrationState& st, bool czy_alg) {
    const auto where = table_file(st, "KEDUDANE.DBF");
    const std::string shipped = work_file("KEDUDANE.DBF");
    if (czy_alg || !where || !installed_table(st, *where)) return;
    const std::string& installed = *where;
    Progress window = Progress::window(st, "Trwa sprawdzanie poprawnos`ci bazy KEDUDANE.DBF");
    if (!open_table(st, installed, "oldkedu")) return;
    close_table("oldkedu");
    if (!present(shipped)) return;
    // The shipped table is staged beside the installed one and takes the installed mappings there.
    StagedTable newkedu(st, installed, StagedTable::copy_of(shipped), "newkedu", "POPR_KDANE");
    if (!newkedu.ready() || !open_table(st, installed, "oldkedu")) return;
    ScopedTable oldkedu_closes("oldkedu");
    WorkArea& n = newkedu.area();
    WorkArea& oldkedu = *work_areas().find("oldkedu");
    {
        TempIndex index("newkedu", work_file("newkedu.ntx"), "ID_POLA");
        if (!index.ok()) {
            report_table_problem(st, shipped, shipped + ": no index on ID_POLA");
            return;
        }
        Progress bar = Progress::inner_bar(st);
        static const std::vector<std::string> kMappings = {"SLOWNIK", "KOD_DANEJ", "KOD_SL", "N_BAZY", "N_POLA"};
        for (oldkedu.go_top(); !oldkedu.eof(); oldkedu.skip()) {
            st.inner(oldkedu.recno(), oldkedu.record_count());
            if (!seek_exact(n, "ID_POLA", oldkedu.get("ID_POLA"))) continue;
            if (!carry_by_name(oldkedu, n, kMappings)) {
                newkedu.fail(n.status());
                return;
            }
        }
    }
    close_table("oldkedu");
    newkedu.commit();
}

void NAPR_KEDUPLAC(MigrationState& st) {
    const auto where = table_file(st, "KEDUPLAC.DBF");
    if (!where) return;
    const std::string& file = *where;
    Progress window = Progress::window(st, "Trwa uaktuanianie bazy KEDUPLAC.DBF");
    StagedTable edit(st, file, StagedTable::installed(), "KEDUPLAC", "NAPR_KEDUPLAC");
    if (!edit.ready()) return;
    make_dirs(kWorkDir);   // the temporary index lives there
    TempIndex index("KEDUPLAC", work_file("keduplac.ntx"), "PRZEDS+ZAKLAD+KOD_PL");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on PRZEDS+ZAKLAD+KOD_PL (" + edit.area().error() + ")");
        return;
    }
    WorkArea& k = edit.area();
    const std::uint32_t count = k.record_count();
    Progress bar = Progress::inner_bar(st);
    Value prev[3] = {Value(""), Value(""), Value("")};   // three empty texts before the first record
    static const char* const kParts[3] = {"PRZEDS", "ZAKLAD", "KOD_PL"};
    std::uint32_t counter = 0;
    for (k.go_top(); !k.eof(); k.skip()) {
        st.inner(++counter, count);
        Value part[3];
        for (int i = 0; i < 3; ++i) part[i] = k.get(kParts[i]);
        bool deleted = false;
        if (part[0] == prev[0] && part[1] == prev[1] && part[2] == prev[2]) {
            if (!k.delete_record()) {
                edit.fail(k.status());
                return;
            }
            deleted = true;
        } else {
            for (int i = 0; i < 3; ++i) prev[i] = part[i];
        }
        if (!deleted && k.get("RODZ_KOD").text() == " " && !k.put("RODZ_KOD", Value("0"))) {
            edit.fail(k.status());
            return;
        }
    }
    edit.commit();
}

void MOD_FUNCTION(MigrationState& st) {
    struct Entry {
        const char* code;
        const char* name;
        const char* message;
    };
    static const char* const kSumName = " \xE4 0.0-0.0";
    static const char* const kSumMessage = "Suma wartos`ci z archiwum za okres:  0.0-0.0";
    static const Entry kEntries[] = {
        {" R", kSumName, kSumMessage},
        {" S", kSumName, kSumMessage},
        {" T", kSumName, kSumMessage},
        {" U", " biex`a`cy rok + XII", "Suma wartos`ci z archiwum od grudnia ubiegl`ego roku"},
    };
    const auto where = table_file(st, "FUNCTION.DBF");
    if (!where) return;
    const std::string& file = *where;
    Progress window = Progress::window(st, "Trwa uaktuanianie bazy FUNCTION.DBF");
    StagedTable edit(st, file, StagedTable::installed(), "FUN_OLD", "MOD_FUNCTION");
    if (!edit.ready()) return;
    make_dirs(kWorkDir);   // the temporary index lives there
    TempIndex index("FUN_OLD", work_file("function.ntx"), "FUN_CODE");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on FUN_CODE (" + edit.area().error() + ")");
        return;
    }
    WorkArea& f = edit.area();
    for (const Entry& e : kEntries) {
        if (seek_exact(f, "FUN_CODE", Value(e.code))) continue;
        const bool stored = f.append_blank() && put_if_changed(f, "FUN_CODE", Value(e.code)) &&
                            put_if_changed(f, "FUN_NAME", Value(e.name)) &&
                            put_if_changed(f, "FUN_MESS", Value(e.message)) && put_if_changed(f, "FUN_DICT", Value(""));
        if (!stored) {
            edit.fail(f.status());   // the stage is dropped: the table stays as it was
            return;
        }
    }
    edit.commit();
}

}  // namespace qaro
