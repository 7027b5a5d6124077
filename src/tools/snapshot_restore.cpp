// Putting the copy of a system back (tools/snapshot.h): the plan, the checks that keep a restore
// from overwriting later work or tables in use, and the restore itself.
#include <algorithm>
#include <map>

#include "dos/dos_error_text.h"
#include "tools/cleanup.h"
#include "tools/snapshot.h"
#include "tools/snapshot_walk.h"

namespace qaro::snapshot {

using walk::kKeptAttributes;

namespace {

// Slack added per restored file for its last block. Example: a 10,000-byte file put back over a
// 6,000-byte one adds 4,000 + 4,096 = 8,096 bytes to growth; a file that shrinks or keeps its size
// adds 4,096.
constexpr std::uint64_t kPerEntry = 4096;   // a file's last block, beyond its length
constexpr std::size_t kListedLinks = 5;

// Keys are upper-cased so that paths from the walk, the manifest and the journal match whatever
// their letter case.
std::string key_of(std::string_view rel) { return upper(rel); }

// Only these three extensions count as tables for tables_in_use; everything else is never locked.
bool is_table_name(std::string_view name) {
    const std::string ext = upper(extension_of(name));
    return ext == ".DBF" || ext == ".DBN" || ext == ".DBP";
}

// Same form as the guard's list: five names, then "and N more".
std::string links_text(const std::vector<std::string>& links) {
    std::string s;
    for (std::size_t i = 0; i < links.size() && i < kListedLinks; ++i) s += (i ? ", " : "") + links[i];
    if (links.size() > kListedLinks) s += " and " + std::to_string(links.size() - kListedLinks) + " more";
    return s;
}

// Whether the journal explains a file that differs from the copy (`held`: the copy has it): the
// update was changing it when it stopped, or it is still exactly as the update left it (`now` its
// entry, nullptr when gone). Otherwise the suite changed it later; the reason is returned.
std::optional<std::string> later_change(const Journal* journal, const std::string& rel, bool held, const DirEntry* now) {
    // Without a readable journal nothing can be explained, so every difference counts as a later
    // change.
    if (!journal) return "changed (the update's journal cannot be read)";
    auto it = journal->records.find(key_of(rel));
    // A path the journal never names: a file not in the copy was made later, a file in the copy
    // was changed or removed by someone other than the update.
    if (it == journal->records.end()) {
        if (!held) return "made after the copy, not by the update";
        return now ? "changed, though the update never wrote it" : "removed, though the update never removed it";
    }
    const JournalRecord& r = it->second;
    // An intent without a commit means the update was writing the file when it stopped, which
    // explains any state of it.
    if (!r.committed) return std::nullopt;
    // A committed removal explains a file being gone, but not a file that exists again.
    if (!r.present) return now ? std::optional<std::string>("made again after the update removed it") : std::nullopt;
    if (!now) return "removed after the update wrote it";
    // A committed write must match exactly: journal length 2,048 with the file now at 2,050 bytes,
    // or any other timestamp, counts as changed after the update.
    if (now->size != r.length || now->changed != r.stamp) return "changed after the update wrote it";
    return std::nullopt;
}

}  // namespace

// Sums the manifest lengths of Restore actions only; it is the progress total and the bound of the
// staging estimate in restore.
std::uint64_t Plan::bytes() const {
    std::uint64_t n = 0;
    for (const auto& a : actions)
        if (a.kind == Action::Kind::Restore) n += manifest.entries[a.entry].length;
    return n;
}

std::optional<Plan> plan_restore(std::string_view sysdir, const Scope& scope, std::string* error) {
    // Sets the English reason, when asked for, and returns no plan.
    auto bad = [&](std::string why) -> std::optional<Plan> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string where = directory(sysdir);
    if (auto links = links_in_the_way(sysdir, scope); !links.empty())
        return bad("links are in the way, which a restore never follows: " + links_text(links));
    Status status = read_status(sysdir);
    switch (status.kind) {
    case Status::Kind::None: return bad("there is no copy of the system in " + where);
    case Status::Kind::Unreadable: return bad("the state of the copy in " + where + " cannot be read: " + status.error);
    case Status::Kind::Present: break;
    }
    // A copy still being taken cannot be restored; the system was not yet touched by the update.
    if (status.marker.state == State::Taking)
        return bad("the copy in " + where + " is incomplete (it was being taken; the update had not yet changed the system)");
    // A restore with spend_copy moved the files back and cleared has_copy while setting Restored;
    // the copy is gone.
    if (!status.marker.has_copy && status.marker.state == State::Restored)
        return bad("the copy in " + where + " was put back by the last restore, which spent it: the system is as it was "
                   "before the update");
    if (!status.marker.has_copy) return bad("the last update went on without a copy of the system; " + where + " holds none");
    std::string text, why;
    if (!fs().read_all(manifest_path(sysdir), text))
        return bad("the manifest " + manifest_path(sysdir) + " cannot be read: " + dos_error_text(fs().last_error()));
    auto manifest = parse_manifest(text, &why);
    if (!manifest) return bad("the manifest " + manifest_path(sysdir) + " is damaged: " + why);
    std::optional<Journal> journal;
    // An unreadable or unparseable journal leaves j null below, so later_change reports every
    // difference.
    if (fs().read_all(journal_path(sysdir), text)) journal = parse_journal(text, nullptr);

    Plan plan;
    plan.marker = status.marker;
    plan.manifest = std::move(*manifest);
    const std::string root = add_backslash(sysdir);

    // The map holds pointers into tree.entries, which stays alive until the function returns.
    std::map<std::string, const walk::TreeEntry*> now;
    const auto tree = walk::tree(root, &scope, true);
    for (auto& t : tree.entries) now[key_of(t.rel)] = &t;
    std::map<std::string, std::size_t> held;
    // Maps each upper-cased path in the copy to its manifest index.
    for (std::size_t i = 0; i < plan.manifest.entries.size(); ++i) held[key_of(plan.manifest.entries[i].path)] = i;
    const Journal* j = journal ? &*journal : nullptr;

    using K = Action::Kind;
    // What the update made: files first, then directories from the deepest.
    std::vector<Action> remove_dirs;
    // What is on disk but not in the copy, or there with the other kind (a file where the copy has
    // a directory, or the reverse), is removed.
    for (auto& t : tree.entries) {
        auto h = held.find(key_of(t.rel));
        const bool is_dir = (t.entry.attributes & attr::kDirectory) != 0;
        const bool held_as_dir = h != held.end() && plan.manifest.entries[h->second].directory;
        if (h != held.end() && held_as_dir == is_dir) continue;
        if (is_dir) {
            // Directories are collected and added after all file removals.
            remove_dirs.push_back({K::RemoveDir, t.rel, "made by the update"});
        } else {
            plan.actions.push_back({K::RemoveFile, t.rel, "made by the update"});
            // Our temporary files are no work of the suite's.
            if (!is_own_temp_name(base_name(t.rel)))
                if (auto later = later_change(j, t.rel, false, &t.entry)) plan.newer.push_back({t.rel, *later});
        }
    }
    // Descending order puts "DATA\OLD" before "DATA", so each directory's contents go before the
    // directory itself.
    std::sort(remove_dirs.begin(), remove_dirs.end(), [](const Action& a, const Action& b) { return a.path > b.path; });
    plan.actions.insert(plan.actions.end(), remove_dirs.begin(), remove_dirs.end());

    // Restores and attribute changes are collected apart so that they follow all removals and
    // MakeDir actions, attributes last.
    std::vector<Action> files, attributes;
    for (std::size_t i = 0; i < plan.manifest.entries.size(); ++i) {
        const ManifestEntry& e = plan.manifest.entries[i];
        auto n = now.find(key_of(e.path));
        // A file where the copy holds a directory (or the reverse) counts as missing here; the
        // removal loop above already planned its removal.
        const bool present = n != now.end() && ((n->second->entry.attributes & attr::kDirectory) != 0) == e.directory;
        if (e.directory) {
            // A missing directory is made; one that exists only gets its attributes when the kept
            // bits differ.
            if (!present)
                plan.actions.push_back({K::MakeDir, e.path, "missing", i});
            else if ((n->second->entry.attributes & kKeptAttributes) != (e.attributes & kKeptAttributes))
                attributes.push_back({K::SetAttributes, e.path, "attributes", i});
            continue;
        }
        // A missing file is put back, and checked against the journal with no entry on disk.
        if (!present) {
            files.push_back({K::Restore, e.path, "missing", i});
            if (auto later = later_change(j, e.path, true, nullptr)) plan.newer.push_back({e.path, *later});
            continue;
        }
        std::uint64_t length = 0;
        // The CRC is only read when the size already matches; a size mismatch is a change without
        // reading the file.
        auto crc = n->second->entry.size == e.length ? walk::crc_of(root + e.path, &length) : std::nullopt;
        if (!crc || length != e.length || *crc != e.crc) {
            files.push_back({K::Restore, e.path, "changed", i});
            if (auto later = later_change(j, e.path, true, &n->second->entry)) plan.newer.push_back({e.path, *later});
        } else if ((n->second->entry.attributes & kKeptAttributes) != e.attributes) {
            attributes.push_back({K::SetAttributes, e.path, "attributes", i});
            ++plan.unchanged;
        } else {
            ++plan.unchanged;
        }
    }
    // Final order: file removals, directory removals deepest first, directories made, files
    // restored, attributes set.
    plan.actions.insert(plan.actions.end(), files.begin(), files.end());
    plan.actions.insert(plan.actions.end(), attributes.begin(), attributes.end());
    // Later changes are sorted by path for the messages.
    std::sort(plan.newer.begin(), plan.newer.end(), [](const Newer& a, const Newer& b) { return a.path < b.path; });
    return plan;
}

// Reads each file to be restored from the copy and checks its length and CRC against the manifest;
// every mismatch or read failure yields one line.
std::vector<std::string> verify_copies(std::string_view sysdir, const Plan& plan) {
    std::vector<std::string> bad;
    const std::string copy = copy_root(sysdir);
    for (const auto& a : plan.actions) {
        if (a.kind != Action::Kind::Restore) continue;
        const ManifestEntry& e = plan.manifest.entries[a.entry];
        std::uint64_t length = 0;
        auto crc = walk::crc_of(copy + e.path, &length);
        if (!crc)
            bad.push_back(e.path + ": its copy cannot be read (" + dos_error_text(fs().last_error()) + ")");
        else if (length != e.length || *crc != e.crc)
            bad.push_back(e.path + ": its copy differs from the manifest");
    }
    return bad;
}

std::vector<std::string> tables_in_use(std::string_view sysdir, const Scope& scope) {
    std::vector<std::string> in_use;
    const std::string root = add_backslash(sysdir);
    // Only table files outside the scope's exclusions are tried; directories are skipped.
    for (const auto& t : walk::tree(root, &scope, false).entries) {
        if ((t.entry.attributes & attr::kDirectory) || !is_table_name(t.rel)) continue;
        // An exclusive lock needs a file open for writing; a read-only table is asked for a shared one.
        const bool writable = !(t.entry.attributes & attr::kReadOnly);
        auto f = fs().open(root + t.rel, writable ? OpenMode::ReadWrite : OpenMode::Read);
        // A table that cannot be opened at all is skipped and not reported as in use.
        if (!f) continue;
        // A refused lock marks the table as held by another program.
        if (!f->lock(writable ? LockMode::Exclusive : LockMode::Shared)) in_use.push_back(t.rel);
    }
    return in_use;
}

RestoreResult restore(std::string_view sysdir, const Plan& plan, const RestoreOptions& options) {
    using Stop = RestoreResult::Stop;
    RestoreResult result;
    // Records why and which files, and returns the result so far.
    auto stop = [&](Stop why, std::vector<std::string> files) {
        result.stop = why;
        result.files = std::move(files);
        return result;
    };
    // Later changes stop the restore before anything is written unless force is set.
    if (!options.force && !plan.newer.empty()) {
        std::vector<std::string> files;
        for (const auto& n : plan.newer) files.push_back(n.path + ": " + n.why);
        return stop(Stop::NewerData, std::move(files));
    }
    if (auto busy = tables_in_use(sysdir, options.scope); !busy.empty()) return stop(Stop::TableInUse, std::move(busy));

    // Files go in batches (copies beside the old ones, then the renames), after what the update
    // made is removed: the peak is the growth of every file put back plus one batch.
    const std::string root = add_backslash(sysdir);
    std::uint64_t growth = 0, largest = 0, freed = 0;
    for (const auto& a : plan.actions) {
        auto st = fs().stat(root + a.path);
        // Files to be removed release their size before the restores; that space is counted as
        // free below.
        if (a.kind == Action::Kind::RemoveFile && st) freed += st->size;
        if (a.kind != Action::Kind::Restore) continue;
        const std::uint64_t length = plan.manifest.entries[a.entry].length;
        // A missing target, or a directory in its place, counts as size 0.
        const std::uint64_t old = st && !(st->attributes & attr::kDirectory) ? st->size : 0;
        growth += length > old ? length - old + kPerEntry : kPerEntry;
        largest = std::max(largest, length);
    }
    // When free space cannot be read the check is skipped and the restore goes on.
    if (auto free = fs().free_space(root)) {
        // Growth plus one batch of temporaries, capped at the total restored. Example: growth
        // 8,096 and a single 10,000-byte file give needed = 8,096 + min(10,000, kPendingBytes +
        // 10,000) = 18,096.
        const std::uint64_t needed = growth + std::min(plan.bytes(), walk::kPendingBytes + largest);
        if (*free + freed < needed) {
            result.needed = needed;
            result.free = *free + freed;
            return stop(Stop::NoRoom, {});
        }
    }
    // The copy is verified only after the cheaper checks, and before anything is written.
    if (auto damaged = verify_copies(sysdir, plan); !damaged.empty()) return stop(Stop::DamagedCopy, std::move(damaged));

    // What the restore writes is no work of the update's.
    stop_journal();
    // Restoring is written before the first change, so a run stopped midway leaves a marker the
    // guard treats as unfinished.
    if (!set_state(sysdir, State::Restoring))
        return stop(Stop::State, {marker_path(sysdir) + ": " + dos_error_text(fs().last_error())});

    const std::string copy = copy_root(sysdir);
    const std::uint64_t total = plan.bytes();
    std::uint64_t done = 0;
    std::vector<std::string> failed;
    // Must be called right after the failing call, since it reads the file system's last error.
    auto note = [&](const std::string& path, const std::string& what) {
        failed.push_back(path + ": " + what + " (" + dos_error_text(fs().last_error()) + ")");
    };
    // A read-only file is made writable before it is replaced or removed; its own attributes come
    // back from the manifest afterwards.
    auto writable = [&](const std::string& path) {
        // Links are never touched; the read-only bit is cleared keeping only kKeptAttributes.
        if (auto st = fs().stat(path); st && !st->link && (st->attributes & attr::kReadOnly))
            fs().set_attributes(path, st->attributes & ~attr::kReadOnly & kKeptAttributes);
    };
    // Files put back are copied beside their places in batches, summed on the way, flushed
    // together, and only then renamed over the files there.
    struct Staged {
        // Points into plan.actions, which outlives the loop.
        const Action* action;
        std::string tmp;
    };
    std::vector<walk::PendingCopy> pending;
    std::vector<Staged> staged;
    std::uint64_t staged_bytes = 0;
    auto moved = [&](std::uint64_t n) {
        done += n;
        // The total given is never below done, so the bar cannot run past its end.
        if (options.progress) options.progress(done, std::max(total, done));
    };
    // Flushes all pending copies at once; if the flush fails, every staged file is reported with
    // the flush's error and its temporary removed, otherwise each replaces its target and gets the
    // manifest attributes.
    auto put_in_place = [&] {
        std::string failed_file;
        int error = 0;
        const bool flushed = walk::flush_pending(pending, failed_file, error);
        for (const auto& s : staged) {
            const ManifestEntry& e = plan.manifest.entries[s.action->entry];
            const std::string target = root + s.action->path;
            if (!flushed) {
                fs().set_last_error(error);
                note(s.action->path, "cannot be copied back");
                fs().remove_file(s.tmp);
                continue;
            }
            writable(target);
            if (!fs().replace(s.tmp, target)) {
                note(s.action->path, "cannot be replaced");
                fs().remove_file(s.tmp);
                continue;
            }
            if (!fs().set_attributes(target, e.attributes)) note(s.action->path, "its attributes cannot be set");
        }
        staged.clear();
        staged_bytes = 0;
    };
    using K = Action::Kind;
    for (const auto& a : plan.actions) {
        const std::string target = root + a.path;
        // Any other action first places the staged batch, so removals and directory changes keep
        // their planned order relative to restores.
        if (a.kind != K::Restore && !staged.empty()) put_in_place();
        switch (a.kind) {
        case K::RemoveFile:
            writable(target);
            if (!fs().remove_file(target)) note(a.path, "cannot be removed");
            break;
        case K::RemoveDir:
            // remove_tree removes the directory with whatever it still holds.
            if (!walk::remove_tree(target)) note(a.path, "cannot be removed");
            break;
        case K::MakeDir: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            // Only when the manifest says hidden or system are attributes set, and then only
            // hidden, system and archive.
            if (!walk::make_dirs(target))
                note(a.path, "cannot be made");
            else if (e.attributes & (attr::kHidden | attr::kSystem))
                fs().set_attributes(target, e.attributes & (attr::kHidden | attr::kSystem | attr::kArchive));
            break;
        }
        case K::Restore: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            // With spend_copy the copied file itself is moved into place rather than copied; the
            // staged batch is placed first.
            if (options.spend_copy) {
                if (!staged.empty()) put_in_place();
                if (!walk::make_dirs(dir_of(target))) {
                    note(a.path, "cannot be put back");
                    break;
                }
                if (fs().exists(target)) writable(target);
                // The copy was verified above and nothing writes it since (the lock is held): the
                // file itself goes back. A copy on another device than its place is copied instead.
                if (fs().replace(copy + e.path, target)) {
                    if (!fs().set_file_time(target, e.time)) note(a.path, "its date cannot be set");
                    if (!fs().set_attributes(target, e.attributes)) note(a.path, "its attributes cannot be set");
                    moved(e.length);
                    break;
                }
                // A different device falls through to the copying path below; any other error
                // reports the file.
                if (fs().last_error() != doserr::kNotSameDevice) {
                    note(a.path, "cannot be put back");
                    break;
                }
            }
            const std::string tmp = fs().temp_name_beside(target);
            std::uint64_t length = 0;
            std::uint32_t crc = 0;
            int error = 0;
            // Large files are copied on their own with copy_large; smaller ones through
            // copy_summed, whose entry is read from pending.back() below.
            const bool large = e.length >= walk::kLargeFile;
            if (!walk::make_dirs(dir_of(target)) ||
                !(large ? walk::copy_large(copy + e.path, tmp, length, crc, error, moved)
                        : walk::copy_summed(copy + e.path, tmp, length, crc, pending, error, moved))) {
                if (error) fs().set_last_error(error);
                note(a.path, "cannot be copied back");
                fs().remove_file(tmp);
                break;
            }
            // A large file is checked and placed at once, together with whatever batch was staged
            // before it.
            if (large) {
                // On the disk already: it goes in place at once.
                if (length != e.length || crc != e.crc) {
                    fs().remove_file(tmp);
                    failed.push_back(a.path + ": the copy put back differs from the manifest");
                    break;
                }
                staged.push_back({&a, tmp});
                put_in_place();
                break;
            }
            // The manifest's time is stored in this file's pending entry.
            pending.back().time = e.time;
            // A mismatch flushes only this file's pending entry, removes its temporary and reports
            // it; the rest of the batch stays pending.
            if (length != e.length || crc != e.crc) {
                // Changed since it was verified: it is not put in place.
                std::string ignored_file;
                int ignored = 0;
                std::vector<walk::PendingCopy> last;
                last.push_back(std::move(pending.back()));
                pending.pop_back();
                walk::flush_pending(last, ignored_file, ignored);
                fs().remove_file(tmp);
                failed.push_back(a.path + ": the copy put back differs from the manifest");
                break;
            }
            staged.push_back({&a, tmp});
            staged_bytes += length;
            // The batch is placed when it reaches kPendingFlushes files or kPendingBytes bytes.
            if (staged.size() >= walk::kPendingFlushes || staged_bytes >= walk::kPendingBytes) put_in_place();
            break;
        }
        case K::SetAttributes: {
            const ManifestEntry& e = plan.manifest.entries[a.entry];
            // Directories only get hidden, system and archive; files get the manifest's attributes
            // whole.
            unsigned bits = e.directory ? e.attributes & (attr::kHidden | attr::kSystem | attr::kArchive) : e.attributes;
            if (!fs().set_attributes(target, bits)) note(a.path, "its attributes cannot be set");
            break;
        }
        }
    }
    // The last batch is placed before the result is judged.
    if (!staged.empty()) put_in_place();
    // Any failure leaves the marker in Restoring, so the guard later sees the update as
    // unfinished.
    if (!failed.empty()) return stop(Stop::Failed, std::move(failed));
    // With spend_copy the marker records Restored with has_copy false, which plan_restore then
    // refuses as spent.
    if (options.spend_copy) {
        // What stays of the copy cannot be put back again: the marker says the copy is spent.
        Marker m = plan.marker;
        m.state = State::Restored;
        m.has_copy = false;
        if (!write_marker(sysdir, m))
            return stop(Stop::Failed, {marker_path(sysdir) + ": the end of the restore cannot be written (" +
                                       dos_error_text(fs().last_error()) + ")"});
        return result;
    }
    // Otherwise the copy stays usable and only the state becomes Restored.
    if (!set_state(sysdir, State::Restored))
        return stop(Stop::Failed, {marker_path(sysdir) + ": the end of the restore cannot be written (" +
                                   dos_error_text(fs().last_error()) + ")"});
    return result;
}

}  // namespace qaro::snapshot
