/*
 * Turns key-script text into ScriptItems. parse_key_script walks the text line by line, strips a
 * CR, spaces and tabs, and skips blank lines and # comments. It classifies each remaining line by
 * its first character: ! for a command, a double quote for text, anything else a key name looked
 * up by key_by_name. The first line that fits none of these stops the parse with a numbered error
 * and no items.
 */
#include "screen/key_script.h"

#include <array>
#include <utility>

#include "screen/key_codes.h"
#include "values/value.h"

namespace qaro {

std::optional<int> key_by_name(std::string_view name) {
    static const std::array<std::pair<const char*, int>, 19> kNames = {{
        {"ENTER", key::kEnter}, {"ESC", key::kEsc}, {"INS", key::kIns}, {"DEL", key::kDel},
        {"CTRL-W", key::kCtrlW}, {"CTRL-Y", key::kCtrlY}, {"CTRL-ENTER", key::kCtrlEnter},
        {"UP", key::kUp}, {"DOWN", key::kDown}, {"LEFT", key::kLeft}, {"RIGHT", key::kRight},
        {"HOME", key::kHome}, {"END", key::kEnd}, {"PGUP", key::kPgUp}, {"PGDN", key::kPgDn},
        {"BACKSPACE", key::kBackspace}, {"TAB", key::kTab}, {"SPACE", ' '}, {"F10", key::f(10)},
    }};
    std::string up = upper(name);
    for (const auto& [n, k] : kNames)
        if (up == n) return k;
    // F1..F9 come from the single digit, and F10 sits in the table because it has two. Example:
    // "f3" becomes "F3", then f(3) = 1 - 3 = -2.
    if (up.size() == 2 && up[0] == 'F' && up[1] >= '1' && up[1] <= '9') return key::f(up[1] - '0');
    return std::nullopt;
}

std::optional<std::vector<ScriptItem>> parse_key_script(std::string_view script, std::string& error) {
    std::vector<ScriptItem> items;
    int line_no = 0;
    std::size_t pos = 0;
    // The <= lets a final line without a newline be read. The break below stops after the last
    // line, and an empty remainder after a trailing newline is skipped as blank.
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view raw = script.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string line = alltrim(raw);
        while (!line.empty() && line.back() == '\t') line.pop_back();
        while (!line.empty() && line.front() == '\t') line.erase(0, 1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '!') {
            items.push_back({ScriptItem::Kind::Command, 0, line.substr(1)});
        } else if (line[0] == '"') {
            // A lone quote is unterminated, while "" gives an empty Text item.
            if (line.size() < 2 || line.back() != '"') {
                error = "line " + std::to_string(line_no) + ": unterminated text " + line;
                return std::nullopt;
            }
            items.push_back({ScriptItem::Kind::Text, 0, line.substr(1, line.size() - 2)});
        } else if (auto k = key_by_name(line)) {
            items.push_back({ScriptItem::Kind::Key, *k, {}});
        } else {
            error = "line " + std::to_string(line_no) + ": unknown key name '" + line + "'";
            return std::nullopt;
        }
        if (end == script.size()) break;
    }
    return items;
}

}  // namespace qaro
