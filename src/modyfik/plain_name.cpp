#include "modyfik/plain_name.h"

#include <string>
#include <vector>

#include "shell/member_path.h"

namespace qaro {

namespace {

constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

bool plain_character(unsigned char c) {
    if (c < 0x21 || c == 0x7F) return false;   // control characters and the blank
    for (char bad : std::string_view("\"*+,/:;<=>?[\\]|"))
        if (c == static_cast<unsigned char>(bad)) return false;
    return true;   // letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~ and code-page letters
}

// One name in the 8.3 form: a base of 1 to 8 characters, then optionally a dot and 1 to 3.
bool plain_8_3(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > kMaxBase) return false;
    if (dot != std::string_view::npos) {
        const std::string_view ext = name.substr(dot + 1);
        if (ext.empty() || ext.size() > kMaxExtension || ext.find('.') != std::string_view::npos) return false;
    }
    for (char c : name)
        if (c != '.' && !plain_character(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool is_plain_system_path(std::string_view path) {
    // The package members' guard refuses what could leave the directory or name a device; it
    // drops "." and empty names and accepts '/', so the names are then taken as written.
    const auto member = shell::safe_member_parts(path);
    if (!member) return false;
    std::string_view rest = path;
    if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    std::vector<std::string_view> names;
    for (std::size_t at = 0;;) {
        const std::size_t end = rest.find('\\', at);
        names.push_back(rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (names.size() != member->size()) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != (*member)[i] || !plain_8_3(names[i])) return false;
    return true;
}

bool is_plain_table_name(std::string_view name) {
    return name.find_first_of(".\\") == std::string_view::npos && is_plain_system_path(name);
}

bool is_plain_directory(std::string_view text) {
    return text.empty() || (text.back() == '\\' && is_plain_system_path(text));
}

}  // namespace qaro
