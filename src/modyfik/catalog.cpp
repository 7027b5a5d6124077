#include "modyfik/catalog.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modyfik/employee_tables.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "modyfik/structure_change.h"
#include "platform/file_system.h"

namespace qaro {

const std::array<CatalogFragment, 8> kCatalogFragments = {{
    {"kedu.dbn", MergeMode::ChangeOrAdd, false},
    {"mod.dbn", MergeMode::ChangeOnly, false},
    {"kadry.dbn", MergeMode::ChangeOrAdd, false},
    {"zest.dbn", MergeMode::ChangeOrAdd, false},
    {"oper.dbn", MergeMode::ChangeOrAdd, false},
    {"fir.dbn", MergeMode::ChangeOrAdd, true},
    {"usunpl.dbn", MergeMode::Remove, false},
    {"umzlec.dbn", MergeMode::ChangeOrAdd, false},
}};

namespace {

constexpr const char* kCatalog = "place.dbn";
constexpr const char* kPathList = "place.dbp";
// Entries whose directory is the contracts directory are never subdirectories.
constexpr int kContractsCode = 8;
// The catalog's name field is 12 characters wide; names are looked up padded to it.
constexpr std::size_t kNameWidth = 12;

std::string work_index() { return std::string(kWorkDir) + "place.ntx"; }

// Without its catalog or path list the migration cannot find a single table: it stops.
void report_catalog_unusable(MigrationState& st, const std::string& detail, const char* file = kCatalog) {
    st.report(Severity::Stop, file,
              {"Nie mox`na otworzyc` bazy " + std::string(file), detail, "Modyfikacja danych zostal`a przerwana."});
}

int path_code(WorkArea& a) { return static_cast<int>(std::lround(a.get("BASE_PATH").number())); }

// Positions the catalog (index on BASE_NAME active) on the entry named `name`; false when there
// is none.
bool find_entry(WorkArea& place, const std::string& name) {
    const std::string key = pad_right(rtrim(name), kNameWidth);
    return place.seek(Value(key)) && place.found() && pad_right(rtrim(place.get("BASE_NAME").text()), kNameWidth) == key;
}

// Every field of a fragment's entry except its directory.
std::vector<std::string> fields_but_path(WorkArea& fragment) {
    std::vector<std::string> out;
    for (const FieldDef& f : fragment.structure())
        if (alltrim(f.name) != "BASE_PATH") out.push_back(f.name);
    return out;
}

// Applies one fragment to the catalog (index on BASE_NAME active). False when a store failed.
bool apply_fragment(WorkArea& fragment, WorkArea& place, const CatalogFragment& how) {
    const std::vector<std::string> kept_path = fields_but_path(fragment);
    for (fragment.go_top(); !fragment.eof(); fragment.skip()) {
        if (fragment.deleted()) continue;
        const std::string name = fragment.get("BASE_NAME").text();
        if (find_entry(place, name)) {
            if (how.mode == MergeMode::Remove) {
                if (!place.delete_record()) return false;
                continue;
            }
            // The entry takes every field of the fragment except its directory.
            if (!carry_by_name(fragment, place, kept_path)) return false;
            if (path_code(place) == kContractsCode && !put_if_changed(place, "PODKATALOG", Value(false))) return false;
            continue;
        }
        if (how.mode != MergeMode::ChangeOrAdd) continue;
        int company = 0;
        if (how.company && find_entry(place, "PRZEDS")) company = path_code(place);
        if (!place.append_blank() || !carry_by_name(fragment, place)) return false;
        if (company > 0) {
            if (!place.put("BASE_PATH", Value(static_cast<double>(company)))) return false;
            if (company == kContractsCode && !put_if_changed(place, "PODKATALOG", Value(false))) return false;
        }
    }
    return true;
}

// Orders of the catalog's entries by PRIORYTET (numbers by value, other types by their text);
// entries of equal priority keep their order.
bool priority_less(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) return a.number() < b.number();
    if (a.is_date() && b.is_date()) return a.date() < b.date();
    if (a.is_logical() && b.is_logical()) return !a.logical() && b.logical();
    return a.text() < b.text();
}

// Rewrites the catalog's visible entries sorted on PRIORYTET (memo pointers kept as they are).
bool order_by_priority(WorkArea& place) {
    DbfTable& t = *place.table();
    const int prio = field_position(t.structure(), "PRIORYTET") - 1;
    std::vector<std::pair<Value, std::uint32_t>> order;
    for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
        if (!t.go(r)) return false;
        if (t.deleted()) continue;
        order.emplace_back(prio >= 0 ? t.get(prio) : Value(), r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return priority_less(a.first, b.first); });
    std::vector<std::uint32_t> recnos;
    for (const auto& [key, r] : order) recnos.push_back(r);
    return t.rewrite(recnos) && place.go_top();
}

// The lookup from a catalog's visible entries, in BASE_NAME order (equal names in record order);
// a path code 6 is read as 8.
std::vector<CatalogEntry> lookup_of(WorkArea& catalog) {
    std::vector<CatalogEntry> out;
    DbfTable& t = *catalog.table();
    const int name = field_position(t.structure(), "BASE_NAME") - 1;
    const int code = field_position(t.structure(), "BASE_PATH") - 1;
    const int alias = field_position(t.structure(), "BASE_ALIAS") - 1;
    for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
        if (!t.go(r) || t.deleted()) continue;
        CatalogEntry e;
        e.name = name >= 0 ? t.get(name).text() : std::string();
        e.path_code = code >= 0 ? static_cast<int>(std::lround(t.get(code).number())) : 0;
        if (e.path_code == 6) e.path_code = kContractsCode;
        e.alias = alias >= 0 ? t.get(alias).text() : std::string();
        out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
        return pad_right(a.name, kNameWidth) < pad_right(b.name, kNameWidth);
    });
    return out;
}

// The catalog rebuilt from the installed one, open as "OLDPLACE", and put in place of place.dbn:
// staged beside it with the widened index definitions, the fragments applied there, packed and
// ordered on PRIORYTET. Without it no table can be found: any failure stops the migration, and
// place.dbn is then as it was.
bool rebuild_from(MigrationState& st, WorkArea& old) {
    if (!old.has_field("BASE_NAME")) {
        report_catalog_unusable(st, std::string(kCatalog) + ": no field BASE_NAME");
        return false;
    }
    if (!make_dirs(kWorkDir)) {
        report_catalog_unusable(st, fs_status(kWorkDir, "cannot be created").text());
        return false;
    }
    const StructureChange widened =
        change_by(old.structure(), {{FieldChange::Kind::Redefine, {"INDEX_NAME", 'C', 240, 0}, {}, true},
                                    {FieldChange::Kind::Redefine, {"INDEX_KEY", 'C', 800, 0}, {}, true}});
    StagedTable place(st, kCatalog, StagedTable::rebuilt_from(old, widened.target).essential_table(), "PLACE",
                      "MODYFIK");
    if (!place.ready()) return false;
    Fill copy;
    copy.progress = false;
    if (!place.fill(copy).ok()) return false;
    WorkArea& p = place.area();
    {
        TempIndex by_name("PLACE", work_index(), "BASE_NAME");
        if (!by_name.ok()) return place.fail(p.status()), false;
        Progress bar = Progress::inner_bar(st);
        for (std::size_t i = 0; i < kCatalogFragments.size(); ++i) {
            const CatalogFragment& how = kCatalogFragments[i];
            st.inner(static_cast<double>(i + 1), static_cast<double>(kCatalogFragments.size()));
            const std::string file = std::string(kWorkDir) + how.file;
            if (!open_table(st, file, "TYMCZ")) {
                if (st.stopped()) return false;
                continue;
            }
            ScopedTable fragment_closes("TYMCZ");
            WorkArea& fragment = *work_areas().find("TYMCZ");
            if (!fragment.has_field("BASE_NAME")) {
                report_table_problem(st, file, file + ": no field BASE_NAME");
                continue;
            }
            if (!apply_fragment(fragment, p, how)) return place.fail(p.status()), false;
        }
    }
    if (!p.pack() || !order_by_priority(p)) return place.fail(p.status()), false;
    std::vector<CatalogEntry> lookup = lookup_of(p);
    if (!place.commit().ok()) return false;
    st.place_dbn = std::move(lookup);
    return true;
}

// The path list brought up to date, staged and open as "PLACE" on its first record; the lookup
// takes its directories from where MOD_PLACE_DBP leaves it. Without it no table can be found: a
// path list that cannot be read or written stops the migration.
bool path_list(MigrationState& st) {
    if (!present(kPathList)) {
        report_catalog_unusable(st, std::string(kPathList) + ": no such file", kPathList);
        return false;
    }
    StagedTable edit(st, kPathList, StagedTable::installed().essential_table(), "PLACE", "MOD_PLACE_DBP");
    if (!edit.ready()) return false;
    WorkArea& list = edit.area();
    list.go_top();
    MOD_PLACE_DBP(st);
    work_areas().select("PLACE");
    for (; !list.eof(); list.skip()) st.place_dbp.push_back(list.get("PATH_TEXT").text());
    return edit.commit().ok();
}

}  // namespace

bool rebuild_catalog(MigrationState& st) {
    if (!present(kCatalog)) {
        report_catalog_unusable(st, std::string(kCatalog) + ": no such file");
        return false;
    }
    for (;;) {
        if (work_areas().open(kCatalog, "OLDPLACE", false)) break;
        const Status why = work_areas().status();
        if (why.kind != StatusKind::InUse || !st.retry_in_use(kCatalog)) {
            report_catalog_unusable(st, why.text());
            return false;
        }
    }
    const bool rebuilt = rebuild_from(st, *work_areas().find("OLDPLACE"));
    close_table("OLDPLACE");
    return rebuilt && path_list(st);
}

}  // namespace qaro
