#include "shell/member_path.h"

#include <cctype>

#include "dos/dos_path.h"

namespace qaro::shell {

namespace {

// "." and blanks only, other than the current-directory name itself: DOS strips trailing dots
// and blanks, so "..." or ".. " could still climb.
bool only_dots_and_blanks(std::string_view c) {
    for (char ch : c)
        if (ch != '.' && ch != ' ') return false;
    return true;
}

}  // namespace

bool is_dos_device_name(std::string_view component) { return is_device_name(component); }

std::optional<std::vector<std::string>> safe_member_parts(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
    std::vector<std::string> parts;
    std::string cur;
    std::size_t length = 0;
    auto flush = [&]() -> bool {
        if (!cur.empty() && cur != ".") {
            if (only_dots_and_blanks(cur)) return false;
            // DOS and Windows drop a name's trailing dots and blanks; drop them here, so that the
            // name reported and checked is the name the file gets.
            while (cur.back() == '.' || cur.back() == ' ') cur.pop_back();
            if (is_dos_device_name(cur)) return false;
            length += (parts.empty() ? 0 : 1) + cur.size();
            parts.push_back(cur);
        }
        cur.clear();
        // Checked as the path grows, so that a hostile path of any length is refused early.
        return length <= kMaxMemberPathLength && parts.size() <= kMaxMemberDirectories + 1;
    };
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (c == ':' || u < 0x20 || u == 0x7F) return std::nullopt;
        if (c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            cur += c;
        }
    }
    if (!flush() || parts.empty()) return std::nullopt;
    return parts;
}

}  // namespace qaro::shell
