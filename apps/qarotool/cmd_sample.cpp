// qarotool sample-medium and sample-system: sample installation CDs and a sample installed system.
#include <cstdio>

#include "command.h"
#include "platform/file_system.h"
#include "sample/sample_system.h"
#include "sample/sample_medium.h"

namespace qaro::tool {
namespace {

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
    if (out.empty() || usage) {
        std::fprintf(stderr, "usage: qarotool sample-medium OUTDIR [--old]\n");
        return 2;
    }
    std::string err;
    if (!build_sample_medium(out, &err, old_version)) {
        std::fprintf(stderr, "qarotool sample-medium: %s\n", err.c_str());
        return 1;
    }
    std::printf("sample CD (version %s) written to %s\n", old_version ? "26.10" : "27.10", out.c_str());
    return 0;
}

int sample_system(const std::vector<std::string>& args) {
    std::string dir;
    bool material = true;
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
    if (dir.empty()) {
        std::fprintf(stderr, "usage: qarotool sample-system SYSDIR [--no-material]\n");
        return 2;
    }
    if (!fs().is_dir(dir) && !fs().make_dir(dir)) {
        std::fprintf(stderr, "qarotool sample-system: %s: cannot be created\n", dir.c_str());
        return 1;
    }
    std::string err;
    if (!sample::write_old_system(dir, &err) || (material && !sample::write_migration_material(dir, &err))) {
        std::fprintf(stderr, "qarotool sample-system: %s\n", err.c_str());
        return 1;
    }
    std::printf("sample system written to %s%s\n", dir.c_str(), material ? " (with MODYFIK\\ material)" : "");
    return 0;
}

}  // namespace

QAROTOOL_COMMAND("sample-medium", "sample-medium OUTDIR [--old] build a sample installation CD in OUTDIR\n"
                                  "                             (--old: the previous version, to update)",
                 sample);
QAROTOOL_COMMAND("sample-system", "sample-system SYSDIR [--no-material]\n"
                                  "                             an installed sample system with the new\n"
                                  "                             version's MODYFIK\\ material, to migrate",
                 sample_system);

}  // namespace qaro::tool
