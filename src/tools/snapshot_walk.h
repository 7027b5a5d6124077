// The walks over a system tree and its copy that taking, checking and restoring a copy share
// (tools/snapshot.h). None of them follows a link: a link is reported, never entered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/snapshot.h"

namespace qaro::snapshot::walk {

// DOS attributes a copy keeps, and the listing that shows every entry.
constexpr unsigned kKeptAttributes = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
constexpr unsigned kListAll = attr::kHidden | attr::kSystem | attr::kDirectory;

// One directory or file of a tree, relative to its root.
struct TreeEntry {
    std::string rel;
    DirEntry entry;
};

struct Tree {
    std::vector<TreeEntry> entries;   // each directory before what it holds
    std::vector<std::string> links;   // links met (relative paths), not entered
};

// Every directory and file under `root` (ending with a backslash). With a scope, its exclusions
// apply at the top level and our own temporary files are left out unless `with_temporaries`.
Tree tree(const std::string& root, const Scope* scope, bool with_temporaries);

// The bytes of the files under `dir`.
std::uint64_t bytes_under(const std::string& dir);

// Deletes a directory tree, read-only files included; a link inside is removed itself. False when
// something stays, and at once (nothing removed) when `dir` is itself a link.
bool remove_tree(const std::string& dir);

// Makes a directory and its missing parents.
bool make_dirs(const std::string& path);

// The CRC-32 (and length) of a file; nullopt when it cannot be read.
std::optional<std::uint32_t> crc_of(const std::string& path, std::uint64_t* length = nullptr);

// True when the entry at `path` is a link.
bool is_link(const std::string& path);

// Small files are copied here block by block, summed while they are copied, and flushed together,
// several at once, so that the host can put them on disk in one go instead of one journal commit
// per file. Files of at least kLargeFile bytes are copied by the host (FileSystem::
// copy_file_with_progress: a clone or a copy inside the kernel, flushed) and summed afterwards.
constexpr std::uint64_t kLargeFile = 1 << 20;
constexpr std::size_t kPendingFlushes = 64;
constexpr std::uint64_t kPendingBytes = 64ull << 20;

struct PendingCopy {
    std::unique_ptr<File> file;
    std::string source;   // named when the copy fails
    FileTime time;        // given to the copy once it is closed
};

// Copies `from` to the new file `to`, summing the bytes on the way and telling `moved` about each
// block; the open copy, not yet flushed, goes to `pending`. False with the DOS error in `error`.
bool copy_summed(const std::string& from, const std::string& to, std::uint64_t& length, std::uint32_t& crc,
                 std::vector<PendingCopy>& pending, int& error, const std::function<void(std::uint64_t)>& moved);

// Flushes and closes the pending copies, several at once, and gives each its time. The first that
// fails is named in `file` and `error`; `pending` is empty afterwards.
bool flush_pending(std::vector<PendingCopy>& pending, std::string& file, int& error);

// Copies the large file `from` to the new file `to` through the host, flushed, telling `moved`
// about the bytes as they go, and sums the copy. False with the DOS error in `error`.
bool copy_large(const std::string& from, const std::string& to, std::uint64_t& length, std::uint32_t& crc, int& error,
                const std::function<void(std::uint64_t)>& moved);

}  // namespace qaro::snapshot::walk
