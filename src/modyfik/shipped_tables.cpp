#include "modyfik/shipped_tables.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "modyfik/key_lookup.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/scoped_window.h"
#include "modyfik/table_edit.h"
#include "modyfik/table_replace.h"
#include "platform/file_system.h"
#include "platform/screen/kit.h"
#include "platform/table/field_codec.h"
#include "platform/table/table_functions.h"
#include "platform/variable_set.h"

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

// Element 2 of the installation description, read as the driver reads it: anything but a
// logical false counts as true (the installer always sets it true).
bool opis_2() {
    Value opis = variables().get("__OPIS__");
    if (opis.is_array() && opis.array().size() >= 2 && opis.array()[1].is_logical()) return opis.array()[1].logical();
    return true;
}

bool always_copied(const MigrationState& st, CopyRule rule) {
    switch (rule) {
    case CopyRule::Always: return true;
    case CopyRule::WhenEmpty: return false;
    case CopyRule::WhenEmptyOrOpis: return opis_2();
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
    const bool empty = CMXKEYCOUNT() == 0;
    close_table("PLIK");
    work_areas().select(here);
    return empty;
}

// Stores the named fields of the current record of `from` into the current record of `to`,
// converted as record copying by name converts them; fields either table lacks are passed over,
// and a value that does not suit its field leaves the field as it was. Write failures show when
// the table is committed.
void carry_fields(WorkArea& from, WorkArea& to, const std::vector<std::string>& fields) {
    const Structure s = to.structure();
    for (const auto& name : fields) {
        const int pos = to.field_pos(name);
        if (pos == 0 || !from.has_field(name)) continue;
        Value v = convert_for_field(s[static_cast<std::size_t>(pos - 1)], from.get(name));
        if (!v.is_nil()) to.put(pos, v);
    }
}

// The new version's table copied under a temporary name in MODYFIK\, to take the user's values
// without touching the shipped file itself; the copy is removed when the scope ends.
class ShippedCopy {
public:
    ShippedCopy(MigrationState& st, const std::string& shipped) {
        path_ = fs().temp_name_beside(shipped);
        memo_ = with_extension(path_, ".DBT");
        const std::string shipped_memo = with_extension(shipped, ".DBT");
        if (!fs().copy_file(shipped, path_, true) ||
            (present(shipped_memo) && !fs().copy_file(shipped_memo, memo_, true))) {
            report_write_problem(st, shipped,
                                 shipped + ": cannot be copied (DOS error " + std::to_string(fs().last_error()) + ")");
            return;
        }
        ok_ = true;
    }
    ~ShippedCopy() {
        if (fs().exists(path_)) fs().remove_file(path_);
        if (fs().exists(memo_)) fs().remove_file(memo_);
    }
    ShippedCopy(const ShippedCopy&) = delete;
    ShippedCopy& operator=(const ShippedCopy&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string memo_;
    bool ok_ = false;
};

// Opens the copy of a shipped table; a copy that does not open is reported under the shipped
// table's name.
bool open_copy(MigrationState& st, const ShippedCopy& copy, const std::string& shipped, const char* alias) {
    if (work_areas().open(copy.path(), alias, false)) return true;
    report_table_problem(st, shipped, work_areas().error());
    return false;
}

// Adds to the installed table the shipped records whose key it lacks. The index is kept up to
// date while records are added, so a key repeated in the shipped table is added once.
void keyed_merge(MigrationState& st, const std::string& installed, const std::string& shipped, const char* key) {
    TableEdit glowna(st, installed, "GLOWNA", kPhaseStep);
    if (!glowna.opened()) return;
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
    ScopedKitWindow bar(INITPROGRES());
    for (tymcz.go_top(); !tymcz.eof(); tymcz.skip()) {
        GOPROGRES(tymcz.recno(), tymcz.record_count());
        if (seek_exact(g, key, tymcz.get(key))) continue;
        work_areas().select("TYMCZ");
        const Value pairs = READ_REKORD();
        if (!g.append_blank()) {
            report_write_problem(st, installed, g.error());
            return;   // the working copy is dropped: the installed table stays as it was
        }
        work_areas().select("GLOWNA");
        WRITE_REKORD(pairs);
    }
    glowna.commit();
}

struct ContentRefresh {
    const char* table;
    const char* key;
    std::vector<std::string> carried;   // the user's fields, carried from the installed table
    bool daneplac;                      // a shipped NR_KL "&" keeps the shipped KOL
    const char* step;
};

// The shipped table replaces the installed one after the user's values of the listed fields were
// carried into a copy of it. A shipped record keeps its own values where the user has no record
// of its key; a record of the user's whose key is not shipped is dropped. An installed table that
// is missing simply gets the shipped one.
void refresh_content(MigrationState& st, const ContentRefresh& r) {
    const std::string shipped = work_file(r.table);
    const auto where = table_file(st, r.table);
    if (!present(shipped) || !where) return;
    const std::string& installed = *where;
    const bool have_old = present(installed);

    ShippedCopy copy(st, shipped);
    if (!copy.ok()) return;
    {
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
        if (!open_copy(st, copy, shipped, "NOWA")) return;
        ScopedTable nowa_closes("NOWA");
        WorkArea& nowa = *work_areas().find("NOWA");
        WorkArea* stara = work_areas().find("STARA");

        std::vector<std::string> without_kol;
        for (const auto& f : r.carried)
            if (f != "KOL") without_kol.push_back(f);

        for (nowa.go_top(); !nowa.eof(); nowa.skip()) {
            if (!stara || !seek_exact(*stara, r.key, nowa.get(r.key))) continue;
            const bool keep_kol = r.daneplac && rtrim(nowa.get("NR_KL").text()) == "&";
            carry_fields(*stara, nowa, keep_kol ? without_kol : r.carried);
        }
        if (!nowa.commit() || !nowa.close()) {
            report_write_problem(st, installed, copy.path() + ": cannot be written");
            return;
        }
    }
    install_table_copy(st, copy.path(), installed, r.step);
}

}  // namespace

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
    // table without a directory is neither copied nor merged anywhere.
    if (present(shipped) && where) {
        const std::string& installed = *where;
        bool copy = always_copied(st, t.rule) || !present(installed);
        bool usable = true;
        if (!copy) {
            auto empty = table_empty(st, installed);
            usable = empty.has_value();
            copy = usable && *empty;
        }
        if (copy)
            install_table_copy(st, shipped, installed, kPhaseStep);
        else if (usable && t.merge_key)
            keyed_merge(st, installed, shipped, t.merge_key);
    }
    remove_work_file("glowny.ntx");
}

void refresh_daneplac(MigrationState& st) {
    refresh_content(st, {"DANEPLAC.DBF", "KOD",
                         {"SKROT", "NAZW1", "NAZW2", "NAZW3", "CZY_PASEK", "KOLUMNA", "KOL", "NR_KL", "ARCH5"},
                         true, "DANEPLAC refresh"});
}

void refresh_slow_zes(MigrationState& st) {
    refresh_content(st, {"SLOW_ZES.DBF", "NUMER", {"NAZWA"}, false, "SLOW_ZES refresh"});
}

void POPR_KDANE(MigrationState& st, bool czy_alg) {
    const auto where = table_file(st, "KEDUDANE.DBF");
    const std::string shipped = work_file("KEDUDANE.DBF");
    if (czy_alg || !where || !present(*where)) return;
    const std::string& installed = *where;
    ScopedKitWindow window(KOM4(Value("Trwa sprawdzanie poprawnos`ci bazy KEDUDANE.DBF")));
    if (!open_table(st, installed, "oldkedu")) return;
    {
        ScopedTable oldkedu_closes("oldkedu");
        if (!present(shipped)) return;
        ShippedCopy copy(st, shipped);
        if (!copy.ok()) return;
        {
            if (!open_copy(st, copy, shipped, "newkedu")) return;
            ScopedTable newkedu_closes("newkedu");
            WorkArea& newkedu = *work_areas().find("newkedu");
            WorkArea& oldkedu = *work_areas().find("oldkedu");
            {
                TempIndex index("newkedu", work_file("newkedu.ntx"), "ID_POLA");
                if (!index.ok()) {
                    report_table_problem(st, shipped, shipped + ": no index on ID_POLA");
                    return;
                }
                ScopedKitWindow bar(INITPROGRES());
                static const std::vector<std::string> kMappings = {"SLOWNIK", "KOD_DANEJ", "KOD_SL", "N_BAZY", "N_POLA"};
                for (oldkedu.go_top(); !oldkedu.eof(); oldkedu.skip()) {
                    GOPROGRES(oldkedu.recno(), oldkedu.record_count());
                    if (!seek_exact(newkedu, "ID_POLA", oldkedu.get("ID_POLA"))) continue;
                    carry_fields(oldkedu, newkedu, kMappings);
                }
            }
            if (!newkedu.commit() || !newkedu.close()) {
                report_write_problem(st, installed, copy.path() + ": cannot be written");
                return;
            }
        }
        close_table("oldkedu");
        install_table_copy(st, copy.path(), installed, "POPR_KDANE");
    }
}

void NAPR_KEDUPLAC(MigrationState& st) {
    const auto where = table_file(st, "KEDUPLAC.DBF");
    if (!where) return;
    const std::string& file = *where;
    ScopedKitWindow window(KOM4(Value("Trwa uaktuanianie bazy KEDUPLAC.DBF")));
    TableEdit edit(st, file, "KEDUPLAC", "NAPR_KEDUPLAC");
    if (!edit.opened()) return;
    make_dirs(kWorkDir);   // the temporary index lives there
    TempIndex index("KEDUPLAC", work_file("keduplac.ntx"), "PRZEDS+ZAKLAD+KOD_PL");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on PRZEDS+ZAKLAD+KOD_PL (" + edit.area().error() + ")");
        return;
    }
    WorkArea& k = edit.area();
    const std::uint32_t count = k.record_count();
    ScopedKitWindow bar(INITPROGRES());
    Value prev[3] = {Value(""), Value(""), Value("")};   // three empty texts before the first record
    static const char* const kParts[3] = {"PRZEDS", "ZAKLAD", "KOD_PL"};
    std::uint32_t counter = 0;
    for (k.go_top(); !k.eof(); k.skip()) {
        GOPROGRES(++counter, count);
        Value part[3];
        for (int i = 0; i < 3; ++i) part[i] = k.get(kParts[i]);
        bool deleted = false;
        if (part[0] == prev[0] && part[1] == prev[1] && part[2] == prev[2]) {
            if (!k.delete_record()) {
                report_write_problem(st, file, k.error());
                return;
            }
            deleted = true;
        } else {
            for (int i = 0; i < 3; ++i) prev[i] = part[i];
        }
        if (!deleted && k.get("RODZ_KOD").text() == " " && !k.put("RODZ_KOD", Value("0"))) {
            report_write_problem(st, file, k.error());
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
    ScopedKitWindow window(KOM4(Value("Trwa uaktuanianie bazy FUNCTION.DBF")));
    TableEdit edit(st, file, "FUN_OLD", "MOD_FUNCTION");
    if (!edit.opened()) return;
    make_dirs(kWorkDir);   // the temporary index lives there
    TempIndex index("FUN_OLD", work_file("function.ntx"), "FUN_CODE");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on FUN_CODE (" + edit.area().error() + ")");
        return;
    }
    WorkArea& f = edit.area();
    for (const Entry& e : kEntries) {
        if (seek_exact(f, "FUN_CODE", Value(e.code))) continue;
        if (!f.append_blank()) {
            report_write_problem(st, file, f.error());
            return;   // the working copy is dropped: the table stays as it was
        }
        f.put("FUN_CODE", Value(e.code));
        if (f.has_field("FUN_NAME")) f.put("FUN_NAME", Value(e.name));
        if (f.has_field("FUN_MESS")) f.put("FUN_MESS", Value(e.message));
        if (f.has_field("FUN_DICT")) f.put("FUN_DICT", Value(""));
    }
    edit.commit();
}

}  // namespace qaro
