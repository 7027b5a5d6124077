/*
 * Finds a table's directory by its catalog entry in st.place_dbn and the path list text in
 * st.place_dbp, both filled by the catalog phase.
 */
#include "modyfik/path_lookup.h"

#include <cstdlib>

#include "modyfik/plain_name.h"
#include "values/value.h"

namespace qaro {

std::optional<std::size_t> path_record(int code, std::size_t records) {
    if (code == 0) return std::nullopt;
    const std::size_t record = static_cast<std::size_t>(std::abs(code)) - 1;
    // Keeps record in 1..records. Code 3 or -3 gives record 2, which callers read at index 1; code
    // 1 gives 0 and is refused.
    if (record < 1 || record > records) return std::nullopt;
    return record;
}

std::optional<std::string> PATH_TO_DBF(const MigrationState& st, std::string_view baza) {
    const std::string wanted = upper(alltrim(baza));
    // The first entry whose trimmed, upper-cased name matches decides.
    for (const auto& e : st.place_dbn) {
        if (upper(alltrim(e.name)) != wanted) continue;
        if (e.path_code == 0) return std::string();
        const auto record = path_record(e.path_code, st.place_dbp.size());
        if (!record) return std::nullopt;
        std::string dir = alltrim(st.place_dbp[*record - 1]);
        if (!is_plain_directory(dir)) return std::nullopt;
        return dir;
    }
    return std::string();
}

std::optional<std::string> table_file(const MigrationState& st, std::string_view file_name) {
    std::string name(file_name);
    std::size_t dot = name.rfind('.');
    // The name is cut at its last dot, so "MAIN_2.STM" looks up MAIN_2.
    auto dir = PATH_TO_DBF(st, dot == std::string::npos ? name : name.substr(0, dot));
    if (!dir) return std::nullopt;
    return *dir + name;
}

}  // namespace qaro
