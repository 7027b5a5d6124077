#include "modyfik/catalog.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modyfik/migration_tables.h"
#include "modyfik/path_list.h"
#include "modyfik/path_lookup.h"
#include "modyfik/plain_name.h"
#include "modyfik/scoped_window.h"
#include "platform/file_system.h"
#include "platform/screen/kit.h"
#include "platform/table/table_functions.h"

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

std::string work_table() { return std::string(kWorkDir) + "place.new"; }
std::string work_index() { return std::string(kWorkDir) + "place.ntx"; }

// Deletes a work file when the scope ends (the table and its memo file).
class ScopedWorkFile {
public:
    explicit ScopedWorkFile(std::string path) : path_(std::move(path)) {}
    ~ScopedWorkFile() {
        for (const std::string& f : {path_, with_extension(path_, ".DBT")})
            if (fs().exists(f)) fs().remove_file(f);
    }
    ScopedWorkFile(const ScopedWorkFile&) = delete;
    ScopedWorkFile& operator=(const ScopedWorkFile&) = delete;

private:
    std::string path_;
};

std::string dos_error(const std::string& what) {
    return what + " (DOS error " + std::to_string(fs().last_error()) + ")";
}

// A catalog entry whose name could put a table outside the system directory, or is no table
// name at all, is never used: the lookup and the rebuilt catalog do not take it from `file`.
bool plain_entry(MigrationState& st, const std::string& name, const std::string& file) {
    if (is_plain_table_name(alltrim(name))) return true;
    report_problem(st, {Value("Niedozwolona nazwa bazy \"" + shown_text(alltrim(name)) + "\" w pliku " + file),
                        Value("Nazwa bazy musi byc` nazwa` DOS (do 8 znako`w), bez dysku, katalogu i \"..\"."),
                        Value("Wpis zostal` pominie`ty.")});
    return false;
}

int path_code(WorkArea& a) { return static_cast<int>(std::lround(a.get("BASE_PATH").number())); }

Structure widened(Structure s) {
    for (FieldDef& f : s) {
        const std::string name = alltrim(f.name);
        if (name != "INDEX_NAME" && name != "INDEX_KEY") continue;
        f.type = 'C';
        f.width = name == "INDEX_NAME" ? 240 : 800;
        f.decimals = 0;
    }
    return s;
}

// Positions the catalog (index on BASE_NAME active) on the entry named `name`; false when there
// is none.
bool find_entry(WorkArea& place, const std::string& name) {
    const std::string key = pad_right(rtrim(name), kNameWidth);
    return place.seek(Value(key)) && place.found() && pad_right(rtrim(place.get("BASE_NAME").text()), kNameWidth) == key;
}

// Applies one fragment (`file`), open as "TYMCZ", to the catalog open as "PLACE".
bool apply_fragment(MigrationState& st, WorkArea& fragment, WorkArea& place, const CatalogFragment& how,
                    const std::string& file, std::string& error) {
    for (fragment.go_top(); !fragment.eof(); fragment.skip()) {
        if (fragment.deleted()) continue;
        work_areas().select("TYMCZ");
        Value pairs = READ_REKORD();
        const std::string name = fragment.get("BASE_NAME").text();
        if (!plain_entry(st, name, file)) continue;
        if (find_entry(place, name)) {
            if (how.mode == MergeMode::Remove) {
                if (!place.delete_record()) return (error = place.error()), false;
                continue;
            }
            // The entry takes every field of the fragment except its directory.
            const Value kept(static_cast<double>(path_code(place)));
            for (Value& p : pairs.array_mut())
                if (alltrim(p.array()[0].text()) == "BASE_PATH") p.array_mut()[1] = kept;
            work_areas().select("PLACE");
            WRITE_REKORD(pairs);
            if (path_code(place) == kContractsCode) place.put("PODKATALOG", Value(false));
            continue;
        }
        if (how.mode != MergeMode::ChangeOrAdd) continue;
        int company = 0;
        if (how.company && find_entry(place, "PRZEDS")) company = path_code(place);
        work_areas().select("PLACE");
        if (!place.append_blank()) return (error = place.error()), false;
        WRITE_REKORD(pairs);
        if (company > 0) {
            place.put("BASE_PATH", Value(static_cast<double>(company)));
            if (company == kContractsCode) place.put("PODKATALOG", Value(false));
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

// Writes the entries of `place` sorted on PRIORYTET beside place.dbn and renames the result over
// it (its memo file first, grown from the installed one so that the installed catalog keeps
// every text it points at until it is replaced).
bool install_sorted(WorkArea& place, std::string& error) {
    DbfTable& from = *place.table();
    const Structure& s = from.structure();
    const int prio = field_position(s, "PRIORYTET") - 1;
    std::vector<std::pair<Value, std::uint32_t>> order;
    for (std::uint32_t r = 1; r <= from.record_count(); ++r) {
        if (!from.go(r)) return (error = from.error()), false;
        if (from.deleted()) continue;
        order.emplace_back(prio >= 0 ? from.get(prio) : Value(), r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return priority_less(a.first, b.first); });

    const std::string tmp = fs().temp_name_beside(kCatalog);
    ScopedWorkFile tmp_goes(tmp);
    if (!DbfTable::create(tmp, s, error, true)) return false;
    const bool memo = from.has_memo();
    const std::string memo_file = with_extension(kCatalog, ".DBT");
    if (memo && fs().exists(memo_file) && !fs().copy_file(memo_file, with_extension(tmp, ".DBT"), true))
        return (error = dos_error(memo_file + ": cannot be copied")), false;
    {
        auto out = DbfTable::open(tmp, {}, error);
        if (!out) return false;
        out->set_memo_append_only(true);
        for (const auto& [key, r] : order) {
            if (!from.go(r)) return (error = from.error()), false;
            if (!out->append_blank() || !out->set_record_bytes(from.record_bytes()))
                return (error = out->error()), false;
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (s[i].type != 'M') continue;
                Value text = from.get(static_cast<int>(i));
                if (!text.text().empty() && !out->put(static_cast<int>(i), text)) return (error = out->error()), false;
            }
        }
        if (!out->commit() || !out->close()) return (error = out->error()), false;
    }
    if (memo && !fs().replace(with_extension(tmp, ".DBT"), memo_file))
        return (error = dos_error(memo_file + ": cannot be replaced")), false;
    if (!fs().replace(tmp, kCatalog)) return (error = dos_error(std::string(kCatalog) + ": cannot be replaced")), false;
    return true;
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

// The catalog rebuilt in MODYFIK\place.new and put in place of place.dbn (open as "OLDPLACE",
// closed here). False with the reason when it could not be written; place.dbn is then as it was.
bool rebuild_from(MigrationState& st, std::string& error) {
    WorkArea& old = *work_areas().find("OLDPLACE");
    const Structure s = widened(old.structure());
    if (!make_dirs(kWorkDir)) return (error = dos_error(std::string(kWorkDir) + ": cannot be created")), false;
    ScopedWorkFile work_goes(work_table());
    if (!DbfTable::create(work_table(), s, error, true)) return false;
    if (!work_areas().open(work_table(), "PLACE", false)) return (error = work_areas().error()), false;
    ScopedTable place_closes("PLACE");
    WorkArea& place = *work_areas().find("PLACE");
    for (old.go_top(); !old.eof(); old.skip()) {
        if (old.deleted()) continue;
        work_areas().select("OLDPLACE");
        Value pairs = READ_REKORD();
        work_areas().select("PLACE");
        if (!place.append_blank()) return (error = place.error()), false;
        WRITE_REKORD(pairs);
    }
    // The installed catalog is not held open while its replacement is renamed over it.
    close_table("OLDPLACE");
    if (!place.has_field("BASE_NAME")) return (error = std::string(kCatalog) + ": no field BASE_NAME"), false;
    {
        TempIndex by_name("PLACE", work_index(), "BASE_NAME");
        if (!by_name.ok()) return (error = place.error()), false;
        ScopedKitWindow bar(INITPROGRES());
        for (std::size_t i = 0; i < kCatalogFragments.size(); ++i) {
            const CatalogFragment& how = kCatalogFragments[i];
            GOPROGRES(static_cast<double>(i + 1), static_cast<double>(kCatalogFragments.size()));
            const std::string file = std::string(kWorkDir) + how.file;
            if (!open_table(st, file, "TYMCZ")) continue;
            ScopedTable fragment_closes("TYMCZ");
            WorkArea& fragment = *work_areas().find("TYMCZ");
            if (!fragment.has_field("BASE_NAME")) {
                report_table_problem(st, file, file + ": no field BASE_NAME");
                continue;
            }
            if (!apply_fragment(st, fragment, place, how, file, error)) return false;
        }
        if (!place.pack()) return (error = place.error()), false;
        if (!install_sorted(place, error)) return false;
    }
    st.record(kCatalog, TableAction::Rebuilt, "MODYFIK");
    st.place_dbn = lookup_of(st, place);
    return true;
}

}  // namespace

bool rebuild_catalog(MigrationState& st) {
    if (!present(kCatalog)) {
        stop_unusable(st, kCatalog, "no such file");
        return false;
    }
    if (!work_areas().open(kCatalog, "OLDPLACE", false)) {
        stop_unusable(st, kCatalog, work_areas().error());
        return false;
    }
    // Without its path list no table can be found either; it is read before anything is written.
    if (!path_list_readable(st)) {
        close_table("OLDPLACE");
        return false;
    }
    std::string error;
    const bool rebuilt = rebuild_from(st, error);
    close_table("OLDPLACE");
    if (!rebuilt) {
        // Going on with the installed catalog would leave the fragments unapplied and delete the
        // archive tables it still lists.
        st.place_dbn.clear();
        if (error.empty()) error = std::string(kCatalog) + ": cannot be written";
        stop_migration(st, "the rebuilt catalog cannot be written: " + error,
                       {Value("Bl`a`d zapisu bazy " + std::string(kCatalog)), Value(error),
                        Value("Modyfikacja danych zostal`a przerwana; dane systemu sa` bez zmian.")});
        return false;
    }
    if (!update_path_list(st)) return false;
    return true;
}

}  // namespace qaro
