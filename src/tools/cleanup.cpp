#include "tools/cleanup.h"

#include <cctype>
#include <string>

#include "dos/file_system.h"
#include "library/lib_files.h"

namespace qaro {

namespace {

// Left in the system directory by the listing, the unpacking batch and the unpacker.
constexpr const char* kLeftovers[] = {"_TMP_VOR.DBF", "_TMP_VOR.NTX", "bis.bat", "winrar.exe",
                                      "default.sfx",  "$dp.rar",      "$do.rar"};

}  // namespace

bool POSPRZATAJ(const Value&, std::string_view src, std::string_view dst) {
    // Relative names would resolve against the current directory, which may be the medium or
    // anything else: without a known system directory there is nothing of ours to remove.
    const std::string system_dir = alltrim(dst);
    if (system_dir.empty()) return true;

    // Our directories are emptied (the migration's also removed); one that is a link goes itself,
    // never what it points to.
    auto empty_own = [](const std::string& dir, bool remove) {
        if (auto st = fs().stat(strip_backslash(dir)); st && st->link) {
            fs().remove_file(strip_backslash(dir));
        } else if (ISDIR(dir)) {
            DELSTRUCT(add_backslash(dir));
            if (remove) E_REMDIR(dir);
        }
    };
    const std::string staging = alltrim(src);
    if (!staging.empty()) empty_own(staging, false);
    empty_own(system_dir + "MODYFIK", true);
    for (const char* name : kLeftovers) {
        const std::string path = system_dir + name;
        if (fs().exists(path)) fs().remove_file(path);
    }
    remove_stray_temp_files(system_dir);
    return true;
}

bool is_installation_leftover(std::string_view name) {
    for (const char* leftover : kLeftovers)
        if (equal_nocase(name, leftover)) return true;
    return false;
}

bool is_own_temp_name(std::string_view name) {
    if (name.size() != 12 || (name[0] != '~') || std::toupper(static_cast<unsigned char>(name[1])) != 'Q') return false;
    for (std::size_t i = 2; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return equal_nocase(name.substr(8), ".TMP");
}

int remove_stray_temp_files(std::string_view dir_in) {
    const std::string dir = alltrim(dir_in);
    if (dir.empty()) return 0;   // never the current directory by accident
    int removed = 0;
    for (const auto& e : fs().list(join_path(dir, "~Q??????.TMP"), attr::kHidden | attr::kSystem)) {
        if ((e.attributes & attr::kDirectory) || !is_own_temp_name(e.name)) continue;
        const std::string path = join_path(dir, e.name);
        // A kill between setting a member's attributes and its rename can leave one read-only.
        if (e.attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem)) fs().set_attributes(path, 0);
        if (fs().remove_file(path)) ++removed;
    }
    return removed;
}

void DELFILE(std::string_view katalog, std::string_view szablon) {
    const std::string dir(katalog);
    for (const auto& name : TABFILES(dir + std::string(szablon))) {
        const std::string path = dir + name;
        if (fs().is_file(path)) fs().remove_file(path);
    }
}

}  // namespace qaro
