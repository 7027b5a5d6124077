/*
 * Matches DOS-style masks with an iterative glob that backtracks to the last star. If that fails
 * and the name has no dot, it tries once more without a trailing ".*" or ".".
 */
#include "values/wildcard.h"

namespace qaro {

namespace {
// Only ASCII lower-case letters are folded; other bytes compare as they are.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Iterative '*' / '?' match with backtracking to the last star.
bool glob(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        // '?' takes exactly one character; any other pattern character must equal the name's
        // character after folding.
        if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // Records where the star stands and first tries it as an empty run.
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, the star takes one more name character and matching
            // restarts after it. For "A*C" against "ABC", 'C' fails on 'B', the star takes 'B',
            // and 'C' then matches 'C'.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Trailing stars were skipped just before this, so "AB*" matches "AB".
    return pi == p.size();
}
}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    bool has_dot = name.find('.') != std::string_view::npos;
    // For example "README.*" against "README" fails in the first glob, since the name has no dot,
    // and then matches as "README".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !has_dot)
        return glob(pattern.substr(0, pattern.size() - 2), name);
    // A trailing dot is dropped only for names without a dot, so "NAME." matches "NAME".
    if (!pattern.empty() && pattern.back() == '.' && !has_dot)
        return glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace qaro
