#include "modyfik/catalog.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modyfik/migration_tables.h"
#include "modyfik/path_list.h"
#include "modyfik/path_lookup.h"
#include "modyfik/plain_name.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"
#include "modyfik/structure_change.h"
#include "dos/file_system.h"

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
// Entries whose directory is the contracts directory are never subdirectories.
constexpr int kContractsCode = 8;
// The catalog's name field is 12 characters wide; names are looked up padded to it.
constexpr std::size_t kNameWidth = 12;

std::string work_index() { return std::string(kWorkDir) + "place.ntx"; }

// A catalog entry whose name could put a table outside the system directory, or is no table
// name at all, is never used: the lookup and the rebuilt catalog do not take it from `file`.
bool plain_entry(MigrationState& st, const std::string& name, const std::string& file) {
    if (is_plain_table_name(alltrim(name))) return true;
    st.report(Severity::Warning, file,
              {"Niedozwolona nazwa bazy \"" + shown_text(alltrim(name)) + "\" w pliku " + file,
               "Nazwa bazy musi byc` nazwa` DOS (do 8 znako`w), bez dysku, katalogu i \"..\".", "Wpis zostal` pominie`ty."});
    return false;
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

// Applies one fragment (`file`) to the catalog (index on BASE_NAME active). False when a store
// failed.
bool apply_fragment(MigrationState& st, WorkArea& fragment, WorkArea& place, const CatalogFragment& how,
                    const std::string& file) {
    const std::vector<std::string> kept_path = fields_but_path(fragment);
    for (fragment.go_top(); !fragment.eof(); fragment.skip()) {
        if (fragment.deleted()) continue;
        const std::string name = fragment.get("BASE_NAME").text();
        if (!plain_entry(st, name, file)) continue;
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
// a path code 6 is read as 8. An entry whose name is not plain stays in the catalog for the
// suite but is left out of the lookup, after a warning; one without a name names no table.
std::vector<CatalogEntry> lookup_of(MigrationState& st, WorkArea& catalog) {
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
        if (alltrim(e.name).empty() || !plain_entry(st, e.name, kCatalog)) continue;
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
        stop_unusable(st, kCatalog, std::string(kCatalog) + ": no field BASE_NAME");
        return false;
    }
    if (!make_dirs(kWorkDir)) {
        const std::string why = fs_status(kWorkDir, "cannot be created").text();
        stop_migration(st, kWorkDir, "the rebuilt catalog cannot be written: " + why,
                       {"Nie mox`na utworzyc` katalogu " + std::string(kWorkDir), why,
                        "Modyfikacja danych zostal`a przerwana; dane systemu sa` bez zmian."});
        return false;
    }
    const StructureChange widened =
        change_by(old.structure(), {{FieldChange::Kind::Redefine, {"INDEX_NAME", 'C', 240, 0}, {}, true},
                                    {FieldChange::Kind::Redefine, {"INDEX_KEY", 'C', 800, 0}, {}, true}});
    StagedTable place(st, kCatalog, StagedTable::rebuilt_from(old, widened.target).essential_table("the rebuilt catalog cannot be written"),
                      "PLACE", "MODYFIK");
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
            if (!apply_fragment(st, fragment, p, how, file)) return place.fail(p.status()), false;
        }
    }
    if (!p.pack() || !order_by_priority(p)) return place.fail(p.status()), false;
    std::vector<CatalogEntry> lookup = lookup_of(st, p);
    if (!place.commit().ok()) return false;
    st.place_dbn = std::move(lookup);
    return true;
}

}  // namespace

bool rebuild_catalog(MigrationState& st) {
    if (!present(kCatalog)) {
        stop_unusable(st, kCatalog, "no such file");
        return false;
    }
    for (;;) {
        if (work_areas().open(kCatalog, "OLDPLACE", false)) break;
        const Status why = work_areas().status();
        if (why.kind != StatusKind::InUse || !st.retry_in_use(kCatalog)) {
            stop_unusable(st, kCatalog, why.text());
            return false;
        }
    }
    // Without its path list no table can be found either; it is read before anything is written.
    if (!path_list_readable(st)) {
        close_table("OLDPLACE");
        return false;
    }
    const bool rebuilt = rebuild_from(st, *work_areas().find("OLDPLACE"));
    close_table("OLDPLACE");
    return rebuilt && update_path_list(st);
}

}  // namespace qaro
