// The dry run copies the system directory (without its pre-update copy) into a scratch directory
// outside it, maps the system's drive letter to that scratch directory alone, so that the
// migration finds the copy under the very same DOS path and nothing else of the machine, runs the
// migration there and compares every table before and after. Tables the catalog places outside the
// system directory are not part of the copy: the dry run shows them as missing.
#include "migrate_dry_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "instal/run_start.h"
#include "services/snapshot_dir.h"
#include "migration_outcome.h"
#include "modyfik/kit_reporter.h"
#include "modyfik/modyfik.h"
#include "modyfik/quiet_reporter.h"
#include "modyfik/structure_change.h"
#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/host_time.h"
#include "dos/host_file_system.h"
#include "screen/console.h"
#include "screen/kit.h"
#include "screen/polish_text.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "tools/cleanup.h"
#include "tools/snapshot.h"

namespace qaro::tool {
namespace {

constexpr unsigned kListAll = attr::kHidden | attr::kSystem | attr::kDirectory;
constexpr unsigned kKept = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
constexpr const char* kLockName = "DRYRUN.LCK";   // held in a scratch copy while its dry run runs

int fail(const std::string& msg) {
    std::fprintf(stderr, "qarotool migrate --dry-run: %s\n", msg.c_str());
    return 1;
}

std::string utf8(const std::string& digraph) { return oem_to_utf8(P(digraph), polish_standard()); }

bool is_table_name(std::string_view name) {
    const std::string ext = upper(extension_of(name));
    return ext == ".DBF" || ext == ".DBN" || ext == ".DBP";
}

// ---- the copy ----

// Copies the tree under `from` into `to` (both ending with a backslash) with the files' attributes;
// at the top the system's pre-update copy and its lock are left out, everywhere our own temporary
// files. A link stops the copy: nothing outside the system is read.
bool copy_tree(const std::string& from, const std::string& to, bool top, std::string& error) {
    if (!fs().is_dir(strip_backslash(to)) && !fs().make_dir(strip_backslash(to))) {
        error = to + ": " + dos_error_text(fs().last_error());
        return false;
    }
    for (auto& e : fs().list(from + "*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        if (top && (is_snapshot_dir_name(e.name) || equal_nocase(e.name, kLockFileName))) continue;
        if (e.link) {
            error = from + e.name + ": a link, which the dry run does not follow";
            return false;
        }
        if (e.attributes & attr::kDirectory) {
            // A dry run's scratch copy is never part of the system, wherever the host's temporary
            // directory leads: copying it would copy the copy into itself.
            if (fs().is_file(from + e.name + "\\" + kLockName)) continue;
            if (!copy_tree(from + e.name + "\\", to + e.name + "\\", false, error)) return false;
            continue;
        }
        if (is_own_temp_name(e.name)) continue;
        if (!fs().copy_file(from + e.name, to + e.name, false)) {
            error = from + e.name + ": " + dos_error_text(fs().last_error());
            return false;
        }
        fs().set_attributes(to + e.name, e.attributes & kKept);
    }
    return true;
}

// ---- the survey of the tables ----

struct TableInfo {
    std::string name;   // relative to the system directory, as on disk
    Structure fields;
    std::uint64_t live = 0;
    std::uint64_t deleted = 0;
    std::string error;   // the table could not be read
};
using Survey = std::map<std::string, TableInfo>;   // by upper-case relative path

TableInfo read_table(const std::string& path, const std::string& rel) {
    TableInfo info;
    info.name = rel;
    auto t = DbfTable::open(path, {true, true}, info.error);
    if (!t) return info;
    info.fields = t->structure();
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) {
            info.error = t->error();
            break;
        }
        ++(t->deleted() ? info.deleted : info.live);
    }
    return info;
}

void survey(const std::string& root, const std::string& rel, Survey& out) {
    for (auto& e : fs().list(root + rel + "*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string child = rel + e.name;
        if (e.attributes & attr::kDirectory) {
            // The migration's material and working files are no tables of the system.
            if (rel.empty() && snapshot::is_installer_own(e.name)) continue;
            survey(root, child + "\\", out);
        } else if (is_table_name(e.name)) {
            out[upper(child)] = read_table(root + child, child);
        }
    }
}

// ---- the report ----

std::string field_text(const FieldDef& f) {
    std::string s = f.name + " " + std::string(1, f.type) + " " + std::to_string(f.width);
    if (f.decimals) s += "." + std::to_string(f.decimals);
    return s;
}

std::string records_text(const TableInfo& t) {
    std::string s = std::to_string(t.live);
    if (t.deleted) s += " (+" + std::to_string(t.deleted) + " marked deleted)";
    return s;
}

// Fields added, removed, widened and otherwise changed, one line each kind.
std::vector<std::string> structure_changes(const Structure& before, const Structure& after) {
    std::vector<std::string> added, removed, widened, changed;
    for (const FieldChange& c : change_to(before, after).changes) {
        const FieldDef& f = c.field;
        const FieldDef* old = find_field(before, f.name);
        switch (c.kind) {
        case FieldChange::Kind::Add: added.push_back(field_text(f)); break;
        case FieldChange::Kind::Drop: removed.push_back(f.name); break;
        case FieldChange::Kind::Widen:
            widened.push_back(field_text(*old) + " -> " + std::to_string(f.width) +
                              (f.decimals ? "." + std::to_string(f.decimals) : std::string()));
            break;
        case FieldChange::Kind::Redefine:
            changed.push_back(field_text(*old) + " -> " + field_text(f).substr(f.name.size() + 1));
            break;
        }
    }
    std::vector<std::string> out;
    auto line = [&](const char* what, const std::vector<std::string>& items) {
        if (items.empty()) return;
        std::string s = std::string(what) + ": ";
        for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
        out.push_back(s);
    };
    line("fields added", added);
    line("fields removed", removed);
    line("fields widened", widened);
    line("fields changed", changed);
    return out;
}

const char* action_word(TableAction a) {
    switch (a) {
    case TableAction::Rebuilt: return "rebuilt";
    case TableAction::Copied: return "copied from the new version";
    case TableAction::Changed: return "merged or changed";
    case TableAction::Removed: return "removed";
    }
    return "";
}

// The key of an event's table: its path relative to the system directory, upper case.
std::string event_key(const std::string& table, const std::string& sysdir) {
    std::string u = upper(table);
    const std::string prefix = upper(add_backslash(sysdir));
    if (u.rfind(prefix, 0) == 0) u = u.substr(prefix.size());
    while (u.rfind(".\\", 0) == 0) u = u.substr(2);
    return u;
}

// The report's last part: how many tables each action touched, the records, the values cut and
// the warnings, in one line.
struct Totals {
    std::map<TableAction, std::size_t> tables;
    std::uint64_t records_before = 0, records_after = 0, cut = 0;
};

std::string summary_line(const Totals& t, std::size_t warnings) {
    auto count = [&](TableAction a) {
        auto i = t.tables.find(a);
        return std::to_string(i == t.tables.end() ? 0 : i->second);
    };
    return "summary: tables rebuilt " + count(TableAction::Rebuilt) + ", copied " + count(TableAction::Copied) +
           ", changed " + count(TableAction::Changed) + ", removed " + count(TableAction::Removed) + "; records " +
           std::to_string(t.records_before) + " -> " + std::to_string(t.records_after) + "; values cut by a narrower field " +
           std::to_string(t.cut) + "; warnings " + std::to_string(warnings);
}

void print_report(const std::string& sysdir, const Survey& before, const Survey& after, const MigrationState& st) {
    std::map<std::string, std::vector<std::string>> actions;   // by key: "rebuilt (MODYFIK)"...
    std::map<std::string, std::string> names;
    std::map<std::string, std::uint64_t> cut;   // by key
    Totals totals;
    for (const auto& [table, n] : st.cut_values) {
        cut[event_key(table, sysdir)] += n;
        totals.cut += n;
    }
    for (const auto& [k, t] : before) totals.records_before += t.live;
    for (const auto& [k, t] : after) totals.records_after += t.live;
    std::map<std::string, std::map<TableAction, bool>> touched;
    for (const auto& e : st.events) touched[event_key(e.table, sysdir)][e.action] = true;
    for (const auto& [k, kinds] : touched)
        for (const auto& [a, _] : kinds) ++totals.tables[a];
    for (const auto& e : st.events) {
        std::string key = event_key(e.table, sysdir);
        std::string what = std::string(action_word(e.action)) + " (" + e.step + ")";
        auto& list = actions[key];
        if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
        names.emplace(key, e.table);
    }
    std::map<std::string, bool> keys;
    for (auto& [k, t] : before) keys[k] = true, names[k] = t.name;
    for (auto& [k, t] : after) keys[k] = true, names[k] = t.name;
    for (auto& [k, a] : actions) keys[k] = true;

    for (auto& [key, _] : keys) {
        auto b = before.find(key);
        auto a = after.find(key);
        const bool was = b != before.end(), is = a != after.end();
        std::string head = names[key] + ": ";
        auto act = actions.find(key);
        if (act != actions.end()) {
            for (std::size_t i = 0; i < act->second.size(); ++i) head += (i ? ", " : "") + act->second[i];
        } else {
            head += !was && is ? "new" : was && !is ? "gone" : "left alone";
        }
        std::printf("%s\n", head.c_str());
        if (!was && !is) continue;   // a file that is no table (a document, a variable file)
        if (was && !b->second.error.empty()) std::printf("    cannot be read before: %s\n", b->second.error.c_str());
        if (is && !a->second.error.empty()) std::printf("    cannot be read after: %s\n", a->second.error.c_str());
        if (was && is) {
            std::string rb = records_text(b->second), ra = records_text(a->second);
            if (rb == ra)
                std::printf("    records %s\n", rb.c_str());
            else
                std::printf("    records %s -> %s\n", rb.c_str(), ra.c_str());
            for (const auto& l : structure_changes(b->second.fields, a->second.fields)) std::printf("    %s\n", l.c_str());
            if (auto c = cut.find(key); c != cut.end())
                std::printf("    values cut by a narrower field: %llu\n", static_cast<unsigned long long>(c->second));
        } else if (was) {
            std::printf("    records %s -> none\n", records_text(b->second).c_str());
        } else {
            std::printf("    records none -> %s\n", records_text(a->second).c_str());
        }
    }
    std::printf("questions asked:%s\n", st.questions.empty() ? " none" : "");
    for (std::size_t i = 0; i < st.questions.size(); ++i)
        std::printf("  %s -> %s\n", utf8(st.questions[i]).c_str(),
                    i < st.answers.size() ? utf8(st.answers[i]).c_str() : "(no answer)");
    const auto warnings = std::count_if(st.problems.begin(), st.problems.end(),
                                        [](const Problem& p) { return p.severity == Severity::Warning; });
    std::printf("%s\n", summary_line(totals, static_cast<std::size_t>(warnings)).c_str());
}

// ---- the scratch copy ----

constexpr const char* kScratchPrefix = "qaro-dry-run-";
constexpr int kStaleSeconds = 60;   // a scratch copy without a lock older than this was abandoned

// Removes the tree `dir` (a DOS path without a trailing backslash) of `drive`, read-only files
// too; a link is removed, never followed. What cannot be removed stays.
void remove_tree(FileSystem& drive, const std::string& dir) {
    for (auto& e : drive.list(dir + "\\*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = dir + "\\" + e.name;
        if ((e.attributes & attr::kDirectory) && !e.link) {
            remove_tree(drive, path);
            continue;
        }
        if (e.attributes & attr::kReadOnly) drive.set_attributes(path, 0);
        drive.remove_file(path);
    }
    drive.remove_dir(dir);
}

class Scratch;
// The scratch copy of the running dry run, removed at an interrupt or a fatal signal too.
Scratch* g_scratch = nullptr;
void remove_scratch_at_signal();

// A scratch directory of the host's temporary directory, held by a lock for as long as its dry run
// runs, so that the next dry run can tell a stale one (its run was killed) from one in use. The
// temporary directory is reached as a drive of its own.
class Scratch {
public:
    // Removes the stale scratch copies of earlier runs and makes a new one.
    static std::unique_ptr<Scratch> make(std::string& error) {
        const auto base = host().temp_directory();
        if (!base) {
            error = "the host has no temporary directory";
            return nullptr;
        }
        std::unique_ptr<FileSystem> drive = HostFileSystem::mapped({{kDrive, *base}}, *base);
        if (!drive->is_dir(std::string(1, kDrive) + ":\\")) {
            error = "the temporary directory " + *base + " cannot be read";
            return nullptr;
        }
        remove_stale(*drive);
        std::mt19937 rng{std::random_device{}()};
        for (int i = 0; i < 100; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%06x", kScratchPrefix, static_cast<unsigned>(rng() & 0xFFFFFF));
            const std::string dir = std::string(1, kDrive) + ":\\" + name;
            if (drive->exists(dir) || !drive->make_dir(dir)) continue;
            std::unique_ptr<Scratch> s(new Scratch(std::move(drive), dir, *base));
            s->lock_ = s->drive_->create(dir + "\\" + kLockName);
            if (!s->lock_ || !s->lock_->lock(LockMode::Exclusive)) {
                error = "cannot lock the scratch directory " + s->host_path_;
                return nullptr;
            }
            g_scratch = s.get();
            host().on_fatal_signal(remove_scratch_at_signal);
            return s;
        }
        error = "cannot make a scratch directory in " + *base;
        return nullptr;
    }
    ~Scratch() {
        if (lock_) lock_->close();
        lock_.reset();
        remove();
        if (g_scratch == this) g_scratch = nullptr;
    }
    // The scratch directory on the host.
    const std::string& host_path() const { return host_path_; }
    void remove() { remove_tree(*drive_, dir_); }

private:
    static constexpr char kDrive = 'Z';

    Scratch(std::unique_ptr<FileSystem> drive, std::string dir, const std::string& base)
        : drive_(std::move(drive)), dir_(std::move(dir)) {
        host_path_ = drive_->host_path(dir_).value_or(base);
    }

    // A scratch copy whose lock nobody holds (or that never got one and is older than a minute)
    // belongs to a run that was killed.
    static void remove_stale(FileSystem& drive) {
        const std::string top = std::string(1, kDrive) + ":\\";
        const std::int64_t now = unix_now();
        for (auto& e : drive.list(top + kScratchPrefix + "*", kListAll)) {
            if (!(e.attributes & attr::kDirectory) || e.link) continue;
            const std::string dir = top + e.name;
            const std::string lock = dir + "\\" + kLockName;
            bool stale;
            if (drive.is_file(lock)) {
                auto f = drive.open(lock, OpenMode::ReadWrite);
                stale = f && f->lock(LockMode::Exclusive);
            } else {
                const auto made = unix_seconds_of(e.time);
                stale = made && now - *made > kStaleSeconds;
            }
            if (stale) remove_tree(drive, dir);
        }
    }

    std::unique_ptr<FileSystem> drive_;
    std::string dir_;         // Z:\qaro-dry-run-xxxxxx
    std::string host_path_;
    std::unique_ptr<File> lock_;
};

void remove_scratch_at_signal() {
    if (g_scratch) g_scratch->remove();
}

}  // namespace

int migrate_dry_run(const std::string& sysdir, bool full) {
    const char letter = sysdir[0];
    auto drive_root = fs().host_path(std::string(1, letter) + ":\\");
    auto system_host = fs().host_path(sysdir);
    if (!drive_root || !system_host) return fail(sysdir + ": not on a mapped drive");
    if (snapshot::read_status(sysdir).update_unfinished())
        std::printf("note: the last update of %s did not finish; the dry run migrates the data as it is\n", sysdir.c_str());

    std::string error;
    auto made = Scratch::make(error);
    if (!made) return fail(error);
    const std::string& scratch = made->host_path();
    // A scratch copy inside the system would be copied into itself.
    if (HostFileSystem::mapped({{letter, *system_host}}, *system_host)->dos_path_of(scratch))
        return fail("the temporary directory " + scratch +
                    " lies inside the system directory; point the host's temporary directory (TMPDIR, on Windows TEMP) elsewhere");

    // Copy: the system's drive and the scratch directory side by side.
    const char other = letter == 'Z' ? 'Y' : 'Z';
    const std::string rel = sysdir.size() > 3 ? sysdir.substr(3) : std::string();   // "QARO\FIRMA"
    {
        auto both = HostFileSystem::mapped({{letter, *drive_root}, {other, scratch}}, scratch);
        set_fs(std::move(both));
        std::string to = std::string(1, other) + ":\\";
        std::size_t at = 0;
        while (at < rel.size()) {   // the directories above the system directory
            std::size_t end = rel.find('\\', at);
            if (end == std::string::npos) break;
            to += rel.substr(at, end - at) + "\\";
            fs().make_dir(strip_backslash(to));
            at = end + 1;
        }
        if (!copy_tree(add_backslash(sysdir), std::string(1, other) + ":\\" + (rel.empty() ? "" : rel + "\\"), true, error))
            return fail("the copy failed: " + error);
    }
    // From here on the system's drive letter is the scratch directory alone.
    set_fs(HostFileSystem::mapped({{letter, scratch}}, scratch));
    if (!fs().set_current_drive(letter) || !fs().change_dir(sysdir)) return fail("the copy cannot be made the current directory");

    Survey before, after;
    survey(add_backslash(sysdir), "", before);

    // Without a terminal the questions get the answers an unattended update gives them, and none
    // has one: such a question stops the dry run, naming it.
    const bool screen = console_possible();
    begin_run(screen);
    KitReporter on_screen(KitReporter::Options{false, false});
    QuietReporter quiet(QuietReporter::Answers::None);
    MigrationState st;
    st.qaro_pl = full;
    st.reporter = screen ? static_cast<MigrationReporter*>(&on_screen) : &quiet;
    const MigrationOutcome outcome = MODYFIK(st);
    if (screen) {
        STARY_GEN();
        console().restore();
    }

    survey(add_backslash(sysdir), "", after);
    std::printf("dry run of the migration of %s on a copy in %s; %s itself is not changed\n", sysdir.c_str(),
                scratch.c_str(), sysdir.c_str());
    if (outcome.ending == Ending::Stopped)
        std::printf("the migration stopped: %s; the tables below are as it left them\n", outcome.stop_reason().c_str());
    print_report(sysdir, before, after, st);
    for (const auto& q : st.unanswered)
        std::fprintf(stderr,
                     "qarotool migrate --dry-run: the question \"%s\" has no answer without a terminal; run the dry run "
                     "on a terminal or with QARO_KEYS\n",
                     utf8(q).c_str());
    return report_outcome("migrate --dry-run", outcome);
}

}  // namespace qaro::tool
