#include "modyfik/restructure.h"

#include "modyfik/employee_tables.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/staged_table.h"
#include "modyfik/structure_change.h"
#include "library/cipher.h"
#include "table/work_area.h"

namespace qaro {

const std::array<const char*, 38> kStructureFiles = {
    "PRZEDS.STM",  "ZAKLAD.STM",   "PODATNIK.STM", "KEDUZAKL.STM", "OPIS.STM",    "PODATN_S.STM", "KASA.STM",
    "KONTRAHE.STM", "SKARBOWY.STM", "NIEOBEC.STM",  "ARK_KONF.STM", "CZAS_P.STM",  "CZAS_PA.STM",  "KODY_NO.STM",
    "TRANS_KD.STM", "KONTR_KD.STM", "KEDUPLAC.STM", "DANEPLAC.STM", "DOKUMENT.STM", "WZ_GODZ.STM", "WZORCE.STM",
    "HO.STM",      "SLOWNIK.STM",  "KOLOR.STM",    "KSIEGA.STM",   "KDR_10.STM",  "KDR_14.STM",   "MAIN_2.STM",
    "MAIN.STM",    "UZ65.STM",     "UZ66.STM",     "UZ67.STM",     "UZ_NAG.STM",  "UZ68.STM",     "UZ69.STM",
    "UZ70.STM",    "ZAKLAD_S.STM", "KEDUMAIN.STM"};

namespace {

bool has_char_field(const Structure& s, std::string_view name) {
    const int p = field_position(s, name);
    return p > 0 && s[static_cast<std::size_t>(p - 1)].type == 'C';
}

// The structure of a table file, opened exclusively under `alias` and closed again. False when it
// is missing (silently) or does not open (after the message naming it).
bool read_structure(MigrationState& st, std::string_view file, std::string_view alias, Structure& out) {
    if (!open_table(st, file, alias)) return false;
    out = work_areas().find(alias)->structure();
    close_table(alias);
    return true;
}

// Same fields by name with the same type, width and decimals; the order does not matter.
bool same_fields(const Structure& a, const Structure& b) { return change_to(a, b).empty(); }

// ---- conversions of changed fields ----

// MAIN_2 kept an account number in four parts; the new structure keeps it joined in the first.
struct AccountJoin {
    const char* tested;   // an old character field that only the split form has
    const char* target;
    std::array<const char*, 4> parts;
};
constexpr AccountJoin kAccountJoins[] = {
    {"KONTO3", "KONTO2", {"KONTO2", "KONTO3", "KONTO4", "KONTO5"}},
    {"KONTO3_2", "KONTO2_2", {"KONTO2_2", "KONTO3_2", "KONTO4_2", "KONTO5_2"}},
    {"KONTO3_3", "KONTO2_3", {"KONTO2_3", "KONTO3_3", "KONTO4_3", "KONTO5_3"}},
};

// A pattern number right-aligned in three characters. The old field was narrower and its texts
// may stand on the left ("1 "): they are right-aligned all the same ("  1"), so that one pattern
// has one number in every table.
Value pattern_number(const Value& old) {
    const std::string n = rtrim(old.text());
    return Value(n.size() >= 3 ? n : std::string(3 - n.size(), ' ') + n);
}

// Rules for fields that the new structure adds: the value stored when the old table lacked the
// field. Evaluated per record with the old record current in `from` and the new table selected.
struct NewFieldDefault {
    const char* table;
    const char* field;
    Value (*value)(MigrationState& st, WorkArea& from);
};
const NewFieldDefault kNewFieldDefaults[] = {
    {"TRANS_KD.DBF", "CZY_NIESUM", [](MigrationState&, WorkArea&) { return Value(true); }},
    {"DANEPLAC.DBF", "NR_KL", [](MigrationState&, WorkArea& from) { return Value(from.get("KOD").text().substr(0, 1)); }},
    {"DOKUMENT.DBF", "EDYCJA", [](MigrationState&, WorkArea&) { return Value(true); }},
    {"UZ_NAG.DBF", "NR_PRAC", [](MigrationState& st, WorkArea&) { return Value(UZWYPNRPRAC(st)); }},
};

// Conversions and defaults of one table's carried record (`table` is the file name, "MAIN_2.DBF").
void convert_record(MigrationState& st, const std::string& table, const Structure& old_s, const Structure& new_s,
                    WorkArea& from, WorkArea& to) {
    if (table == "MAIN_2.DBF") {
        for (const AccountJoin& j : kAccountJoins) {
            if (!has_char_field(old_s, j.tested) || !to.has_field(j.target)) continue;
            to.put(j.target, Value(TWORZ_KONTO(from.get(j.parts[0]).text(), from.get(j.parts[1]).text(),
                                               from.get(j.parts[2]).text(), from.get(j.parts[3]).text())));
        }
    } else if (table == "WZ_GODZ.DBF" || table == "WZORCE.DBF") {
        if (field_position(old_s, "NR_WZ") > 0 && to.has_field("NR_WZ")) to.put("NR_WZ", pattern_number(from.get("NR_WZ")));
    } else if (table == "KONTRAHE.DBF") {
        if (has_char_field(old_s, "TLX") && to.has_field("TELEX")) to.put("TELEX", from.get("TLX"));
    }
    for (const NewFieldDefault& d : kNewFieldDefaults) {
        if (table != d.table || field_position(old_s, d.field) > 0 || field_position(new_s, d.field) == 0) continue;
        Value v = d.value(st, from);
        work_areas().select(to.alias());
        to.put(d.field, v);
    }
}

}  // namespace

bool CZY_STR_OK(MigrationState& st, std::string_view source, std::string_view destination) {
    if (!present(source) || !present(destination)) return true;
    Structure a;
    Structure b;
    if (!read_structure(st, source, "baza1", a) || !read_structure(st, destination, "baza2", b)) return true;
    return same_fields(a, b);
}

std::string TWORZ_KONTO(std::string_view k1, std::string_view k2, std::string_view k3, std::string_view k4) {
    std::string out;
    for (std::string_view k : {k1, k2, k3, k4}) {
        const std::string part = alltrim(k);
        if (part.empty()) continue;
        if (!out.empty()) out += '-';
        out += part;
    }
    return out;
}

void restructure_table(MigrationState& st, std::string_view structure_file) {
    const std::string stm_name = upper(alltrim(structure_file));
    if (stm_name.size() <= 4 || stm_name.substr(stm_name.size() - 4) != ".STM") return;
    const std::string name = stm_name.substr(0, stm_name.size() - 4);
    const std::string file_name = name + ".DBF";
    const auto where = table_file(st, file_name);
    const std::string stm = std::string(kWorkDir) + stm_name;
    // A structure file never creates a table, and a missing one changes nothing.
    if (!where || !present(stm) || !installed_table(st, *where)) return;
    const std::string& table = *where;
    Structure new_s;
    if (!read_structure(st, stm, "TYMCZ", new_s)) return;
    // A structure no table can have (a field named twice, a width out of range) is the structure
    // file's fault, and the table keeps its structure.
    Structure checked = new_s;
    if (const std::string why = normalise_structure(checked); !why.empty()) {
        report_table_problem(st, stm, Status::failure(StatusKind::Damaged, stm, why));
        return;
    }
    if (!open_table(st, table, "GLOWNA")) return;
    WorkArea& glowna = *work_areas().find("GLOWNA");
    const Structure old_s = glowna.structure();
    if (same_fields(old_s, new_s)) {
        close_table("GLOWNA");
        return;
    }
    Rebuild r;
    r.table = table;
    r.structure = new_s;
    r.step = stm_name;
    r.fill.after_carry = [&st, &file_name, &old_s, &new_s](WorkArea& from, WorkArea& to) {
        convert_record(st, file_name, old_s, new_s, from, to);
    };
    rebuild_open_table(st, glowna, r);
}

void widen_main2_accounts(MigrationState& st) {
    struct Wanted {
        const char* name;
        int width;
        bool appended;   // added at the end when the table lacks it
    };
    static constexpr Wanted kWanted[] = {
        {"KONTO2", 48, false}, {"KONTO2_2", 48, false}, {"KONTO2_3", 48, false}, {"POWIAT", 23, true}};

    Progress window = Progress::window(st, "modyfikacja bazy: MAIN_2", 9);
    Progress outer = Progress::outer_bar(st);
    st.outer(1, 1);
    const auto where = table_file(st, "MAIN_2.DBF");
    Structure s;
    if (!where || !read_structure(st, *where, "GLOWNA", s)) return;
    const std::string& table = *where;
    std::vector<FieldChange> rules;
    {
        Progress bar = Progress::inner_bar(st);
        for (std::size_t i = 0; i < std::size(kWanted); ++i) {
            st.inner(static_cast<double>(i + 1), static_cast<double>(std::size(kWanted)));
            const Wanted& w = kWanted[i];
            const FieldDef def{w.name, 'C', w.width, 0};
            rules.push_back(FieldChange::widen(def));
            if (w.appended) rules.push_back(FieldChange::add(def));
        }
    }
    const StructureChange change = change_by(s, rules);
    if (change.empty()) return;
    Rebuild r;
    r.table = table;
    r.structure = change.target;
    r.step = "MODYFIK";
    rebuild_table(st, r);
}

void encipher_ho(MigrationState& st) {
    const auto where = table_file(st, "HO.DBF");
    if (!where) return;
    const std::string& table = *where;
    // A look first: an enciphered table (every run after the first) is left alone without a copy.
    {
        if (!open_table(st, table, "GLOWNA")) return;
        ScopedTable closes("GLOWNA");
        WorkArea& a = *work_areas().find("GLOWNA");
        if (!has_char_field(a.structure(), "DODATEK")) return;
        a.go_top();
        if (a.eof() || !a.get("DODATEK").is_empty()) return;
    }
    StagedTable edit(st, table, StagedTable::installed(), "GLOWNA", "MODYFIK");
    if (!edit.ready()) return;
    WorkArea& a = edit.area();
    const bool paleta = has_char_field(a.structure(), "PALETA");
    for (a.go_top(); !a.eof(); a.skip()) {
        if (!a.get("DODATEK").is_empty()) continue;
        if (!a.put("DODATEK", Value(ZASZYFR(a.get("DODATEK").text()))) ||
            (paleta && !a.put("PALETA", Value(ZASZYFR(a.get("PALETA").text()))))) {
            edit.fail(a.status());   // the stage is dropped: the table stays as it was
            return;
        }
    }
    edit.commit();
}

}  // namespace qaro
