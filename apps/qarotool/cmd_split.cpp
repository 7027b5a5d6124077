// qarotool split: writes a package as a diskette set. Only an intact package is split: a set
// made of a damaged one would fail on the installing machine after the first diskette.
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "report.h"
#include "tools/diskette_set.h"
#include "tools/package_format.h"

namespace qaro::tool {
namespace {

// The form shown with every command-line error of split.
constexpr const char* kForm = "split PKG OUTDIR N [--with DIR]";

// --with takes the next word as its directory; any other word beginning with '-' is an error; all
// other words are positional and exactly three must remain: PKG, OUTDIR and N.
int split(const std::vector<std::string>& args) {
    std::string with;
    bool with_given = false;
    std::vector<std::string> pos;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--with") {
            if (i + 1 >= args.size()) return usage_error(kForm, "--with needs a directory");
            with = args[++i];
            with_given = true;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usage_error(kForm, "unknown option " + args[i]);
        } else {
            pos.push_back(args[i]);
        }
    }
    char* end = nullptr;
    // strtol runs only with three positionals; otherwise end stays null and the check below
    // rejects it. A trailing character fails on *end, e.g. "3x"; an empty N gives 0 and fails n <
    // 1.
    long n = pos.size() == 3 ? std::strtol(pos[2].c_str(), &end, 10) : 0;
    if (pos.size() != 3 || !end || *end || n < 1 || n > 999)
        return usage_error(kForm, "N is the number of diskettes, 1 to 999");
    std::string why;
    // The package is read, verified, and the --with directory checked, all before split_package
    // writes anything.
    if (!readable_file(pos[0], why)) return failure("split", pos[0], why);
    if (!package::verify(pos[0], &why)) return failure("split", pos[0], "damaged: " + why + "; nothing written");
    if (with_given && !existing_dir(with, why)) return failure("split", with, why + "; nothing written");
    // n is at most 999, so the cast to int keeps its value; with stays empty when --with was not
    // given.
    if (!split_package(pos[0], pos[1], static_cast<int>(n), with, &why)) return failure("split", "", why);
    std::printf("%ld diskettes written to %s\n", n, pos[1].c_str());
    return kExitOk;
}

}  // namespace

QAROTOOL_COMMAND("split",
                 "split PKG OUTDIR N [--with DIR]  a diskette set OUTDIR/1..N of an intact package; DIR:\n"
                 "  installer files for the first diskette ($sh.exe, instal.bat, licencja.txt,\n"
                 "  reklama.cfg, czytaj.txt)",
                 split);

}  // namespace qaro::tool
