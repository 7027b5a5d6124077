// Fuzz target: an arbitrary QAROVOR.DAT is verified, listed into the file listing and every
// listed member extracted. Nothing may crash or hang; nothing may change anywhere in the
// sandbox outside the extraction directory; an extraction that failed must leave nothing (no
// torn file, no temporary file) and one that succeeded must have written at most the one file
// it reports, whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_fail.h"
#include "dos/host_file_system.h"
#include "screen/console.h"
#include "screen/key_codes.h"
#include "table/work_area.h"
#include "values/value.h"
#include "tools/package.h"
#include "tools/package_format.h"
#include "host/host.h"

namespace {

namespace fsys = std::filesystem;

// Answers every message with Enter, shows nothing.
class EnterConsole : public qaro::Console {
public:
    void show(const qaro::ScreenModel&) override {}
    int read_key(const qaro::ScreenModel&) override { return qaro::key::kEnter; }
    int poll_key(int) override { return 0; }
    void set_title(std::string_view) override {}
    void restore() override {}
};

// The sandbox: drive C: is <root>/c; the package is C:\QAROVOR.DAT, the listing goes to C:\OUT
// and the members to C:\OUT\X. <root>/above stands beside the drive.
const std::string& sandbox() {
    static const std::string root = [] {
        std::string t = (fsys::temp_directory_path() / "qaro_fuzz_pkg_XXXXXX").string();
        if (!mkdtemp(t.data())) FUZZ_FAIL();
        fsys::create_directories(t + "/c/OUT");
        fsys::create_directories(t + "/above");
        qaro::set_host(qaro::make_host());
        qaro::set_fs(qaro::HostFileSystem::mapped(std::map<char, std::string>{{'C', t + "/c"}}, t + "/c"));
        qaro::set_console(std::make_unique<EnterConsole>());
        return t;
    }();
    return root;
}

// Files (with their sizes) and directories under `dir`, by relative path; `skip` left out.
std::map<std::string, std::uintmax_t> tree(const std::string& dir, const std::string& skip = "") {
    std::map<std::string, std::uintmax_t> out;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(dir, ec); it != fsys::recursive_directory_iterator(); ++it) {
        std::string p = it->path().string();
        if (!skip.empty() && (p == skip || p.rfind(skip + "/", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        std::string rel = fsys::relative(it->path(), dir).string();
        out[rel] = it->is_directory() ? UINTMAX_MAX : it->file_size();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = sandbox();
    const std::string target = root + "/c/OUT/X";
    if (!qaro::fs().write_atomic("C:\\QAROVOR.DAT", std::string(reinterpret_cast<const char*>(data), size))) FUZZ_FAIL();
    qaro::package::Listing listing;
    qaro::package::read_listing("C:\\QAROVOR.DAT", listing, nullptr);
    qaro::package::verify("C:\\QAROVOR.DAT", nullptr);
    if (qaro::LISTA_PLIKOW("C:\\", "C:\\OUT")) {
        auto outside = tree(root, target);
        for (auto& m : listing.members) {
            std::string name = qaro::EXTRACT_NAME(m.path);
            // The host drops a name's trailing dots and blanks, as DOS does ("PODATEK." makes PODATEK).
            std::string made_as = qaro::upper(name);
            while (!made_as.empty() && (made_as.back() == '.' || made_as.back() == ' ')) made_as.pop_back();
            auto before = tree(target);
            bool ok = qaro::EXTRACT_FILE(name, "C:\\", "C:\\OUT\\X");
            auto after = tree(target);
            int written = 0;
            for (auto& [rel, bytes] : after) {
                if (bytes == UINTMAX_MAX) continue;   // directories may be made
                auto was = before.find(rel);
                if (was != before.end() && was->second == bytes) continue;
                const std::string file = qaro::upper(fsys::path(rel).filename().string());
                // A temporary file left (a member may itself be named ~Q...).
                if (file.rfind("~Q", 0) == 0 && file != made_as) FUZZ_FAIL();
                // A file written: only by a success, only under the name asked for, whole.
                if (!ok || ++written > 1) FUZZ_FAIL();
                if (file != made_as) FUZZ_FAIL();
                bool whole = false;
                for (auto& l : listing.members)
                    whole = whole || (l.length == bytes && qaro::EXTRACT_NAME(l.path).rfind(qaro::upper(name), 0) == 0);
                if (!whole) FUZZ_FAIL();
            }
        }
        // Nothing anywhere else in the sandbox changed.
        if (tree(root, target) != outside) FUZZ_FAIL();
    }
    qaro::work_areas().close_all();
    std::error_code ec;
    fsys::remove_all(target, ec);
    return 0;
}
