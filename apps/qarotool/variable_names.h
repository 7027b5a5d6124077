// What a variable's name may be: letters, digits and underscores, not beginning with a digit
// (at most 255 bytes, what a variable file's record holds).
#pragma once

#include <string_view>

namespace qaro::tool {

inline bool valid_variable_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace qaro::tool
