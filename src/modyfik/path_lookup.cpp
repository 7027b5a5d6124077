#include "modyfik/path_lookup.h"

#include <cstdlib>

#include "platform/value.h"

namespace qaro {

std::string PATH_TO_DBF(const MigrationState& st, std::string_view baza) {
    const std::string wanted = upper(alltrim(baza));
    for (const auto& e : st.place_dbn) {
        if (upper(alltrim(e.name)) != wanted) continue;
        if (e.path_code == 0) return "";
        // Code c names entry |c| - 1 of the path list counted from 1; code 1 and codes past the
        // end of the list name no entry and give the system directory.
        const std::size_t entry = static_cast<std::size_t>(std::abs(e.path_code)) - 1;
        if (entry < 1 || entry > st.place_dbp.size()) return "";
        return alltrim(st.place_dbp[entry - 1]);
    }
    return "";
}

std::string table_file(const MigrationState& st, std::string_view file_name) {
    std::string name(file_name);
    std::size_t dot = name.rfind('.');
    return PATH_TO_DBF(st, dot == std::string::npos ? name : name.substr(0, dot)) + name;
}

}  // namespace qaro
