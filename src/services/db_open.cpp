/*
 * DB_OPEN trims its arguments, fills in a default, non-empty alias, and hands them to the work
 * areas. It then reports whether the selected area is in use. DB_CLOSE selects the alias's area
 * for a moment, closes it, and selects the earlier area again.
 */
#include "services/db_open.h"

#include "table/table_functions.h"
#include "table/work_area.h"

namespace qaro {

namespace {
// The part after the last backslash, up to the last dot.
std::string alias_from_file(const std::string& file) {
    // Only backslashes count as separators. Example: "C:\DATA\CUST.DBF" gives "CUST", and a name
    // with no dot is kept whole.
    std::size_t slash = file.rfind('\\');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

bool DB_OPEN(const Value& cFile, const Value& lshared, const Value& cAlias) {
    if (!cFile.is_text() || alltrim(cFile.text()).empty()) return false;
    const std::string file = alltrim(cFile.text());
    // Any value that is not logical, including the default empty Value, means shared.
    const bool shared = lshared.is_logical() ? lshared.logical() : true;
    std::string alias = cAlias.is_text() ? alltrim(cAlias.text()) : std::string();
    if (alias.empty()) alias = alias_from_file(file);
    work_areas().open(file, alias, shared);
    return work_areas().current().used();
}

void DB_CLOSE(const Value& cAlias) {
    WorkAreas& w = work_areas();
    const int before = w.selected();
    // If the alias is empty or TEST_ALIAS rejects it, nothing is selected, so the area that is
    // already selected gets closed.
    if (cAlias.is_text() && !alltrim(cAlias.text()).empty() && TEST_ALIAS(cAlias)) w.select(cAlias.text());
    WorkArea& cur = w.current();
    if (cur.used()) cur.close();
    // When selected() gave 0 before, no area is selected again.
    if (before != 0) w.select(before);
}

}  // namespace qaro
