// A sample installed system of the previous version and the new version's migration material:
// the demo's update, the migration's scenario tests and the sample installation CDs use it.
//
// The content comes from contributors, one per subject of the migration (sample_parts.h); each
// writes its tables into the old system and its material into MODYFIK\, and registers its
// tables in the catalog, which is written after all of them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/structure.h"
#include "values/value.h"
#include "values/variable_set.h"

namespace qaro::sample {

// Path codes of the sample catalog. The path list holds, counted from 1: place\, kadry\,
// FIRMA.ARC\, oper\, stare\, bank\, umzlec\ (seven records, so the migration adds umzlec\ as
// the eighth); code c names record c - 1, and code 6 is read as 8.
namespace path {
constexpr int kSystem = 0;
constexpr int kPlace = 2;
constexpr int kKadry = 3;
constexpr int kArchive = 4;    // FIRMA.ARC\ .
constexpr int kOper = 5;
constexpr int kLegacy = 6;     // an old code that the catalog lookup reads as 8 (umzlec\)
constexpr int kBank = 7;
constexpr int kUmzlec = 8;
}  // namespace path

// The directory of a path code in the sample's path list ("" for the system directory).
std::string directory_of(int path_code);
// The PATH_TEXT values of the sample's path list, in record order.
std::vector<std::string> path_list();

using Row = std::vector<std::pair<std::string, Value>>;

struct CatalogRow {
    std::string name;        // BASE_NAME
    int path_code = 0;
    std::string alias;       // BASE_ALIAS
    int priority = 100;      // PRIORYTET
    bool subdirectory = false;   // PODKATALOG
    std::string index_name;  // INDEX_NAME
    std::string index_key;   // INDEX_KEY
};

// Writes files under one directory (a DOS path), creating directories as needed. The first
// failure is kept in error() and every later call does nothing.
class SampleWriter {
public:
    explicit SampleWriter(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }   // ends with a backslash
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A table `rel` (relative to the root, e.g. "kadry\\MAIN.DBF") of `structure` holding `rows`
    // (memo fields take their text). Rows marked with a field named "*" = true are stored
    // marked deleted.
    bool table(std::string_view rel, const Structure& structure, const std::vector<Row>& rows = {});
    // A structure file MODYFIK\NAME.STM (a table without records; its .DBT when it has memo fields).
    bool structure_file(std::string_view name, const Structure& structure);
    bool variable_file(std::string_view rel, const VariableSet& set);
    bool text(std::string_view rel, std::string_view bytes);
    bool directory(std::string_view rel);

    // A catalog entry for the old system's catalog, written when every contributor is done.
    void catalog(CatalogRow row) { catalog_.push_back(std::move(row)); }
    const std::vector<CatalogRow>& catalog_rows() const { return catalog_; }

    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }

private:
    std::string path(std::string_view rel) const;
    std::string root_;
    std::string error_;
    std::vector<CatalogRow> catalog_;
};

// The structure of the installed catalog place.dbn (index definitions still 100 and 254 wide).
Structure catalog_structure();

// Writes the installed system of the previous version into `dir` (a DOS path): catalog, path list,
// company data of every subject in the old structures, configuration files, EXE\ programs.
bool write_old_system(std::string_view dir, std::string* error);
// Writes the new version's migration material into `dir`\MODYFIK\ .
bool write_migration_material(std::string_view dir, std::string* error);

}  // namespace qaro::sample
