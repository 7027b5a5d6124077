#include "modyfik/payroll_input.h"

#include <optional>
#include <string>
#include <vector>

#include "modyfik/field_list_rebuild.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "library/lib_files.h"
#include "table/field_codec.h"

namespace qaro {

namespace {

std::string work_file(const char* name) { return std::string(kWorkDir) + name; }

bool is_dictionary_field(const std::string& name) { return upper(name).rfind("SL_", 0) == 0; }

// `len` bytes of `s` from byte `pos` (0-based); fewer, or none, past its end.
std::string slice(const std::string& s, std::size_t pos, std::size_t len) {
    return pos >= s.size() ? std::string() : s.substr(pos, len);
}

// The templates of one shipped table stored into the installed definitions of the same code.
// False after a message when the stage could not be written.
bool apply_templates(MigrationState& st, StagedTable& stage, const char* shipped, const char* alias, bool only_unnamed) {
    WorkArea& daneplac = stage.area();
    const std::string file = work_file(shipped);
    if (!open_table(st, file, alias)) return true;
    ScopedTable closes(alias);
    WorkArea& t = *work_areas().find(alias);
    Progress bar = Progress::inner_bar(st);
    for (t.go_top(); !t.eof(); t.skip()) {
        st.inner(t.recno(), t.record_count());
        // A template whose ZM_NAZW is true leaves the name the user gave the component alone.
        if (only_unnamed && t.get("ZM_NAZW").logical()) continue;
        if (!seek_exact(daneplac, "KOD", t.get("KOD"))) continue;
        if (!carry_by_name(t, daneplac)) {
            stage.fail(daneplac.status());
            return false;
        }
    }
    return true;
}

// The definition a slot of code `code` was written under: the one DANEPLAC held before the update,
// else the refreshed one (a component the update added); nullopt when neither knows the code.
std::optional<ComponentDefinition> component(const MigrationState& st, WorkArea& daneplac, const std::string& code) {
    if (auto it = st.installed_components.find(code); it != st.installed_components.end()) return it->second;
    if (!seek_exact(daneplac, "KOD", Value(code))) return std::nullopt;
    ComponentDefinition f;
    f.dlugi = daneplac.get("DLUGI").logical();
    f.slow[0] = daneplac.get("SLOW1").logical();
    f.slow[1] = daneplac.get("SLOW2").logical();
    f.slow[2] = daneplac.get("SLOW3").logical();
    return f;
}

// The packed layout: a character field WARTOSCI.
bool is_packed(const Structure& s) {
    const int pos = field_position(s, "WARTOSCI");
    return pos > 0 && s[static_cast<std::size_t>(pos - 1)].type == 'C';
}

double number_of(const Value& v) { return v.is_number() ? v.number() : val(v.text()); }

// The records of one packed employee record, one per slot in use. A record of the placeholder
// employee "dummy", or without slots, gives none. Slots are read while their code lies within
// WARTOSCI: an OFF_KON that counts more slots than the field holds converts only those it holds.
// A slot whose code no definition knows is read as a short value and named in a warning.
void convert_employee(MigrationState& st, const std::string& file, RecordTarget& target, WorkArea& daneplac,
                      const std::vector<std::string>& dictionary) {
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
        const std::optional<ComponentDefinition> known = component(st, daneplac, code);
        if (!known)
            st.report(Severity::Warning, file,
                      {"Pracownik " + alltrim(nr_prac.text()) + ": nieznany skl`adnik \"" + code + "\" w bazie " + file,
                       "Wartos`c` odczytano jako kro`tka (4 znaki).", "Sprawdz` dane wejs`ciowe tego pracownika."});
        const ComponentDefinition f = known.value_or(ComponentDefinition{});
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
    if (!where || !installed_table(st, *where) ||
        !(present(work_file("DANEWZOR.DBF")) || (rmua && present(work_file("DANERMUA.DBF")))))
        return;
    const std::string& file = *where;
    StagedTable daneplac(st, file, StagedTable::installed(), "DANEPLAC", "PAR_DANEPLAC");
    if (!daneplac.ready()) return;
    WorkArea& d = daneplac.area();
    if (!d.has_field("KOD")) return;
    TempIndex index("DANEPLAC", work_file("daneplac.ntx"), "KOD");
    if (!index.ok()) {
        report_table_problem(st, file, file + ": no index on KOD (" + d.error() + ")");
        return;
    }
    if (!apply_templates(st, daneplac, "DANEWZOR.DBF", "DANEWZOR", true)) return;
    // The insurance reporting templates only where the system reports for it.
    if (rmua && !apply_templates(st, daneplac, "DANERMUA.DBF", "DANERMUA", false)) return;
    daneplac.commit();
}

namespace {

// MOD_DANE_WE's field-list change of the packed table: the transfer fields widened or added.
FieldListRebuild transfer_fields(const std::string& file) {
    FieldListRebuild r;
    r.file = file;
    r.alias = "DANE_WE";
    r.rows = {{{"ARK_PRZEP", 'C', 18, 0}, "WARTOSCI", {}}, {{"UZ_PRZEP", 'C', 18, 0}, "ARK_PRZEP", {}}};
    r.temp_alias = "DANE_NEW";
    r.window_text = "modyfikacja bazy dane_we";
    // Only the packed layout has WARTOSCI; a converted table is left alone.
    r.precondition = [](WorkArea& t) { return is_packed(t.structure()); };
    r.step = "MOD_DANE_WE";
    return r;
}

enum class Conversion { Done, NotNeeded, NotPossible };

// NEW_DANE_WE's conversion, recorded under `step`. NotNeeded when there is no packed table (or no
// DANEPLAC.DBF to read the lengths from, or either has no usable directory), NotPossible when a
// table it needs cannot be used.
Conversion convert_packed(MigrationState& st, const std::string& step, bool* widened = nullptr) {
    const auto dane_we_file = table_file(st, "DANE_WE.DBF");
    const auto daneplac_file = table_file(st, "DANEPLAC.DBF");
    if (!dane_we_file || !daneplac_file || !installed_table(st, *dane_we_file) || !installed_table(st, *daneplac_file))
        return Conversion::NotNeeded;
    const std::string& dane_we = *dane_we_file;
    const std::string& daneplac = *daneplac_file;
    Progress window = Progress::window(st, "modyfikacja dane_we");
    if (!open_table(st, daneplac, "DANEPLAC")) return Conversion::NotPossible;
    ScopedTable daneplac_closes("DANEPLAC");
    WorkArea& plac = *work_areas().find("DANEPLAC");
    if (!open_table(st, dane_we, "DANE_WE")) return Conversion::NotPossible;
    ScopedTable dane_we_closes("DANE_WE");
    const Structure packed = work_areas().find("DANE_WE")->structure();
    // Without a character WARTOSCI the table is already converted.
    if (!is_packed(packed)) return Conversion::NotNeeded;

    // The temporary index goes to the working directory, which a run without the new version's
    // material lacks.
    if (!make_dirs(kWorkDir)) {
        report_write_problem(st, dane_we, fs_status(kWorkDir, "cannot be created"));
        return Conversion::NotPossible;
    }
    if (!plac.has_field("KOD")) {
        report_table_problem(st, daneplac, daneplac + ": no field KOD");
        return Conversion::NotPossible;
    }
    TempIndex index("DANEPLAC", work_file("daneplac.ntx"), "KOD");
    if (!index.ok()) {
        report_table_problem(st, daneplac, daneplac + ": no index on KOD (" + plac.error() + ")");
        return Conversion::NotPossible;
    }
    std::vector<std::string> dictionary;
    for (const auto& f : packed)
        if (is_dictionary_field(f.name)) dictionary.push_back(f.name);

    Rebuild r;
    r.table = dane_we;
    r.structure = converted_dane_we_structure(packed);
    r.new_alias = "DANE_NEW";
    r.step = step;
    if (widened) *widened = !field_list_change(transfer_fields(dane_we), packed).empty();
    if (widened && *widened) r.step = "MOD_DANE_WE+" + step;
    r.fill.convert = [&](RecordTarget& target) { convert_employee(st, dane_we, target, plac, dictionary); };
    rebuild_open_table(st, *work_areas().find("DANE_WE"), r);
    return Conversion::Done;
}

}  // namespace

void read_installed_components(MigrationState& st) {
    st.installed_components.clear();
    const auto dane_we = table_file(st, "DANE_WE.DBF");
    const auto daneplac = table_file(st, "DANEPLAC.DBF");
    if (!dane_we || !daneplac || !present(*dane_we) || !present(*daneplac)) return;
    // Only a packed table still needs them; a converted one never does again.
    {
        if (!open_table(st, *dane_we, "DANE_WE")) return;
        ScopedTable closes("DANE_WE");
        if (!is_packed(work_areas().find("DANE_WE")->structure())) return;
    }
    if (!open_table(st, *daneplac, "DANEPLAC")) return;
    ScopedTable closes("DANEPLAC");
    WorkArea& d = *work_areas().find("DANEPLAC");
    if (!d.has_field("KOD")) return;
    for (d.go_top(); !d.eof(); d.skip()) {
        ComponentDefinition f;
        f.dlugi = d.get("DLUGI").logical();
        f.slow[0] = d.get("SLOW1").logical();
        f.slow[1] = d.get("SLOW2").logical();
        f.slow[2] = d.get("SLOW3").logical();
        // The first record of a code is the one a seek on KOD finds.
        st.installed_components.emplace(d.get("KOD").text(), f);
    }
}

void MOD_DANE_WE(MigrationState& st) {
    if (const auto file = table_file(st, "DANE_WE.DBF")) field_list_rebuild(st, transfer_fields(*file));
}

void NEW_DANE_WE(MigrationState& st) { convert_packed(st, "NEW_DANE_WE"); }

void payroll_input_phase(MigrationState& st) {
    bool widened = false;
    // The conversion rewrites the whole packed table; the widening before it is carried out by it.
    if (convert_packed(st, "NEW_DANE_WE", &widened) == Conversion::Done || st.stopped()) return;
    MOD_DANE_WE(st);
}

void UZ_DPLAC(MigrationState& st) {
    const bool contracts_in_use = present("exe\\umzlec.exe") && present(FMEMORXPF("umzlec.mem"));
    const std::string shipped = work_file("DANEUMZ.DBF");
    const auto where = table_file(st, "DANEPLAC.DBF");
    if (!present(shipped) || !where) return;
    const std::string& file = *where;
    Progress window = Progress::window(st, "modyfikacja bazy daneplac");
    StagedTable daneplac(st, file, StagedTable::installed(), "DANEPLAC", "UZ_DPLAC");
    if (!daneplac.ready()) return;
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
    Progress bar = Progress::inner_bar(st);
    for (u.go_top(); !u.eof(); u.skip()) {
        st.inner(u.recno(), u.record_count());
        // The whole key, each part padded to its field, so that a seek finds only that component.
        const std::string key = pad_right(u.get("NR_KL").text(), kl_width) + pad_right(u.get("KOD").text(), kod_width);
        if (!d.seek(Value(key)) || !d.found()) continue;
        if (!put_if_changed(d, "POKAZ", pokaz)) {
            daneplac.fail(d.status());
            return;
        }
    }
    daneplac.commit();
}

}  // namespace qaro
