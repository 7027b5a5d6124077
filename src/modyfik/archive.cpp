#include "modyfik/archive.h"

#include <algorithm>
#include <string_view>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/key_lookup.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_update.h"
#include "modyfik/scoped_window.h"
#include "modyfik/table_edit.h"
#include "modyfik/table_rebuild.h"
#include "platform/screen/kit.h"

namespace qaro {

namespace {

constexpr const char* kArchive = "ARCHIW.DBF";
constexpr const char* kWorkWindow = "modyfikacja bazy ARCHIW !";

struct RetentionRow {
    const char* text;
    int width;
};
constexpr RetentionRow kRetention[] = {{"3 lata", 144}, {"5 lat", 240}, {"10 lat", 480}};

// A message of a step about the archive, waiting for a key; its first line is the step's own
// text, the second what went wrong with which file.
void archive_problem(MigrationState& st, const char* text, const std::string& detail) {
    st.problems.push_back(text);
    KOM3(Value(Array{Value(text), Value(detail)}));
}

// The archive's structure as it is on disk; false when it does not open (the archive is then
// closed again and nothing is shown).
bool read_structure(const std::string& file, Structure& s, std::string& why) {
    if (!work_areas().open(file, "ARCHIW", false)) {
        why = work_areas().error();
        return false;
    }
    s = work_areas().find("ARCHIW")->structure();
    close_table("ARCHIW");
    return true;
}

// 0-based position of the character field named exactly `name`, -1 when there is none.
int character_field(const Structure& s, std::string_view name) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].name == name && s[i].type == 'C') return static_cast<int>(i);
    return -1;
}

// An added or widened field's bytes: what the old record held in `from_field` (none when -1),
// then zero bytes up to the new field's width. Stored as bytes, so the zeros stay zeros.
void store_zero_filled(WorkArea& from, int from_field, WorkArea& to, int to_field) {
    const int width = to.structure()[static_cast<std::size_t>(to_field)].width;
    std::string bytes(static_cast<std::size_t>(width), '\0');
    if (from_field >= 0) {
        const int old_width = from.structure()[static_cast<std::size_t>(from_field)].width;
        bytes.replace(0, static_cast<std::size_t>(std::min(old_width, width)), from.table()->field_bytes(from_field),
                      static_cast<std::size_t>(std::min(old_width, width)));
    }
    to.table()->put_raw(to_field, bytes.data());
}

}  // namespace

std::vector<RetentionOption> retention_options(int width) {
    std::vector<RetentionOption> out;
    for (const auto& r : kRetention)
        if (width < r.width) out.push_back({r.text, r.width});
    if (!out.empty()) out.push_back({"Bez zmian", 0});
    return out;
}

int KLASA_SP(const Value& code) {
    const std::string& t = code.text();
    if (t.empty()) return 0;
    return static_cast<int>(static_cast<unsigned char>(t[0])) - 32;
}

std::string DAJ_KODKL() {
    WorkArea* a = work_areas().find("ARCHIW");
    const int klasa = KLASA_SP(a ? a->get("SK_PLAC") : Value());
    return std::string(1, static_cast<char>(klasa + 32));
}

namespace {

// The changes the three archive steps make, worked out on the archive's structure: they are carried
// out by one rebuild, so that an archive that all three change is rewritten once, not three times.
struct ArchiveChanges {
    Structure structure;                    // the archive's structure after the changes
    bool widened = false;                   // WARTOSCI was widened
    std::vector<std::string> zero_filled;   // added fields that start as zero bytes
    bool class_code = false;                // NR_KL was added or widened
    bool any() const { return widened || !zero_filled.empty() || class_code; }
};

// The retention question. The chosen width of WARTOSCI, or 0 when the archive stays as it is
// (the question was not needed or not answered with a period, or the archive cannot be used,
// which was then said).
int ask_retention(MigrationState& st, const std::string& file) {
    Structure s;
    std::string why;
    if (!read_structure(file, s, why)) {
        archive_problem(st, "Wysta`pil` problem podczas otwierania bazy ARCHIW !", file + ": " + why);
        return 0;
    }
    // The period is the width of WARTOSCI: without that character field there is nothing to
    // lengthen, and the question would state a period the archive does not have.
    const int values = character_field(s, "WARTOSCI");
    if (values < 0) {
        archive_problem(st, "Podczas modyfikacji bazy danych archiwalnych wysta`pil` bl`a`d !",
                        file + ": no character field WARTOSCI");
        return 0;
    }
    const int width = s[static_cast<std::size_t>(values)].width;
    const std::vector<RetentionOption> options = retention_options(width);
    if (options.empty()) return 0;

    Array texts;
    for (const auto& o : options) texts.push_back(Value(o.text));
    const Array lines{Value("System VORANTA obecnie przechowuje dane pl`acowe "),
                      Value("w archiwum przez okres " + number_text(width / 4.0) + " miesie`cy."),
                      Value("Czas ten mox`na wydl`ux`yc` do max. 10 lat."),
                      Value("Wybierz jeden z zaproponowanych okreso`w przechowywania"), Value("danych archiwalnych")};
    const char* title = "Czas przechowywania danych:";
    st.questions.push_back(title);
    const int choice = ALERT(Value(title), Value(texts), 1, Value(false), Value(lines));
    const bool chosen = choice >= 1 && choice <= static_cast<int>(options.size());
    st.answers.push_back(chosen ? options[static_cast<std::size_t>(choice - 1)].text : std::string("Esc"));
    if (!chosen) return 0;
    return options[static_cast<std::size_t>(choice - 1)].width;
}

// MOD_ARCHIW's change: WARTOSCI widened to `wanted`.
void widen_values(ArchiveChanges& c, int wanted) {
    const int values = character_field(c.structure, "WARTOSCI");
    if (wanted <= 0 || values < 0 || c.structure[static_cast<std::size_t>(values)].width >= wanted) return;
    c.structure[static_cast<std::size_t>(values)].width = wanted;
    c.widened = true;
}

// UZUP_ARCHIW's change: NR_LIST (half as wide as WARTOSCI is by now) and NR_BIEZ when missing.
void add_list_fields(ArchiveChanges& c) {
    struct Added {
        FieldDef field;
        const char* after;
    };
    Structure& s = c.structure;
    std::vector<Added> rows;
    // An archive without WARTOSCI cannot give NR_LIST a width and does not get it.
    const int values = character_field(s, "WARTOSCI");
    const int list_width = values < 0 ? 0 : s[static_cast<std::size_t>(values)].width / 2;
    if (list_width > 0) rows.push_back({{"NR_LIST", 'C', list_width, 0}, "WARTOSCI"});
    rows.push_back({{"NR_BIEZ", 'C', 2, 0}, "MIES_BIEZ"});
    std::vector<std::string> added;
    for (const auto& r : rows) {
        if (field_position(s, r.field.name) > 0) continue;
        auto at = s.end();
        for (auto it = s.begin(); it != s.end(); ++it)
            if (upper(it->name) == upper(r.after)) {
                at = it + 1;
                break;
            }
        s.insert(at, r.field);
        added.push_back(r.field.name);
    }
    c.zero_filled.insert(c.zero_filled.end(), added.begin(), added.end());
}

// MOD_STRARCHIW's change: the field-list change of NR_KL after NR_PRAC.
FieldListRebuild class_code_rebuild(const std::string& file) {
    FieldListRebuild r;
    r.file = file;
    r.alias = "ARCHIW";
    r.rows = {{{"NR_KL", 'C', 1, 0}, "NR_PRAC", [](WorkArea&) { return Value(DAJ_KODKL()); }}};
    r.temp_alias = "ARC_NEW";
    r.window_text = "modyfikacja bazy archiw";
    r.step = "MOD_STRARCHIW";
    return r;
}

void add_class_code(ArchiveChanges& c, const std::string& file) {
    std::vector<std::size_t> changes;
    c.structure = field_list_structure(class_code_rebuild(file), c.structure, changes);
    if (!changes.empty()) c.class_code = true;
}

// Carries the archive into the changed structure: widened values and added list fields padded with
// zero bytes, the class code from each record's component.
void rebuild_archive(MigrationState& st, const std::string& file, const ArchiveChanges& c, const char* step,
                     const char* window_text) {
    RebuildPlan plan;
    plan.table = file;
    plan.structure = c.structure;
    plan.old_alias = "ARCHIW";
    plan.new_alias = "NEWARCHIW";
    plan.step = step;
    // Positions in the final structure, found once: a later change may have moved a field.
    const int values = c.widened ? field_position(c.structure, "WARTOSCI") - 1 : -1;
    std::vector<int> zero_filled;
    for (const auto& name : c.zero_filled) zero_filled.push_back(field_position(c.structure, name) - 1);
    const int class_code = c.class_code ? field_position(c.structure, "NR_KL") - 1 : -1;
    plan.after_carry = [&, values, zero_filled, class_code](WorkArea& from, WorkArea& to) {
        if (values >= 0) store_zero_filled(from, field_position(from.structure(), "WARTOSCI") - 1, to, values);
        for (int p : zero_filled) store_zero_filled(from, -1, to, p);
        if (class_code >= 0) {
            const std::string code = DAJ_KODKL();
            to.table()->put_raw(class_code, code.data());
        }
    };
    ScopedKitWindow window(KOM4(Value(window_text)));
    rebuild_table(st, plan);
}

// The archive's current structure, or false (silently) when it is missing or does not open.
bool archive_structure(const std::string& file, ArchiveChanges& c) {
    std::string why;
    return present(file) && read_structure(file, c.structure, why);
}

}  // namespace

void MOD_ARCHIW(MigrationState& st) {
    const auto file = table_file(st, kArchive);
    if (!file || !present(*file)) return;
    const int wanted = ask_retention(st, *file);
    ArchiveChanges c;
    if (wanted == 0 || !archive_structure(*file, c)) return;
    widen_values(c, wanted);
    if (c.any()) rebuild_archive(st, *file, c, "MOD_ARCHIW", kWorkWindow);
}

void UZUP_ARCHIW(MigrationState& st) {
    const auto file = table_file(st, kArchive);
    ArchiveChanges c;
    if (!file || !archive_structure(*file, c)) return;
    add_list_fields(c);
    if (c.any()) rebuild_archive(st, *file, c, "UZUP_ARCHIW", kWorkWindow);
}

void MOD_STRARCHIW(MigrationState& st) {
    if (const auto file = table_file(st, kArchive)) field_list_rebuild(st, class_code_rebuild(*file));
}

void archive_phase(MigrationState& st) {
    const auto where = table_file(st, kArchive);
    if (!where || !present(*where)) return;
    const std::string& file = *where;
    const int wanted = ask_retention(st, file);
    ArchiveChanges c;
    if (!archive_structure(file, c)) {
        // The table the question could not read is named by the class code's rebuild.
        MOD_STRARCHIW(st);
        return;
    }
    widen_values(c, wanted);
    add_list_fields(c);
    add_class_code(c, file);
    if (!c.any()) return;
    // The steps whose changes the one rebuild carries out, for the record of the run.
    std::string steps;
    auto add = [&steps](bool changed, const char* step) {
        if (changed) steps += (steps.empty() ? "" : "+") + std::string(step);
    };
    add(c.widened, "MOD_ARCHIW");
    add(!c.zero_filled.empty(), "UZUP_ARCHIW");
    add(c.class_code, "MOD_STRARCHIW");
    rebuild_archive(st, file, c, steps.c_str(), kWorkWindow);
}

void MOD_ARCH_ALG(MigrationState& st) {
    const auto where = table_file(st, "ARCH_ALG.DBF");
    const std::string shipped = std::string(kWorkDir) + "ARCH_ALG.DBF";
    if (!where || !present(*where) || !present(shipped)) return;
    const std::string& installed = *where;
    TableEdit arch_alg(st, installed, "ARCH_ALG", "MOD_ARCH_ALG");
    if (!arch_alg.opened()) return;
    if (!open_table(st, shipped, "MOD_ALG")) return;
    ScopedTable mod_alg_closes("MOD_ALG");
    WorkArea& mod_alg = *work_areas().find("MOD_ALG");
    WorkArea& a = arch_alg.area();
    if (!mod_alg.has_field("NAZWA")) {
        report_table_problem(st, shipped, shipped + ": no field NAZWA");
        return;
    }
    if (!a.has_field("NAZWA")) {
        report_table_problem(st, installed, installed + ": no field NAZWA");
        return;
    }
    // Kept up to date while algorithms are added, so a name shipped twice arrives once.
    TempIndex index("ARCH_ALG", std::string(kWorkDir) + "arch_alg.ntx", "NAZWA");
    if (!index.ok()) {
        report_table_problem(st, installed, installed + ": no index on NAZWA (" + a.error() + ")");
        return;
    }
    for (mod_alg.go_top(); !mod_alg.eof(); mod_alg.skip()) {
        const Value nazwa = mod_alg.get("NAZWA");
        if (nazwa.is_empty()) continue;
        if (!seek_exact(a, "NAZWA", nazwa)) {
            if (!a.append_blank() || !put_changed(a, "NAZWA", nazwa)) {
                report_write_problem(st, installed, a.error());
                return;   // the working copy is dropped: the table stays as it was
            }
        }
        if (!put_changed(a, "OPIS", mod_alg.get("OPIS"))) {
            report_write_problem(st, installed, a.error());
            return;
        }
    }
    arch_alg.commit();
}

}  // namespace qaro
