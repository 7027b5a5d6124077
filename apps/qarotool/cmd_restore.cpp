// qarotool restore: puts back the copy of a system taken before its last update (tools/snapshot.h),
// so that the system is again the old version, programs and data: every file is verified against
// the manifest and replaced through a temporary file and a rename, and what the update added is
// removed. --list shows what a restore would do and changes nothing.
#include <cstdio>

#include "command.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "tools/snapshot.h"

namespace qaro::tool {
namespace {

int fail(const std::string& msg) {
    std::fprintf(stderr, "qarotool restore: %s\n", msg.c_str());
    return 1;
}

bool is_dos_path(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

const char* action_word(snapshot::Action::Kind k) {
    using K = snapshot::Action::Kind;
    switch (k) {
    case K::RemoveFile: return "remove";
    case K::RemoveDir: return "remove directory";
    case K::MakeDir: return "make directory";
    case K::Restore: return "put back";
    case K::SetAttributes: return "set attributes";
    }
    return "";
}

std::string when(const snapshot::Marker& m) {
    if (m.date.empty()) return "at an unknown time";
    std::string d = m.date.dtos();
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", m.seconds / 3600, m.seconds / 60 % 60, m.seconds % 60);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t;
}

const char* state_text(snapshot::State s) {
    switch (s) {
    case snapshot::State::Taking: return "being taken";
    case snapshot::State::Started: return "the update did not finish";
    case snapshot::State::Finished: return "the update finished";
    case snapshot::State::Restored: return "already put back once";
    }
    return "";
}

int run_restore(const std::vector<std::string>& args) {
    std::string sysdir;
    bool list = false;
    for (const auto& a : args) {
        if (a == "--list")
            list = true;
        else if (!a.empty() && a[0] == '-')
            return fail("unknown option " + a), 2;
        else if (sysdir.empty())
            sysdir = a;
        else
            return fail("one system directory only"), 2;
    }
    if (sysdir.empty()) {
        std::fprintf(stderr, "usage: qarotool restore SYSDIR [--list]\n");
        return 2;
    }
    auto host = HostFileSystem::from_environment();
    std::string dos = sysdir;
    if (!is_dos_path(sysdir)) {
        auto d = host->dos_path_of(sysdir);
        if (!d) return fail(sysdir + ": not inside a drive of QARO_DRIVES (unset: C: is the host root)");
        dos = *d;
    }
    set_fs(std::move(host));
    dos = add_backslash(strip_backslash(fs().full_path(dos)));
    if (!fs().is_dir(strip_backslash(dos))) return fail(sysdir + ": no such directory");

    std::string error;
    auto plan = snapshot::plan_restore(dos, {}, &error);
    if (!plan) return fail(error);

    std::printf("copy of %s taken %s by %s (%s): %llu files, %llu bytes\n", dos.c_str(), when(plan->marker).c_str(),
                plan->marker.by.empty() ? "?" : plan->marker.by.c_str(), state_text(plan->marker.state),
                static_cast<unsigned long long>(plan->manifest.files()),
                static_cast<unsigned long long>(plan->manifest.bytes()));
    std::size_t put_back = 0, removed = 0;
    for (const auto& a : plan->actions) {
        if (a.kind == snapshot::Action::Kind::Restore) ++put_back;
        if (a.kind == snapshot::Action::Kind::RemoveFile || a.kind == snapshot::Action::Kind::RemoveDir) ++removed;
    }
    if (list) {
        for (const auto& a : plan->actions)
            std::printf("  %-16s %s (%s)\n", action_word(a.kind), a.path.c_str(), a.why.c_str());
        std::printf("%llu files as in the copy, %zu to put back, %zu to remove\n",
                    static_cast<unsigned long long>(plan->unchanged), put_back, removed);
        auto bad = snapshot::verify_copies(dos, *plan);
        for (const auto& b : bad) std::printf("  damaged copy: %s\n", b.c_str());
        if (!bad.empty()) {
            std::printf("a restore would stop before changing anything: the copy is damaged\n");
            return 1;
        }
        return 0;
    }

    auto failed = snapshot::restore(dos, *plan);
    if (!failed.empty()) {
        for (const auto& f : failed) std::fprintf(stderr, "qarotool restore: not restored: %s\n", f.c_str());
        return fail(std::to_string(failed.size()) + " of the files could not be restored; " + dos +
                    " is not as it was before the update");
    }
    std::printf("%s is again as it was before the update: %zu files put back, %zu removed, %llu were unchanged\n",
                dos.c_str(), put_back, removed, static_cast<unsigned long long>(plan->unchanged));
    return 0;
}

}  // namespace

QAROTOOL_COMMAND("restore", "restore SYSDIR [--list]     put back the copy of the system taken before its\n"
                            "                             last update (--list: show what it would do)",
                 run_restore);

}  // namespace qaro::tool
