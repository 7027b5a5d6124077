// qarotool restore: puts back the copy of a system taken before its last update (tools/snapshot.h),
// so that the system is again the old version, programs and data: every file is verified against
// the manifest and replaced through a temporary file and a rename, and what the update added is
// removed. It refuses, changing nothing, while another update of the system runs, while a table of
// the system is open in another program, and when files changed after the update (the suite was
// used since) unless --force is given. --list shows what a restore would do and changes nothing.
#include <cstdio>

#include "command.h"
#include "system_dir_argument.h"
#include "dos/file_system.h"
#include "host/host.h"
#include "tools/snapshot.h"
#include "tools/system_lock.h"

namespace qaro::tool {
namespace {

// Prints the message with the command's prefix and returns exit code 1. Argument errors add ", 2"
// through the comma operator, which makes the exit code 2.
int fail(const std::string& msg) {
    std::fprintf(stderr, "qarotool restore: %s\n", msg.c_str());
    return 1;
}

// The words for plan actions, printed by --list.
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

// Formats the marker as YYYY-MM-DD HH:MM:SS from the dtos date and the seconds since midnight. For
// example, 45296 seconds gives 45296/3600 = 12, 45296/60 % 60 = 34 and 45296 % 60 = 56, that is
// 12:34:56.
std::string when(const snapshot::Marker& m) {
    if (m.date.empty()) return "at an unknown time";
    std::string d = m.date.dtos();
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", m.seconds / 3600, m.seconds / 60 % 60, m.seconds % 60);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t;
}

// Describes the marker's state in the copy's summary line.
const char* state_text(snapshot::State s) {
    switch (s) {
    case snapshot::State::Taking: return "being taken";
    case snapshot::State::Started: return "the update did not finish";
    case snapshot::State::Finished: return "the update finished";
    case snapshot::State::Restoring: return "a restore did not finish";
    case snapshot::State::Restored: return "already put back once";
    }
    return "";
}

// One decimal of binary megabytes: 5242880 bytes gives "5.0".
std::string megabytes(std::uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

// A bar on standard error, redrawn in place, when someone watches a terminal.
void show_progress(std::uint64_t done, std::uint64_t total) {
    constexpr int kWidth = 40;
    // The part of the 40-character bar that is filled, in proportion to the bytes done. For
    // example, 30 of 120 bytes fill 10 characters; a total of zero draws a full bar.
    const int filled = total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kWidth) : kWidth;
    std::fprintf(stderr, "\rrestoring [%-*s] %s of %s MB", kWidth, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 megabytes(done).c_str(), megabytes(total).c_str());
    // The newline comes only when the count reaches the total, so every redraw before it
    // overwrites the same line through '\r'.
    if (done >= total) std::fprintf(stderr, "\n");
}

// Parses the arguments, takes the lock and checks whether the copy was already spent. It then
// plans the restore, and either lists the plan or carries it out and reports how it stopped.
int run_restore(const std::vector<std::string>& args) {
    std::string sysdir;
    bool list = false, force = false;
    for (const auto& a : args) {
        if (a == "--list")
            list = true;
        else if (a == "--force")
            force = true;
        else if (!a.empty() && a[0] == '-')
            return fail("unknown option " + a), 2;
        else if (sysdir.empty())
            sysdir = a;
        else
            return fail("one system directory only"), 2;
    }
    if (sysdir.empty()) {
        std::fprintf(stderr, "usage: qarotool restore SYSDIR [--list] [--force]\n");
        return 2;
    }
    // A system whose update removed its catalog can still be restored: its copy says what it was.
    std::string error;
    const auto system = resolve_system_dir(sysdir, CatalogRule::OrCopy, &error);
    if (!system) return fail(error);
    // With a trailing backslash, the form used for every snapshot call and message below.
    const std::string dos = add_backslash(system->dos);

    SystemLock lock;
    // The lock is taken before the copy's status is read or planned, and the object holds it for
    // the rest of the function.
    if (auto taken = lock.take(dos); taken != SystemLock::Result::Held) return fail(lock.refusal(taken));

    // A restore spends the copy (its files go back into the system): a second one has nothing left.
    if (const auto status = snapshot::read_status(dos); status.kind == snapshot::Status::Kind::Present &&
                                                        status.marker.state == snapshot::State::Restored &&
                                                        !status.marker.has_copy) {
        std::printf("%s was put back from its copy by an earlier restore; nothing is left to put back\n", dos.c_str());
        return 0;
    }
    // Only plans the restore: the actions, the files changed since the update, the unchanged count
    // and the marker. --list depends on this changing nothing.
    auto plan = snapshot::plan_restore(dos, {}, &error);
    if (!plan) return fail(error);

    std::printf("copy of %s taken %s by %s (%s): %llu files, %llu bytes\n", dos.c_str(), when(plan->marker).c_str(),
                plan->marker.by.empty() ? "?" : plan->marker.by.c_str(), state_text(plan->marker.state),
                static_cast<unsigned long long>(plan->manifest.files()),
                static_cast<unsigned long long>(plan->manifest.bytes()));
    // Only put-back files and removals are counted; made directories and attribute changes are
    // not.
    std::size_t put_back = 0, removed = 0;
    for (const auto& a : plan->actions) {
        if (a.kind == snapshot::Action::Kind::Restore) ++put_back;
        if (a.kind == snapshot::Action::Kind::RemoveFile || a.kind == snapshot::Action::Kind::RemoveDir) ++removed;
    }
    // Goes to standard output for --list and to standard error when a restore is refused.
    auto print_newer = [&](FILE* out) {
        for (const auto& n : plan->newer) std::fprintf(out, "  changed since  %s (%s)\n", n.path.c_str(), n.why.c_str());
    };
    // "1 file" or, for example, "3 files".
    const std::string newer_count = std::to_string(plan->newer.size()) + (plan->newer.size() == 1 ? " file" : " files");
    // --list also checks the copies and returns exit code 1 when a real restore would stop. A
    // damaged copy is checked first, then files changed since the update when --force is not
    // given.
    if (list) {
        for (const auto& a : plan->actions)
            std::printf("  %-16s %s (%s)\n", action_word(a.kind), a.path.c_str(), a.why.c_str());
        print_newer(stdout);
        std::printf("%llu files as in the copy, %zu to put back, %zu to remove\n",
                    static_cast<unsigned long long>(plan->unchanged), put_back, removed);
        auto bad = snapshot::verify_copies(dos, *plan);
        for (const auto& b : bad) std::printf("  damaged copy: %s\n", b.c_str());
        if (!bad.empty()) {
            std::printf("a restore would stop before changing anything: the copy is damaged\n");
            return 1;
        }
        if (!plan->newer.empty() && !force) {
            std::printf("a restore would stop before changing anything: %s changed after the update "
                        "(--force restores over them)\n",
                        newer_count.c_str());
            return 1;
        }
        return 0;
    }

    // The progress bar is drawn only when the standard streams are a terminal, so redirected
    // output carries no '\r' redraws.
    snapshot::RestoreOptions options;
    options.force = force;
    options.spend_copy = true;
    if (host().standard_streams_are_terminal()) options.progress = show_progress;
    const auto result = snapshot::restore(dos, *plan, options);
    using Stop = snapshot::RestoreResult::Stop;
    // Newer data, tables in use and too little room each get their own message; the remaining
    // stops fall through to the per-file lines below.
    switch (result.stop) {
    case Stop::None:
        std::printf("%s is again as it was before the update: %zu files put back, %zu removed, %llu were unchanged\n",
                    dos.c_str(), put_back, removed, static_cast<unsigned long long>(plan->unchanged));
        // With --force, the files changed since the update were overwritten; this line names how
        // many.
        if (force && !plan->newer.empty()) std::printf("the changes made after the update to %s are lost\n", newer_count.c_str());
        return 0;
    case Stop::NewerData:
        print_newer(stderr);
        return fail("nothing restored: " + newer_count + " of " + dos + " changed after the update (the suite was used since); "
                    "qarotool restore --force " + sysdir + " puts the copy back over them");
    case Stop::TableInUse:
        for (const auto& f : result.files) std::fprintf(stderr, "  in use: %s\n", f.c_str());
        return fail("nothing restored: tables of " + dos + " are open in another program (" + result.files.front() +
                    "); close the suite on every workstation first");
    case Stop::NoRoom:
        return fail("nothing restored: the drive of " + dos + " has " + megabytes(result.free) + " MB free, the restore needs " +
                    megabytes(result.needed) + " MB");
    case Stop::DamagedCopy:
    case Stop::State:
    case Stop::Failed: break;
    }
    for (const auto& f : result.files) std::fprintf(stderr, "qarotool restore: not restored: %s\n", f.c_str());
    // Every stop but Failed is reported as nothing restored. Failed means some files went back and
    // others did not, and its message advises a second restore.
    if (result.stop != Stop::Failed) return fail("nothing restored: the copy cannot be put back");
    return fail(std::to_string(result.files.size()) + " of the files could not be restored; " + dos +
                " is not as it was before the update (a second restore completes it)");
}

}  // namespace

// Registers the command with its usage line and its runner.
QAROTOOL_COMMAND("restore", "restore SYSDIR [--list] [--force]\n"
                            "                             put back the copy of the system taken before its\n"
                            "                             last update (--list: show what it would do; --force:\n"
                            "                             also over files changed after the update)",
                 run_restore);

}  // namespace qaro::tool
