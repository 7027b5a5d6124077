#include "modyfik/payroll_input.h"

#include <optional>
#include <string>
#include <vector>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/key_lookup.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_update.h"
#include "modyfik/scoped_window.h"
#include "modyfik/table_edit.h"
#include "modyfik/table_rebuild.h"
#include "platform/lib_files.h"
#include "platform/screen/kit.h"
#include "platform/table/field_codec.h"

namespace qaro {

namespace {

std::string work_file(const char* name) { return std::string(kWorkDir) + name; }

bool is_dictionary_field(const std::string& name) { return upper(name).rfind("SL_", 0) == 0; }

// `len` bytes of `s` from byte `pos` (0-based); fewer, or none, past its end.
std::string slice(const std::string& s, std::size_t pos, std::size_t len) {
    return pos >= s.size() ? std::string() : s.substr(pos, len);
}

// The templates of one shipped table stored into the installed definitions of the same code.
// False after a message when the working copy could not be written.
bool apply_templates(MigrationState& st, WorkArea& daneplac, const char* shipped, const char* alias,
                     bool only_unnamed) {
    const std::string file = work_file(shipped);
    if (!open_table(st, file, alias)) return true;
    ScopedTable closes(alias);
    WorkArea& t = *work_areas().find(alias);
    ScopedKitWindow bar(INITPROGRES());
    for (t.go_top(); !t.eof(); t.skip()) {
        GOPROGRES(t.recno(), t.record_count());
        // A template whose ZM_NAZW is true leaves the name the user gave the component alone.
        if (only_unnamed && t.get("ZM_NAZW").logical()) continue;
        if (!seek_exact(daneplac, "KOD", t.get("KOD"))) continue;
        if (!copy_record_changed(t, daneplac)) {
            report_write_problem(st, daneplac.table()->path(), daneplac.error());
            return false;
        }
    }
    return true;
}

struct ComponentFlags {
    bool dlugi = false;
    bool slow[3] = {false, false, false};
};

// The definition of component `code` in DANEPLAC (indexed on KOD); all false when it has none.
ComponentFlags component(WorkArea& daneplac, const std::string& code) {
    ComponentFlags f;
    if (!seek_exact(daneplac, "KOD", Value(code))) return f;
    f.dlugi = daneplac.get("DLUGI").logical();
    f.slow[0] = daneplac.get("SLOW1").logical();
    f.slow[1] = daneplac.get("SLOW2").logical();
    f.slow[2] = daneplac.get("SLOW3").logical();
    return f;
}

double number_of(const Value& v) { return v.is_number() ? v.number() : val(v.text()); }

// The records of one packed employee record, one per slot in use. A record of the placeholder
// employee "dummy", or without slots, gives none. Slots are read while their code lies within
// WARTOSCI: an OFF_KON that counts more slots than the field holds converts only those it holds.
void convert_employee(RebuildTarget& target, WorkArea& daneplac, const std::vector<std::string>& dictionary) {
    WorkArea& old = target.old_area();
    const Value nr_prac = old.get("NR_PRAC");
    if (rtrim(nr_prac.text()) == "dummy") return;
    const double slots = number_of(old.get("OFF_KON"));
    if (!(slots > 0)) return;
    const std::string values = old.get("WARTOSCI").text();
    const std::string ark = old.get("ARK_PRZEP").text();
    const std::string uz = old.get("UZ_PRZEP").text();
    for (double i = 1; i <= slots;) {
        const std::size_t at = 6 * static_cast<std::size_t>(i - 1);
        if (at + 2 > values.size()) break;
        const std::string code = values.substr(at, 2);
        const ComponentFlags f = component(daneplac, code);
        if (!target.append_blank()) return;
        WorkArea& to = target.area();
        const std::size_t transfer = 3 * static_cast<std::size_t>(i - 1);
        to.put("NR_PRAC", nr_prac);
        to.put("KOD", Value(code));
        to.put("WARTOSC", Value(slice(values, at + 2, f.dlugi ? 10 : 4)));
        to.put("ARK_PRZEP", Value(slice(ark, transfer, 3)));
        to.put("UZ_PRZEP", Value(slice(uz, transfer, 3)));
        // The component's flags say which of the first three dictionary fields it uses; a
        // fourth and later one is carried in the structure but never filled.
        for (std::size_t k = 0; k < dictionary.size() && k < 3; ++k)
            if (f.slow[k]) to.put(dictionary[k], old.get(dictionary[k]));
        i += f.dlugi ? 2 : 1;
    }
}

}  // namespace

Structure converted_dane_we_structure(const Structure& packed) {
    Structure s = {{"NR_PRAC", 'C', 5, 0}, {"KOD", 'C', 2, 0}, {"WARTOSC", 'C', 10, 0}, {"ARK_PRZEP", 'C', 3, 0},
                   {"UZ_PRZEP", 'C', 3, 0}};
    for (const auto& f : packed)
        if (is_dictionary_field(f.name)) s.push_back(f);
    return s;
}

void PAR_DANEPLAC(MigrationState& st) {
    const auto where = table_file(st, "DANEPLAC.DBF");
    const bool rmua = present(FMEMORXPF("rmua.mem"));
    if (!where || !present(*where) ||
        !(present(work_file("DANEWZOR.DBF")) || (rmua && present(work_file("DANERMUA.DBF")))))
        return;
    const std::string& file = *where;
    TableEdit daneplac(st, file, "DANEPLAC", "PAR_DANEPLAC");
    if (!daneplac.opened()) return;
    WorkArea& d = daneplac.area();
    if (!d.has_field("KOD")) return;
    TempIndex index("DANEPLAC", work_file("daneplac.ntx"), "KOD");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on KOD (" + d.error() + ")");
        return;
    }
    if (!apply_templates(st, d, "DANEWZOR.DBF", "DANEWZOR", true)) return;
    // The insurance reporting templates only where the system reports for it.
    if (rmua && !apply_templates(st, d, "DANERMUA.DBF", "DANERMUA", false)) return;
    daneplac.commit();
}

void MOD_DANE_WE(MigrationState& st) {
    const auto file = table_file(st, "DANE_WE.DBF");
    if (!file) return;
    FieldListRebuild r;
    r.file = *file;
    r.alias = "DANE_WE";
    r.rows = {{{"ARK_PRZEP", 'C', 18, 0}, "WARTOSCI", {}}, {{"UZ_PRZEP", 'C', 18, 0}, "ARK_PRZEP", {}}};
    r.temp_alias = "DANE_NEW";
    r.window_text = "modyfikacja bazy dane_we";
    // Only the packed layout has WARTOSCI; a converted table is left alone.
    r.precondition = [](WorkArea& t) {
        const int pos = t.field_pos("WARTOSCI");
        return pos > 0 && t.structure()[static_cast<std::size_t>(pos - 1)].type == 'C';
    };
    r.step = "MOD_DANE_WE";
    field_list_rebuild(st, r);
}

void NEW_DANE_WE(MigrationState& st) {
    const auto dane_we_file = table_file(st, "DANE_WE.DBF");
    const auto daneplac_file = table_file(st, "DANEPLAC.DBF");
    if (!dane_we_file || !daneplac_file || !present(*dane_we_file) || !present(*daneplac_file)) return;
    const std::string& dane_we = *dane_we_file;
    const std::string& daneplac = *daneplac_file;
    ScopedKitWindow window(KOM4(Value("modyfikacja dane_we")));
    if (!open_table(st, daneplac, "DANEPLAC")) return;
    ScopedTable daneplac_closes("DANEPLAC");
    WorkArea& plac = *work_areas().find("DANEPLAC");

    Structure packed;
    {
        if (!open_table(st, dane_we, "DANE_WE")) return;
        packed = work_areas().find("DANE_WE")->structure();
        close_table("DANE_WE");
    }
    // Without a character WARTOSCI the table is already converted.
    const int values = field_position(packed, "WARTOSCI");
    if (values == 0 || packed[static_cast<std::size_t>(values - 1)].type != 'C') return;

    // The temporary index goes to the working directory, which a run without the new version's
    // material lacks.
    if (!make_dirs(kWorkDir)) {
        report_write_problem(st, dane_we, std::string(kWorkDir) + ": cannot be created");
        return;
    }
    if (!plac.has_field("KOD")) {
        report_table_problem(st, daneplac, daneplac + ": no field KOD");
        return;
    }
    TempIndex index("DANEPLAC", work_file("daneplac.ntx"), "KOD");
    if (!index.ok()) {
        report_table_problem(st, daneplac, daneplac + ": no index on KOD (" + plac.error() + ")");
        return;
    }
    std::vector<std::string> dictionary;
    for (const auto& f : packed)
        if (is_dictionary_field(f.name)) dictionary.push_back(f.name);

    RebuildPlan plan;
    plan.table = dane_we;
    plan.structure = converted_dane_we_structure(packed);
    plan.old_alias = "DANE_WE";
    plan.new_alias = "DANE_NEW";
    plan.step = "NEW_DANE_WE";
    plan.convert = [&](RebuildTarget& target) { convert_employee(target, plac, dictionary); };
    rebuild_table(st, plan);
}

void UZ_DPLAC(MigrationState& st) {
    const bool contracts_in_use = present("exe\\umzlec.exe") && present(FMEMORXPF("umzlec.mem"));
    const std::string shipped = work_file("DANEUMZ.DBF");
    const auto where = table_file(st, "DANEPLAC.DBF");
    if (!present(shipped) || !where) return;
    const std::string& file = *where;
    ScopedKitWindow window(KOM4(Value("modyfikacja bazy daneplac")));
    TableEdit daneplac(st, file, "DANEPLAC", "UZ_DPLAC");
    if (!daneplac.opened()) return;
    WorkArea& d = daneplac.area();
    if (!d.has_field("NR_KL") || !d.has_field("KOD") || !d.has_field("POKAZ")) return;
    TempIndex index("DANEPLAC", work_file("daneumz.ntx"), "NR_KL+KOD");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on NR_KL+KOD (" + d.error() + ")");
        return;
    }
    if (!open_table(st, shipped, "DANEUMZ")) return;
    ScopedTable daneumz_closes("DANEUMZ");
    WorkArea& u = *work_areas().find("DANEUMZ");
    const Structure s = d.structure();
    const auto width = [&](const char* f) { return static_cast<std::size_t>(s[static_cast<std::size_t>(d.field_pos(f) - 1)].width); };
    const std::size_t kl_width = width("NR_KL"), kod_width = width("KOD");
    const Value pokaz(contracts_in_use ? "T" : "N");
    ScopedKitWindow bar(INITPROGRES());
    for (u.go_top(); !u.eof(); u.skip()) {
        GOPROGRES(u.recno(), u.record_count());
        // The whole key, each part padded to its field, so that a seek finds only that component.
        const std::string key = pad_right(u.get("NR_KL").text(), kl_width) + pad_right(u.get("KOD").text(), kod_width);
        if (!d.seek(Value(key)) || !d.found()) continue;
        if (!put_changed(d, "POKAZ", pokaz)) {
            report_write_problem(st, file, d.error());
            return;
        }
    }
    daneplac.commit();
}

}  // namespace qaro
