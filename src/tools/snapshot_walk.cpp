/*
 * Walks a directory tree in name order into a flat list, with each directory ahead of what it
 * holds, and reports links without entering them; size totals, deletion and CRC sums build on the
 * same listings. Small files are copied by copy_summed through one buffer per thread, summed while
 * written, and left open in a pending list that flush_pending later flushes on up to eight threads
 * and closes in list order. copy_large leaves the copying to the file system and sums the finished
 * copy with crc_of.
 */
#include "tools/snapshot_walk.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "dos/checksum.h"
#include "tools/cleanup.h"

namespace qaro::snapshot::walk {

namespace {

// Recursive helper of tree. `rel` is empty only for the root, so child paths get no leading
// backslash: rel "A" and entry "B" list directory root + "A\" and give "A\B". Scope exclusions
// apply only at the top level, and temporaries are dropped only when a scope is given and only for
// files, never directories.
void visit(const std::string& root, const std::string& rel, const Scope* scope, bool with_temporaries, Tree& out) {
    const std::string dir = rel.empty() ? root : root + rel + "\\";
    auto entries = fs().list(dir + "*.*", kListAll);
    // Sorting by name gives an order that does not depend on the order the host lists entries in.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        if (scope && rel.empty() && scope->excluded(e.name)) continue;
        std::string child = rel.empty() ? e.name : rel + "\\" + e.name;
        // Links are taken before the directory test, so a linked directory is recorded but never
        // descended into.
        if (e.link) {
            out.links.push_back(std::move(child));
            continue;
        }
        const bool is_dir = (e.attributes & attr::kDirectory) != 0;
        if (!is_dir && scope && !with_temporaries && is_own_temp_name(e.name)) continue;
        out.entries.push_back({child, e});
        // The directory is pushed before its recursion, which keeps each directory ahead of its
        // contents.
        if (is_dir) visit(root, child, scope, with_temporaries, out);
    }
}

// Blocks small enough to stay in the processor's cache between the read, the sum and the write;
// progress is told once per megabyte.
constexpr std::size_t kCopyBlock = 128 << 10;
// 1 << 20 bytes is one MiB; with 128 KiB blocks that is one report per eight full blocks.
constexpr std::uint64_t kProgressStep = 1 << 20;
// Upper bound only: flush_pending starts no more threads than there are pending copies.
constexpr unsigned kFlushThreads = 8;

}  // namespace

Tree tree(const std::string& root, const Scope* scope, bool with_temporaries) {
    Tree out;
    // The root is made to end in a backslash because visit joins it to relative paths by plain
    // concatenation.
    visit(add_backslash(root), "", scope, with_temporaries, out);
    return out;
}

std::uint64_t bytes_under(const std::string& dir) {
    std::uint64_t n = 0;
    // No scope and temporaries included, so every file counts; directory entries are listed but
    // their sizes are not added.
    for (auto& t : tree(dir, nullptr, true).entries)
        if (!(t.entry.attributes & attr::kDirectory)) n += t.entry.size;
    return n;
}

bool is_link(const std::string& path) {
    auto st = fs().stat(strip_backslash(path));
    return st && st->link;
}

bool remove_tree(const std::string& dir) {
    const std::string bare = strip_backslash(dir);
    auto st = fs().stat(bare);
    // A path that cannot be stat'ed counts as removed only when exists also reports it gone.
    if (!st) return !fs().exists(bare);
    if (st->link) return false;
    if (!(st->attributes & attr::kDirectory)) return false;
    bool all = true;
    for (auto& e : fs().list(add_backslash(bare) + "*.*", kListAll)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = add_backslash(bare) + e.name;
        if (e.link) {
            // The call comes before `&& all` so it still runs after an earlier failure; removal
            // goes on and only the result records the loss.
            all = fs().remove_file(path) && all;
        } else if (e.attributes & attr::kDirectory) {
            all = remove_tree(path) && all;
        } else {
            // Read-only, hidden and system attributes are cleared first so that remove_file is not
            // refused for them.
            if (e.attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem)) fs().set_attributes(path, 0);
            all = fs().remove_file(path) && all;
        }
    }
    // The directory itself goes last, once its entries have been tried.
    return fs().remove_dir(bare) && all;
}

bool make_dirs(const std::string& path) {
    std::string p = strip_backslash(path);
    if (fs().is_dir(p)) return true;
    std::string parent = dir_of(p);
    // Parents are made from the top down by recursion; `parent != p` ends it when dir_of returns
    // the path unchanged.
    if (!parent.empty() && parent != p && !fs().is_dir(parent) && !make_dirs(parent)) return false;
    return fs().make_dir(p);
}

std::optional<std::uint32_t> crc_of(const std::string& path, std::uint64_t* length) {
    auto f = fs().open(path, OpenMode::Read);
    if (!f) return std::nullopt;
    auto size = f->size();
    if (!size) return std::nullopt;
    std::uint32_t crc = 0;
    if (!file_checksum(*f, *size, false, crc)) return std::nullopt;
    // `length` is written only on success and only when a pointer was given.
    if (length) *length = *size;
    return crc;
}

bool copy_summed(const std::string& from, const std::string& to, std::uint64_t& length, std::uint32_t& crc,
                 std::vector<PendingCopy>& pending, int& error, const std::function<void(std::uint64_t)>& moved) {
    auto in = fs().open(from, OpenMode::Read);
    if (!in) return (error = fs().last_error()), false;
    auto out = fs().create(to);
    if (!out) return (error = fs().last_error()), false;
    // thread_local gives each thread its own 128 KiB buffer, reused across calls, so copies on
    // different threads never share one.
    static thread_local std::vector<unsigned char> buf(kCopyBlock);
    crc = 0;
    length = 0;
    std::uint64_t untold = 0;
    for (;;) {
        long long n = in->read(buf.data(), buf.size());
        if (n < 0) return (error = in->last_error() ? in->last_error() : doserr::kReadFault), false;
        if (n == 0) break;
        // A short write counts as a failure, with kWriteFault when the file reports no error.
        if (out->write(buf.data(), static_cast<std::size_t>(n)) != n) {
            error = out->last_error() ? out->last_error() : doserr::kWriteFault;
            return false;
        }
        crc = crc32_update(crc, buf.data(), static_cast<std::size_t>(n));
        length += static_cast<std::uint64_t>(n);
        untold += static_cast<std::uint64_t>(n);
        // A 300 KiB file reads as 128, 128 and 44 KiB; `untold` never reaches one MiB, so `moved`
        // is called once, after the loop, with 300 KiB.
        if (moved && untold >= kProgressStep) {
            moved(untold);
            untold = 0;
        }
    }
    if (moved && untold) moved(untold);
    // The copy stays open and unflushed; its time field is left value-initialised here.
    pending.push_back({std::move(out), from, {}});
    return true;
}

bool flush_pending(std::vector<PendingCopy>& pending, std::string& file, int& error) {
    // char rather than bool, because std::vector<bool> packs bits and threads writing neighbouring
    // elements would race.
    std::vector<char> ok(pending.size(), 1);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each thread takes the next unclaimed index from the atomic counter, so every copy is
        // flushed exactly once.
        for (std::size_t i; (i = next++) < pending.size();) ok[i] = pending[i].file->flush() ? 1 : 0;
    };
    // With three pending copies this is three: the caller and two helpers. With none it is zero,
    // and work returns at once.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(kFlushThreads, pending.size()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
    bool all = true;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // The path is read before close and reset, which end the file object.
        const std::string path = pending[i].file->path();
        const bool closed = pending[i].file->close();
        // Only the first failure is named; later copies are still closed and released.
        if (all && (!ok[i] || !closed)) {
            all = false;
            file = pending[i].source;
            error = pending[i].file->last_error() ? pending[i].file->last_error() : doserr::kWriteFault;
        }
        pending[i].file.reset();
        // Times are given only while no copy has failed, so copies after the first failure keep
        // the time the host gave them.
        if (all) fs().set_file_time(path, pending[i].time);
    }
    pending.clear();
    return all;
}

bool copy_large(const std::string& from, const std::string& to, std::uint64_t& length, std::uint32_t& crc, int& error,
                const std::function<void(std::uint64_t)>& moved) {
    std::uint64_t told = 0;
    // The host reports running totals; tell turns them into increments and ignores totals not
    // above what was already told: 400 then 900 KiB give moved(400) and moved(500).
    auto tell = [&](std::uint64_t copied) {
        if (moved && copied > told) moved(copied - told);
        told = std::max(told, copied);
    };
    if (!fs().copy_file_with_progress(from, to, false, tell)) return (error = fs().last_error()), false;
    // The sum is read back from the copy, not from the source.
    auto sum = crc_of(to, &length);
    if (!sum) return (error = fs().last_error() ? fs().last_error() : doserr::kReadFault), false;
    crc = *sum;
    // Reports whatever part of the final length the host's progress did not reach.
    tell(length);
    return true;
}

}  // namespace qaro::snapshot::walk
