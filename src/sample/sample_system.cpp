/*
 * Writes the sample's previous-version system and the new version's migration material through
 * SampleWriter. write_old_system runs old_base and then each contributor, and each one queues
 * catalog entries in the writer. write_catalog turns the queued entries into place.dbn last, so
 * old_base's PRZEDS entry becomes the first record, the one carrying the conversion mark. Each
 * file-writing method returns false at once after the first recorded failure. Missing directories
 * are created parent first.
 */
#include "sample/sample_system.h"

#include "library/cipher.h"
#include "dos/file_system.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "variable_files/variable_store.h"
#include "sample/sample_parts.h"

namespace qaro::sample {

namespace {

// Path-list records in order; directory_of maps path code c to element c - 2 of this array.
const char* const kPathList[] = {"place\\", "kadry\\", "FIRMA.ARC\\", "oper\\", "stare\\", "bank\\", "umzlec\\"};

std::string program(const std::string& name) {
    // Building the string with an explicit length of 5 keeps the embedded zero bytes, which a
    // literal would cut off at the first one.
    return "MZ\x90" + std::string("\0\x03\0\0\0", 5) + "qaroVORANTA " + name + " 26.10\r\n";
}

// The company, its catalog entry first: the update's eligibility test reads the conversion mark
// from the catalog's first record.
void old_base(SampleWriter& w) {
    // The lambda is called on the spot and gives one PATH_TEXT row per path-list element, in array
    // order.
    w.table("place.dbp", {{"PATH_TEXT", 'C', 40, 0}}, [] {
        std::vector<Row> rows;
        for (const char* p : kPathList) rows.push_back({{"PATH_TEXT", Value(p)}});
        return rows;
    }());
    w.table("PRZEDS.DBF", {{"NAZWA", 'C', 60, 0}, {"NIP", 'C', 13, 0}, {"OD_DNIA", 'D', 8, 0}},
            {{{"NAZWA", Value("Firma Przykladowa")}, {"NIP", Value("000-000-00-00")},
              {"OD_DNIA", Value(Date::from_ymd(2019, 1, 1))}}});
    // This is only queued. Because old_base runs before every contributor, PRZEDS ends up as the
    // catalog's first record.
    w.catalog({"PRZEDS", path::kSystem, "PRZEDS", 1, false, "PRZEDS", "NAZWA"});
    VariableSet master;
    master.set("pikheader", Value(ZASZYFR("System qaroVORANTA program MASTER, Biuro Rachunkowe /wer. 26.10")), Scope::Public);
    master.set("pik_kolor", Value(1), Scope::Public);
    master.set("pik_drukarka", Value("LPT1"), Scope::Public);
    w.variable_file("master.xpf", master);
    for (const char* exe : {"MASTER", "PLACE", "KADRY", "BANK"}) w.text(std::string("EXE\\") + exe + ".EXE", program(exe));
}

void write_catalog(SampleWriter& w) {
    std::vector<Row> rows;
    for (const auto& c : w.catalog_rows()) {
        Row r = {{"BASE_NAME", Value(c.name)},
                 {"BASE_PATH", Value(c.path_code)},
                 {"INDEX_NAME", Value(c.index_name.empty() ? c.name : c.index_name)},
                 {"INDEX_KEY", Value(c.index_key)},
                 {"PODKATALOG", Value(c.subdirectory)},
                 {"PRIORYTET", Value(c.priority)},
                 {"BASE_ALIAS", Value(c.alias)}};
        // Only the first row gets the UWAGI mark; later rows leave it blank.
        if (rows.empty()) r.push_back({"UWAGI", Value("Konwersja ok")});
        rows.push_back(std::move(r));
    }
    w.table("place.dbn", catalog_structure(), rows);
}

}  // namespace

std::string directory_of(int path_code) {
    if (path_code == 6) path_code = 8;
    // The sign is dropped, so -3 and 3 both give entry 2 and kadry\. Codes 0 and 1 give entries
    // below 1, and codes above 8 give entries above 7; both return "".
    int entry = (path_code < 0 ? -path_code : path_code) - 1;
    if (entry < 1 || entry > static_cast<int>(std::size(kPathList))) return "";
    return kPathList[entry - 1];
}

std::vector<std::string> path_list() { return {std::begin(kPathList), std::end(kPathList)}; }

Structure catalog_structure() {
    return {{"BASE_NAME", 'C', 12, 0},  {"BASE_PATH", 'N', 3, 0},  {"INDEX_NAME", 'C', 100, 0},
            {"INDEX_KEY", 'C', 254, 0}, {"PODKATALOG", 'L', 1, 0}, {"PRIORYTET", 'N', 4, 0},
            {"BASE_ALIAS", 'C', 10, 0}, {"UWAGI", 'C', 40, 0}};
}

std::string SampleWriter::path(std::string_view rel) const { return root_ + std::string(rel); }

bool SampleWriter::directory(std::string_view rel) {
    if (!ok()) return false;
    std::string d = strip_backslash(path(rel));
    // An empty path or an existing directory counts as success and creates nothing.
    if (d.empty() || fs().is_dir(d)) return true;
    std::string parent = dir_of(d);
    // A missing parent is created first. The recursion stops at a drive root ending in ':' or at a
    // path that is its own parent.
    if (!parent.empty() && parent != d && parent.back() != ':' && !fs().is_dir(parent)) {
        // A parent no longer than the root has no relative part, so it is created directly instead
        // of through a recursive call.
        std::string prel = parent.size() > root_.size() ? parent.substr(root_.size()) : std::string();
        if (prel.empty() ? !(fs().make_dir(parent) || fs().is_dir(parent)) : !directory(prel)) return false;
    }
    return fs().make_dir(d) || fail(d + ": cannot be created");
}

bool SampleWriter::text(std::string_view rel, std::string_view bytes) {
    if (!ok()) return false;
    std::string p = path(rel);
    std::string dir = dir_of(rel);
    if (!dir.empty() && !directory(dir)) return false;
    return fs().write_atomic(p, bytes) || fail(p + ": cannot be written");
}

bool SampleWriter::variable_file(std::string_view rel, const VariableSet& set) {
    if (!ok()) return false;
    std::string dir = dir_of(rel);
    if (!dir.empty() && !directory(dir)) return false;
    return save_variables(path(rel), "*", "", set) || fail(path(rel) + ": cannot be written");
}

bool SampleWriter::table(std::string_view rel, const Structure& structure, const std::vector<Row>& rows) {
    if (!ok()) return false;
    std::string p = path(rel);
    std::string dir = dir_of(rel);
    if (!dir.empty() && !directory(dir)) return false;
    std::string err;
    // The table is created empty and then reopened, because rows are appended through an open
    // DbfTable.
    if (!DbfTable::create(p, structure, err)) return fail(err);
    std::unique_ptr<DbfTable> t = DbfTable::open(p, {}, err);
    if (!t) return fail(err);
    for (const auto& row : rows) {
        if (!t->append_blank()) return fail(t->error());
        for (const auto& [field, value] : row) {
            // The "*" pseudo-field sets the deletion mark of the current record instead of storing
            // a value.
            if (field == "*") {
                t->set_deleted(value.logical());
                continue;
            }
            // field_position counts from 1, and 0 means the structure has no such field.
            int pos = field_position(t->structure(), field);
            if (pos == 0) return fail(p + ": the sample row names no field " + field);
            if (!t->put(pos - 1, value)) return fail(p + ": the sample value of " + field + " does not fit");
        }
    }
    // Appended rows reach the file only on commit. A failing commit skips close and reports the
    // table's error.
    if (!t->commit() || !t->close()) return fail(t->error());
    return true;
}

bool SampleWriter::structure_file(std::string_view name, const Structure& structure) {
    // Called without rows, so the .STM holds only the structure.
    return table("MODYFIK\\" + std::string(name) + ".STM", structure);
}

bool write_old_system(std::string_view dir, std::string* error) {
    SampleWriter w(add_backslash(dir));
    old_base(w);
    old_structures(w);
    old_shipped(w);
    old_dictionary(w);
    old_archive(w);
    write_catalog(w);
    // The error text is copied even on success, when it is empty.
    if (error) *error = w.error();
    return w.ok();
}

bool write_migration_material(std::string_view dir, std::string* error) {
    SampleWriter w(add_backslash(dir));
    // MODYFIK is created before the contributors write into it. A failure is kept in the writer
    // and makes every later write return at once.
    w.directory("MODYFIK");
    material_structures(w);
    material_shipped(w);
    material_dictionary(w);
    material_archive(w);
    if (error) *error = w.error();
    return w.ok();
}

}  // namespace qaro::sample
