/*
 * Keeps a whole host file tree in memory: file, directory and link nodes hang from one root in a
 * State that MemoryHostFiles shares with every MemoryHostFile it opens, all under the State's one
 * mutex. Each path call resolves names through walk, which follows links and yields canonical
 * steps, then acts on the final node through at_node or on the parent directory through in_parent.
 * An open file holds its node by shared pointer, so a removed file keeps its bytes until its last
 * open closes. A byte count checked against an optional capacity gives kDiskFull and free_space.
 */
#include "host/memory/memory_host_files.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace qaro {

namespace {

// The attribute bits set_attributes keeps; any other bit given is dropped.
constexpr unsigned kKeptBits = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
// How many links one walk follows before it gives up with kAccessDenied, which also ends a loop of
// links.
constexpr int kMaxLinkDepth = 40;
constexpr std::uint64_t kUnlimited = std::uint64_t(1) << 50;   // what free_space tells with no limit

enum class NodeKind { File, Dir, Link };

// One entry of the tree; which fields matter depends on kind. id comes from State::next_id and is
// reported as HostStat::file, so a link and the node it leads to report the same file.
struct Node {
    NodeKind kind = NodeKind::File;
    std::uint64_t id = 0;
    unsigned attributes = 0;
    std::int64_t stamp = 0;   // nanoseconds since 1970
    std::string data;                                    // a file's bytes
    std::map<std::string, std::shared_ptr<Node>> children;   // a directory's names
    std::string target;                                  // a link's
    // Locks held on a file, by open.
    std::vector<const void*> shared_holders;
    // The open holding an exclusive lock, or null; these pointers and shared_holders identify
    // MemoryHostFile objects and are never dereferenced.
    const void* exclusive_holder = nullptr;
};

// One node on a walked path with the canonical path that reaches it; real_path returns the last
// one's.
struct Step {
    std::shared_ptr<Node> node;
    std::string path;   // canonical, "/" for the root
};

// Empty pieces are dropped: "//a///b/" gives {"a", "b"} and "/" gives nothing, so a walk of "/"
// stays at the root.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        auto j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Avoids a doubled slash at the root: join("/", "x") is "/x", join("/a", "x") is "/a/x".
std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

}  // namespace

// The tree and counters shared by MemoryHostFiles and its open files; the helpers below never lock
// mutex themselves, so every caller holds it around them.
struct MemoryHostFiles::State {
    mutable std::mutex mutex;
    std::shared_ptr<Node> root;
    std::string cwd = "/";
    std::uint64_t next_id = 1;
    std::int64_t last_stamp = 0;
    std::uint64_t used = 0;                       // bytes in files reachable or open
    std::optional<std::uint64_t> capacity;        // used + free; nothing: no limit

    // Example: if the clock reads 5000 again after a stamp of 5000, the next stamp is 5001.
    std::int64_t now() {
        auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        // Every change gets a later stamp than the one before, however fast they come.
        last_stamp = std::max<std::int64_t>(t, last_stamp + 1);
        return last_stamp;
    }
    // New files start empty with the archive bit; directories and links start with no attributes.
    // Each node gets a fresh id.
    std::shared_ptr<Node> make(NodeKind kind) {
        auto n = std::make_shared<Node>();
        n->kind = kind;
        n->id = next_id++;
        n->stamp = now();
        if (kind == NodeKind::File) n->attributes = attr::kArchive;
        return n;
    }
    // A relative path is taken against cwd, which set_working_dir stores as given.
    std::string absolute(const std::string& path) const {
        return !path.empty() && path[0] == '/' ? path : join(cwd, path);
    }

    // Where a path leads. On success `to` holds the steps from the root; when only the last name
    // is missing, `missing` holds it and the last step is its directory. A link on the way is
    // followed, the last one only with `follow_last`.
    int walk(const std::string& path, bool follow_last, std::vector<Step>& to, std::string& missing, int depth = 0) const {
        // Each walk starts again from the root, a relative path first made absolute.
        to.assign(1, Step{root, "/"});
        missing.clear();
        auto parts = split(absolute(path));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const std::string& part = parts[i];
            auto& cur = to.back();
            // Checked before '.' and '..', so "/file/." is kPathNotFound too.
            if (cur.node->kind != NodeKind::Dir) return doserr::kPathNotFound;
            if (part == ".") continue;
            // '..' drops the last step and stays at the root; after a followed link the steps are
            // the target's, so /c/l/.. with l leading to /d gives the root, not /c.
            if (part == "..") {
                if (to.size() > 1) to.pop_back();
                continue;
            }
            auto it = cur.node->children.find(part);
            if (it == cur.node->children.end()) {
                // A missing name before the last is kFileNotFound, unlike a non-directory on the
                // way, which is kPathNotFound.
                if (!last) return doserr::kFileNotFound;
                missing = part;
                return doserr::kNone;
            }
            auto child = it->second;
            // The last link is kept as itself unless follow_last, so stat and remove_file see the
            // link rather than its target.
            if (child->kind == NodeKind::Link && (!last || follow_last)) {
                if (depth >= kMaxLinkDepth) return doserr::kAccessDenied;
                // A relative target is taken from the link's own directory: target ../d in /c
                // gives /c/../d, which the nested walk resolves to /d.
                std::string target = !child->target.empty() && child->target[0] == '/' ? child->target
                                                                                       : join(cur.path, child->target);
                std::vector<Step> via;
                std::string gone;
                // The nested walk follows the target's own links at one more depth, so a chain
                // stops at kMaxLinkDepth.
                if (int e = walk(target, true, via, gone, depth + 1)) return e;
                if (!gone.empty()) {
                    if (!last) return doserr::kFileNotFound;
                    // A dangling last link: where its target would be made.
                    to = std::move(via);
                    missing = gone;
                    return doserr::kNone;
                }
                // The target's steps replace the path so far, which keeps every Step::path
                // canonical.
                to = std::move(via);
                continue;
            }
            to.push_back(Step{child, join(cur.path, part)});
        }
        return doserr::kNone;
    }
    // The existing node at `path`, or an error.
    int find(const std::string& path, bool follow, std::vector<Step>& to) const {
        std::string missing;
        if (int e = walk(path, follow, to, missing)) return e;
        // A missing last name, even behind a dangling link, becomes kFileNotFound.
        return missing.empty() ? doserr::kNone : doserr::kFileNotFound;
    }
    // The directory that is to hold `path`'s last name, and that name; the name need not exist.
    int parent_of(const std::string& path, std::shared_ptr<Node>& dir, std::string& name) const {
        // Trailing slashes go first, so "/srv/c/" gives name c in /srv; the root itself and a last
        // name of '.' or '..' are refused with kAccessDenied.
        auto abs = absolute(path);
        while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
        auto parts = split(abs);
        if (parts.empty() || parts.back() == "." || parts.back() == "..") return doserr::kAccessDenied;
        name = parts.back();
        // Everything before the last slash; "/x" gives an empty string, which means the root.
        std::string up = abs.substr(0, abs.rfind('/'));
        std::vector<Step> to;
        // Only the parent is resolved, links followed; the last name is not looked up, so each
        // caller decides whether it must exist.
        if (int e = find(up.empty() ? "/" : up, true, to)) return e;
        if (to.back().node->kind != NodeKind::Dir) return doserr::kPathNotFound;
        dir = to.back().node;
        return doserr::kNone;
    }
    // Example: with used 100 and capacity 150, 50 more bytes fit and 51 do not.
    bool has_room(std::uint64_t more) const { return !capacity || used + more <= *capacity; }
    // Bytes of a file no longer reachable and no longer open are free again.
    void release(const Node& n) {
        // Recurses only into children this node alone holds, subtracting each file's size;
        // directories and links cost nothing.
        if (n.kind == NodeKind::File) used -= n.data.size();
        for (auto& [name, child] : n.children)
            if (child.use_count() == 1) release(*child);
    }
};

namespace {

// An open file holding its node and the State by shared pointer, so it outlives the
// MemoryHostFiles and the removal of its name. A null node_ means closed, and every call then
// gives kAccessDenied.
class MemoryHostFile : public HostFile {
public:
    MemoryHostFile(std::shared_ptr<MemoryHostFiles::State> state, std::shared_ptr<Node> node, bool writable)
        : state_(std::move(state)), node_(std::move(node)), writable_(writable) {}
    ~MemoryHostFile() override { close(); }

    int read_at(std::uint64_t offset, void* buf, std::size_t n, std::size_t& got) override {
        std::lock_guard lock(state_->mutex);
        if (!node_) return doserr::kAccessDenied;
        const auto& d = node_->data;
        // Reading at or past the end is not an error: offset 10 in an 8-byte file gives got 0 and
        // kNone.
        got = offset >= d.size() ? 0 : std::min<std::size_t>(n, d.size() - offset);
        if (got) std::memcpy(buf, d.data() + offset, got);
        return doserr::kNone;
    }
    int write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
        std::lock_guard lock(state_->mutex);
        if (!node_ || !writable_) return doserr::kAccessDenied;
        auto& d = node_->data;
        const std::uint64_t end = offset + n;
        // Growth is checked against capacity first and the gap before offset is zero-filled: 4
        // bytes at offset 10 of a 6-byte file add 8 bytes.
        if (end > d.size()) {
            if (!state_->has_room(end - d.size())) return doserr::kDiskFull;
            state_->used += end - d.size();
            d.resize(end, '\0');
        }
        if (n) std::memcpy(d.data() + offset, buf, n);
        // The stamp moves on every write, even one of zero bytes.
        node_->stamp = state_->now();
        return doserr::kNone;
    }
    int size(std::uint64_t& out) override {
        std::lock_guard lock(state_->mutex);
        if (!node_) return doserr::kAccessDenied;
        out = node_->data.size();
        return doserr::kNone;
    }
    int truncate(std::uint64_t length) override {
        std::lock_guard lock(state_->mutex);
        if (!node_ || !writable_) return doserr::kAccessDenied;
        auto& d = node_->data;
        // used follows the new length both ways, so shrinking frees room for later writes.
        if (length > d.size()) {
            if (!state_->has_room(length - d.size())) return doserr::kDiskFull;
            state_->used += length - d.size();
        } else {
            state_->used -= d.size() - length;
        }
        d.resize(length, '\0');
        node_->stamp = state_->now();
        return doserr::kNone;
    }
    // Nothing is buffered, so this only tells whether the file is still open.
    int flush() override { return node_ ? doserr::kNone : doserr::kAccessDenied; }
    int lock(LockMode mode) override {
        std::lock_guard lock(state_->mutex);
        if (!node_) return doserr::kAccessDenied;
        auto& holders = node_->shared_holders;
        const bool others_share = std::any_of(holders.begin(), holders.end(), [&](const void* h) { return h != this; });
        // Another open's exclusive lock refuses any request; others' shared locks refuse only an
        // exclusive one.
        if (node_->exclusive_holder && node_->exclusive_holder != this) return doserr::kSharingViolation;
        if (mode == LockMode::Exclusive && others_share) return doserr::kSharingViolation;
        // This open's earlier lock is dropped before the new one is taken, so one open may switch:
        // holding shared alone, it can go exclusive.
        unlock_locked();
        if (mode == LockMode::Exclusive)
            node_->exclusive_holder = this;
        else
            holders.push_back(this);
        return doserr::kNone;
    }
    int close() override {
        // A closed file returns at once, so the destructor's close after an explicit one does
        // nothing.
        if (!node_) return doserr::kNone;
        std::lock_guard lock(state_->mutex);
        unlock_locked();
        // The last holder of a removed file frees its bytes.
        if (node_.use_count() == 1) state_->release(*node_);
        node_.reset();
        return doserr::kNone;
    }

private:
    // Runs with mutex held; removes this open from the shared list and from an exclusive hold.
    void unlock_locked() {
        auto& holders = node_->shared_holders;
        holders.erase(std::remove(holders.begin(), holders.end(), static_cast<const void*>(this)), holders.end());
        if (node_->exclusive_holder == this) node_->exclusive_holder = nullptr;
    }

    std::shared_ptr<MemoryHostFiles::State> state_;
    std::shared_ptr<Node> node_;
    bool writable_;
};

// Only given a file or directory node, never a link; every node is on device 1, and stamp is left
// to the caller.
void fill(HostStat& out, const Node& n) {
    out.kind = n.kind == NodeKind::Dir ? HostKind::Dir : HostKind::File;
    out.size = n.kind == NodeKind::File ? n.data.size() : 0;
    out.unix_seconds = n.stamp / 1000000000;
    out.nanoseconds = static_cast<std::uint32_t>(n.stamp % 1000000000);
    out.attributes = n.attributes;
    out.device = 1;
    out.file = n.id;
}

}  // namespace

namespace {

// Runs `f` on the existing file or directory `path` leads to (links followed), under the lock.
template <class F>
int at_node(MemoryHostFiles::State& state, const std::string& path, F&& f) {
    std::lock_guard lock(state.mutex);
    std::vector<Step> to;
    if (int e = state.find(path, true, to)) return e;
    // f runs while mutex is held, so it must not call a method that locks it again.
    return f(to.back());
}

// Runs `f` on the directory that holds (or is to hold) the last name of `path`, under the lock.
template <class F>
int in_parent(MemoryHostFiles::State& state, const std::string& path, F&& f) {
    std::lock_guard lock(state.mutex);
    std::shared_ptr<Node> dir;
    std::string name;
    if (int e = state.parent_of(path, dir, name)) return e;
    return f(*dir, name);
}

}  // namespace

// The root is the first node made, so it gets id 1.
MemoryHostFiles::MemoryHostFiles() : state_(std::make_shared<State>()) { state_->root = state_->make(NodeKind::Dir); }

MemoryHostFiles::~MemoryHostFiles() = default;

// The target is stored as given, unchecked; a relative one is resolved against the link's
// directory each time a walk follows it.
int MemoryHostFiles::make_link(const std::string& path, const std::string& target) {
    return in_parent(*state_, path, [&](Node& dir, const std::string& name) {
        if (dir.children.count(name)) return doserr::kFileExists;
        auto link = state_->make(NodeKind::Link);
        link->target = target;
        link->attributes = 0;
        dir.children[name] = std::move(link);
        return doserr::kNone;
    });
}

void MemoryHostFiles::set_free_space(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(state_->mutex);
    // The limit is set relative to what is used now: with 100 bytes used, set_free_space(50) sets
    // capacity 150; nullopt removes the limit.
    state_->capacity = bytes ? std::optional<std::uint64_t>(state_->used + *bytes) : std::nullopt;
}

void MemoryHostFiles::set_working_dir(std::string dir) {
    std::lock_guard lock(state_->mutex);
    state_->cwd = std::move(dir);
}

// The last link is not followed; for a link the fields describe what it leads to, while stamp
// stays the link's own.
int MemoryHostFiles::stat(const std::string& path, HostStat& out) const {
    std::lock_guard lock(state_->mutex);
    out = HostStat{};
    std::vector<Step> to;
    if (int e = state_->find(path, false, to)) return e;
    const Node& n = *to.back().node;
    out.stamp = n.stamp;
    if (n.kind != NodeKind::Link) {
        fill(out, n);
        return doserr::kNone;
    }
    out.link = true;
    std::vector<Step> target;
    // A dangling link gives kind Missing, size 0 and the link's own time.
    if (state_->find(path, true, target) == doserr::kNone) {
        fill(out, *target.back().node);
    } else {
        out.kind = HostKind::Missing;
        out.unix_seconds = n.stamp / 1000000000;
        out.nanoseconds = static_cast<std::uint32_t>(n.stamp % 1000000000);
    }
    return doserr::kNone;
}

// Names come out sorted in the map's byte order.
int MemoryHostFiles::list(const std::string& dir, std::vector<std::string>& names) const {
    names.clear();
    return at_node(*state_, dir, [&](const Step& at) {
        if (at.node->kind != NodeKind::Dir) return doserr::kPathNotFound;
        for (auto& [name, child] : at.node->children) names.push_back(name);
        return doserr::kNone;
    });
}

int MemoryHostFiles::open(const std::string& path, HostOpen mode, std::unique_ptr<HostFile>& out) {
    std::lock_guard lock(state_->mutex);
    std::vector<Step> to;
    std::string missing;
    // CreateNew does not follow the last name, so a dangling link counts as taken; the other modes
    // follow it, and CreateTruncate through a dangling link makes the file at the link's target.
    if (mode == HostOpen::CreateNew) {
        // O_EXCL: any name there, a dangling link too, is taken.
        if (int e = state_->walk(path, false, to, missing)) return e;
        if (missing.empty()) return doserr::kFileExists;
    } else if (int e = state_->walk(path, true, to, missing)) {
        return e;
    }
    std::shared_ptr<Node> node;
    if (!missing.empty()) {
        // Only the creating modes make a missing file; it starts empty, so no room is checked.
        if (mode == HostOpen::Read || mode == HostOpen::ReadWrite) return doserr::kFileNotFound;
        node = state_->make(NodeKind::File);
        to.back().node->children[missing] = node;
    } else {
        node = to.back().node;
        // Every mode, reading too, is refused on a directory.
        if (node->kind == NodeKind::Dir) return doserr::kAccessDenied;
        if (mode == HostOpen::CreateTruncate) {
            // The old bytes return to the free count before the body is cleared.
            state_->used -= node->data.size();
            node->data.clear();
            node->stamp = state_->now();
        }
    }
    // Every mode but Read may write.
    out = std::make_unique<MemoryHostFile>(state_, std::move(node), mode != HostOpen::Read);
    return doserr::kNone;
}

int MemoryHostFiles::rename(const std::string& from, const std::string& to) {
    std::lock_guard lock(state_->mutex);
    std::shared_ptr<Node> from_dir, to_dir;
    std::string from_name, to_name;
    // Both ends are resolved through their parents, so renaming a link moves the link itself.
    if (int e = state_->parent_of(from, from_dir, from_name)) return e;
    auto it = from_dir->children.find(from_name);
    if (it == from_dir->children.end()) return doserr::kFileNotFound;
    if (int e = state_->parent_of(to, to_dir, to_name)) return e;
    auto moving = it->second;
    // Renaming a name to itself does nothing, even for a directory.
    if (from_dir == to_dir && from_name == to_name) return doserr::kNone;
    if (moving->kind == NodeKind::Dir) {
        // Not into itself or below it.
        std::vector<Step> below;
        std::string missing;
        // Only the steps matter, not the result: moving /a to /a/b walks to /a with b missing,
        // meets /a among the steps and is refused.
        state_->walk(state_->absolute(to), false, below, missing);
        for (auto& s : below)
            if (s.node == moving) return doserr::kAccessDenied;
    }
    auto old = to_dir->children.find(to_name);
    if (old != to_dir->children.end()) {
        const Node& o = *old->second;
        // A directory may replace only an empty directory (kPathNotFound over a file, kDirNotEmpty
        // over a full one); a file or link never replaces a directory.
        if (moving->kind == NodeKind::Dir) {
            if (o.kind != NodeKind::Dir) return doserr::kPathNotFound;
            if (!o.children.empty()) return doserr::kDirNotEmpty;
        } else if (o.kind == NodeKind::Dir) {
            return doserr::kAccessDenied;
        }
        // The replaced node's bytes are freed unless an open still holds it.
        if (old->second.use_count() == 1) state_->release(o);
    }
    // Erasing before inserting keeps a same-directory rename right; keys are exact bytes, so a
    // change of letter case alone gives a new key.
    from_dir->children.erase(it);
    to_dir->children[to_name] = std::move(moving);
    return doserr::kNone;
}

int MemoryHostFiles::remove_file(const std::string& path) {
    return in_parent(*state_, path, [&](Node& dir, const std::string& name) {
        auto it = dir.children.find(name);
        if (it == dir.children.end()) return doserr::kFileNotFound;
        // A link's name is not followed, so the link itself goes; a directory needs remove_dir.
        if (it->second->kind == NodeKind::Dir) return doserr::kAccessDenied;
        // While an open still holds the file its bytes stay counted; that open's close frees them.
        if (it->second.use_count() == 1) state_->release(*it->second);
        dir.children.erase(it);
        return doserr::kNone;
    });
}

int MemoryHostFiles::make_dir(const std::string& path) {
    return in_parent(*state_, path, [&](Node& dir, const std::string& name) {
        if (dir.children.count(name)) return doserr::kFileExists;
        dir.children[name] = state_->make(NodeKind::Dir);
        return doserr::kNone;
    });
}

int MemoryHostFiles::remove_dir(const std::string& path) {
    return in_parent(*state_, path, [&](Node& dir, const std::string& name) {
        auto it = dir.children.find(name);
        if (it == dir.children.end()) return doserr::kFileNotFound;
        // A link to a directory is not a directory here and gives kPathNotFound.
        if (it->second->kind != NodeKind::Dir) return doserr::kPathNotFound;
        if (!it->second->children.empty()) return doserr::kDirNotEmpty;
        dir.children.erase(it);
        return doserr::kNone;
    });
}

int MemoryHostFiles::set_attributes(const std::string& path, unsigned bits) {
    return at_node(*state_, path, [&](const Step& at) {
        // Links are followed, and directories take attributes too.
        at.node->attributes = bits & kKeptBits;
        return doserr::kNone;
    });
}

int MemoryHostFiles::set_time(const std::string& path, std::int64_t unix_seconds, std::uint32_t nanoseconds) {
    return at_node(*state_, path, [&](const Step& at) {
        // last_stamp is not moved, so a later write stamps from the clock and the last stamp made,
        // not from this time.
        at.node->stamp = unix_seconds * 1000000000 + nanoseconds;
        return doserr::kNone;
    });
}

int MemoryHostFiles::flush_dir(const std::string& dir) {
    // Nothing is buffered; this only checks that the path leads to a directory.
    return at_node(*state_, dir, [](const Step& at) {
        return at.node->kind == NodeKind::Dir ? doserr::kNone : doserr::kPathNotFound;
    });
}

int MemoryHostFiles::free_space(const std::string& path, std::uint64_t& out) const {
    return at_node(*state_, path, [&](const Step&) {
        const auto& cap = state_->capacity;
        // Capacity minus used, never below zero; with no limit, kUnlimited.
        out = cap ? (*cap > state_->used ? *cap - state_->used : 0) : kUnlimited;
        return doserr::kNone;
    });
}

int MemoryHostFiles::real_path(const std::string& path, std::string& out) const {
    return at_node(*state_, path, [&](const Step& at) {
        // The canonical path from walk, links resolved and '.' and '..' gone: /c/./l with l
        // leading to ../d gives /d.
        out = at.path;
        return doserr::kNone;
    });
}

int MemoryHostFiles::working_dir(std::string& out) const {
    // cwd as set_working_dir stored it, never checked to exist.
    std::lock_guard lock(state_->mutex);
    out = state_->cwd;
    return doserr::kNone;
}

}  // namespace qaro
