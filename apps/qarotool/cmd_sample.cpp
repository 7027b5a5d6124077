// qarotool sample-medium and sample-system: sample installation CDs and a sample installed system.
#include <cstdio>

#include "command.h"
#include "modyfik/migration_tables.h"
#include "dos/file_system.h"
#include "report.h"
#include "sample/sample_system.h"
#include "sample/sample_medium.h"

namespace qaro::tool {
namespace {

// The samples are written into a new or empty directory only: files of the same names in a
// directory that holds something would be replaced without a word.
bool new_or_empty(const std::string& dir, std::string& why) {
    // A path that does not exist yet counts as new; the directory itself is created later, by
    // build_sample_medium or make_dirs.
    if (!fs().exists(dir)) return true;
    if (!fs().is_dir(dir)) {
        why = "exists and is not a directory";
        return false;
    }
    // Hidden and system files and subdirectories are listed too, so any of them makes the
    // directory count as occupied, and the first such entry other than . and .. is named in the
    // reason.
    for (auto& e : fs().list(join_path(dir, "*.*"), attr::kHidden | attr::kSystem | attr::kDirectory))
        if (e.name != "." && e.name != "..") {
            why = "is not empty (it holds " + e.name + "); give a new or empty directory";
            return false;
        }
    return true;
}

// OUTDIR and --old may come in either order; a second positional word, an empty word or any other
// word beginning with '-' sets usage, so "a b" or "a --x" is a usage error.
int sample(const std::vector<std::string>& args) {
    std::string out;
    bool old_version = false;
    bool usage = false;
    for (const auto& a : args) {
        if (a == "--old")
            old_version = true;
        else if (out.empty() && !a.empty() && a[0] != '-')
            out = a;
        else
            usage = true;
    }
    if (out.empty() || usage) return usage_error("sample-medium OUTDIR [--old]");
    std::string err;
    // The check comes before anything is written, so an occupied OUTDIR is left untouched.
    if (!new_or_empty(out, err)) return failure("sample-medium", out, err);
    if (!build_sample_medium(out, &err, old_version)) return failure("sample-medium", out, err);
    // The version printed follows only the --old flag: 26.10 with it, 27.10 without.
    std::printf("sample CD (version %s) written to %s\n", old_version ? "26.10" : "27.10", out.c_str());
    return 0;
}

int sample_system(const std::vector<std::string>& args) {
    std::string dir;
    bool material = true;
    // Unlike sample, a wrong word clears dir and stops the loop, so the one empty-dir check below
    // catches both a missing SYSDIR and any bad word, e.g. "d --x".
    for (const auto& a : args) {
        if (a == "--no-material") {
            material = false;
        } else if (dir.empty() && !a.empty() && a[0] != '-') {
            dir = a;
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty()) return usage_error("sample-system SYSDIR [--no-material]");
    std::string err;
    if (!new_or_empty(dir, err)) return failure("sample-system", dir, err);
    // Its missing parent directories too, as sample-medium makes them.
    if (!make_dirs(dir)) return failure("sample-system", dir, "cannot be created: " + host_reason());
    // Short-circuit order: the material is written only when wanted and only after the old system
    // was written; the first failure's reason is left in err.
    if (!sample::write_old_system(dir, &err) || (material && !sample::write_migration_material(dir, &err)))
        return failure("sample-system", dir, err);
    std::printf("sample system written to %s%s\n", dir.c_str(), material ? " (with MODYFIK\\ material)" : "");
    return 0;
}

}  // namespace

// Registers at static initialisation through the macro's file-level bool, before main looks the
// command up.
QAROTOOL_COMMAND("sample-medium",
                 "sample-medium OUTDIR [--old]  a sample installation CD in a new or empty OUTDIR\n"
                 "  (--old: the previous version, to update)",
                 sample);
QAROTOOL_COMMAND("sample-system",
                 "sample-system SYSDIR [--no-material]  an installed sample system in a new or empty\n"
                 "  SYSDIR (created with its missing parents), with the new version's MODYFIK\\ material to\n"
                 "  migrate",
                 sample_system);

}  // namespace qaro::tool
