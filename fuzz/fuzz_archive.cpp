// Fuzz target: the built-in unpacker extracts an arbitrary archive in a confined run, as the
// installer runs a package's batch. It must never crash or hang; nothing may change anywhere in
// the sandbox outside its destination directory; every file in the destination must be one the
// unpacker reported as extracted; no temporary file may stay; and a run that failed badly must
// say so in its report.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_fail.h"
#include "dos/host_file_system.h"
#include "shell/command_interpreter.h"
#include "values/value.h"
#include "host/host.h"

namespace {

namespace fsys = std::filesystem;

// Drive C: is <root>/c, the batch runs in C:\W (the confinement) and extracts A.RAR into C:\W\OUT.
// <root>/above and C:\OUTSIDE stand beside it.
const std::string& sandbox() {
    static const std::string root = [] {
        std::string t = (fsys::temp_directory_path() / "qaro_fuzz_arc_XXXXXX").string();
        if (!mkdtemp(t.data())) FUZZ_FAIL();
        fsys::create_directories(t + "/c/W");
        fsys::create_directories(t + "/c/OUTSIDE");
        fsys::create_directories(t + "/above");
        qaro::set_host(qaro::make_host());
        qaro::set_fs(qaro::HostFileSystem::mapped(std::map<char, std::string>{{'C', t + "/c"}}, t + "/c/W"));
        return t;
    }();
    return root;
}

// Every entry under `dir` (files with their sizes), `skip` and the archive left out.
std::set<std::string> tree(const std::string& dir, const std::string& skip) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(dir, ec); it != fsys::recursive_directory_iterator(); ++it) {
        std::string p = it->path().string();
        if (p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (p == dir + "/c/W/A.RAR") continue;
        out.insert(p + (it->is_directory() ? std::string("/") : ":" + std::to_string(it->file_size())));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = sandbox();
    const std::string out_dir = root + "/c/W/OUT";
    if (!qaro::fs().write_atomic("C:\\W\\A.RAR", std::string(reinterpret_cast<const char*>(data), size))) FUZZ_FAIL();
    auto before = tree(root, out_dir);

    std::string console;
    qaro::InterpreterOptions options;
    options.confine_to = "C:\\W";
    options.console = &console;
    auto run = qaro::run_interpreter("/C winrar x -y -o+ A.RAR OUT\\", options);
    if (run.errorlevel == -1 || run.refusal) FUZZ_FAIL();   // nothing of this command line leaves C:\W
    if (run.errorlevel >= 2 && !run.unpacker_failure) FUZZ_FAIL();

    if (tree(root, out_dir) != before) FUZZ_FAIL();
    // Every file extracted was reported ("Extracting  C:\W\OUT\...  OK"); so a temporary file
    // left behind, never reported, fails here too (a member may itself be named ~Q...).
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(out_dir, ec); it != fsys::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) continue;
        std::string dos = "C:\\W\\OUT\\" + fsys::relative(it->path(), out_dir).string();
        for (auto& c : dos)
            if (c == '/') c = '\\';
        if (qaro::upper(console).find("EXTRACTING  " + qaro::upper(dos) + "  OK") == std::string::npos) FUZZ_FAIL();
    }
    fsys::remove_all(out_dir, ec);
    return 0;
}
