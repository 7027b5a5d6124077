#include "modyfik/archive_tables.h"

#include <algorithm>
#include <string_view>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "modyfik/structure_change.h"

namespace qaro {

namespace {

constexpr const char* kArchive = "ARCHIW.DBF";
constexpr const char* kWorkWindow = "modyfikacja bazy ARCHIW !";

struct RetentionRow {
    const char* text;
    int width;
};
constexpr RetentionRow kRetention[] = {{"3 lata", 144}, {"5 lat", 240}, {"10 lat", 480}};

// A message of a step about the archive; its first line is the step's own text, the second what
// went wrong with which file. An archive that stays in use stops the migration.
void archive_problem(MigrationState& st, const char* text, const std::string& file, const Status& why) {
    st.report(why.kind == StatusKind::InUse ? Severity::Stop : Severity::Warning, file, {text, why.text()});
}

// The archive's structure as it is on disk (an archive held by another program is asked about
// first); false with the reason when it does not open.
bool read_structure(MigrationState& st, const std::string& file, Structure& s, Status& why) {
    for (;;) {
        if (work_areas().open(file, "ARCHIW", false)) {
            s = work_areas().find("ARCHIW")->structure();
            close_table("ARCHIW");
            return true;
        }
        why = work_areas().status();
        if (why.kind != StatusKind::InUse || !st.retry_in_use(file)) return false;
    }
}

// 0-based position of the character field named exactly `name`, -1 when there is none.
int character_field(const Structure& s, std::string_view name) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].name == name && s[i].type == 'C') return static_cast<int>(i);
    return -1;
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
    std::vector<std::string> zero_filled;   // added or widened fields whose new bytes are zero bytes
    bool class_code = false;                // NR_KL was added or widened
    bool any() const { return widened || !zero_filled.empty() || class_code; }
};

// The retention question. The chosen width of WARTOSCI, or 0 when the archive stays as it is
// (the question was not needed or not answered with a period, or the archive cannot be used,
// which was then said).
int ask_retention(MigrationState& st, const std::string& file) {
    Structure s;
    Status why;
    if (!read_structure(st, file, s, why)) {
        archive_problem(st, "Wysta`pil` problem podczas otwierania bazy ARCHIW !", file, why);
        return 0;
    }
    // The period is the width of WARTOSCI: without that character field there is nothing to
    // lengthen, and the question would state a period the archive does not have.
    const int values = character_field(s, "WARTOSCI");
    if (values < 0) {
        archive_problem(st, "Podczas modyfikacji bazy danych archiwalnych wysta`pil` bl`a`d !", file,
                        Status::failure(StatusKind::Damaged, file, "no character field WARTOSCI"));
        return 0;
    }
    const int width = s[static_cast<std::size_t>(values)].width;
    const std::vector<RetentionOption> options = retention_options(width);
    if (options.empty()) return 0;

    Choice question;
    question.title = "Czas przechowywania danych:";
    for (const auto& o : options) question.options.push_back(o.text);
    question.lines = {"System VORANTA obecnie przechowuje dane pl`acowe ",
                      "w archiwum przez okres " + number_text(width / 4.0) + " miesie`cy.",
                      "Czas ten mox`na wydl`ux`yc` do max. 10 lat.",
                      "Wybierz jeden z zaproponowanych okreso`w przechowywania", "danych archiwalnych"};
    const int choice = st.choose(question).value_or(0);
    if (choice < 1 || choice > static_cast<int>(options.size())) return 0;
    return options[static_cast<std::size_t>(choice - 1)].width;
}

// MOD_ARCHIW's change: WARTOSCI widened to `wanted`.
void widen_values(ArchiveChanges& c, int wanted) {
    if (wanted <= 0 || character_field(c.structure, "WARTOSCI") < 0) return;
    const StructureChange change = change_by(c.structure, {FieldChange::widen({"WARTOSCI", 'C', wanted, 0})});
    if (change.empty()) return;
    c.structure = change.target;
    c.widened = true;
}

// UZUP_ARCHIW's change: NR_LIST (half as wide as WARTOSCI is by now, after it) and NR_BIEZ (after
// MIES_BIEZ) when missing; a character NR_LIST narrower than half of WARTOSCI (a later update
// lengthened the retention) is widened to it, so that every month's list number has its place.
// An archive without WARTOSCI cannot give NR_LIST a width and does not get it.
void add_list_fields(ArchiveChanges& c) {
    std::vector<FieldChange> rules;
    const int values = character_field(c.structure, "WARTOSCI");
    const int list_width = values < 0 ? 0 : c.structure[static_cast<std::size_t>(values)].width / 2;
    if (list_width > 0) {
        rules.push_back(FieldChange::add({"NR_LIST", 'C', list_width, 0}, "WARTOSCI"));
        const FieldDef* list = find_field(c.structure, "NR_LIST");
        if (list && list->type == 'C') rules.push_back(FieldChange::widen({"NR_LIST", 'C', list_width, 0}));
    }
    rules.push_back(FieldChange::add({"NR_BIEZ", 'C', 2, 0}, "MIES_BIEZ"));
    const StructureChange change = change_by(c.structure, rules);
    c.structure = change.target;
    for (const auto& added : change.changes) c.zero_filled.push_back(added.field.name);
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
    const StructureChange change = field_list_change(class_code_rebuild(file), c.structure);
    if (change.empty()) return;
    c.structure = change.target;
    c.class_code = true;
}

// Carries the archive into the changed structure: widened values and added list fields padded with
// zero bytes, the class code from each record's component.
void rebuild_archive(MigrationState& st, const std::string& file, const ArchiveChanges& c, const std::string& step,
                     const char* window_text) {
    Rebuild r;
    r.table = file;
    r.structure = c.structure;
    r.old_alias = "ARCHIW";
    r.new_alias = "NEWARCHIW";
    r.step = step;
    if (c.widened) r.fill.padded.emplace_back("WARTOSCI", '\0');
    for (const auto& name : c.zero_filled) r.fill.padded.emplace_back(name, '\0');
    // The class code's position in the final structure, found once.
    const int class_code = c.class_code ? field_position(c.structure, "NR_KL") - 1 : -1;
    if (class_code >= 0)
        r.fill.after_carry = [class_code](WorkArea&, WorkArea& to) {
            const std::string code = DAJ_KODKL();
            to.table()->put_raw(class_code, code.data());
        };
    Progress window = Progress::window(st, window_text);
    rebuild_table(st, r);
}

// The archive's current structure, or false (silently) when it is missing or does not open.
bool archive_structure(MigrationState& st, const std::string& file, ArchiveChanges& c) {
    Status why;
    return installed_table(st, file) && read_structure(st, file, c.structure, why);
}

}  // namespace

void MOD_ARCHIW(MigrationState& st) {
    const auto file = table_file(st, kArchive);
    if (!file || !installed_table(st, *file)) return;
    const int wanted = ask_retention(st, *file);
    ArchiveChanges c;
    if (wanted == 0 || st.stopped() || !archive_structure(st, *file, c)) return;
    widen_values(c, wanted);
    if (c.any()) rebuild_archive(st, *file, c, "MOD_ARCHIW", kWorkWindow);
}

void UZUP_ARCHIW(MigrationState& st) {
    const auto file = table_file(st, kArchive);
    ArchiveChanges c;
    if (!file || !archive_structure(st, *file, c)) return;
    add_list_fields(c);
    if (c.any()) rebuild_archive(st, *file, c, "UZUP_ARCHIW", kWorkWindow);
}

void MOD_STRARCHIW(MigrationState& st) {
    if (const auto file = table_file(st, kArchive)) field_list_rebuild(st, class_code_rebuild(*file));
}

void archive_phase(MigrationState& st) {
    const auto where = table_file(st, kArchive);
    if (!where || !installed_table(st, *where)) return;
    const std::string& file = *where;
    const int wanted = ask_retention(st, file);
    if (st.stopped()) return;
    ArchiveChanges c;
    // An archive that does not open was named by the question's step already: once is enough.
    if (!archive_structure(st, file, c)) return;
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
    rebuild_archive(st, file, c, steps, kWorkWindow);
}

void MOD_ARCH_ALG(MigrationState& st) {
    const auto where = table_file(st, "ARCH_ALG.DBF");
    const std::string shipped = std::string(kWorkDir) + "ARCH_ALG.DBF";
    if (!where || !installed_table(st, *where) || !present(shipped)) return;
    const std::string& installed = *where;
    StagedTable arch_alg(st, installed, StagedTable::installed(), "ARCH_ALG", "MOD_ARCH_ALG");
    if (!arch_alg.ready()) return;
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
        if (!seek_exact(a, "NAZWA", nazwa) && !(a.append_blank() && put_if_changed(a, "NAZWA", nazwa))) {
            arch_alg.fail(a.status());   // the stage is dropped: the table stays as it was
            return;
        }
        if (!put_if_changed(a, "OPIS", mod_alg.get("OPIS"))) {
            arch_alg.fail(a.status());
            return;
        }
    }
    arch_alg.commit();
}

}  // namespace qaro
