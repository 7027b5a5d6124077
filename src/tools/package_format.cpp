/*
 * Encodes and decodes the fixed-size header and member entries of the package format, writes a
 * whole package from a list of pack items, and collects those items from a directory tree. It also
 * reads back or verifies an existing package. Header and entries start as zero-filled strings into
 * which fields are copied at fixed offsets; parsing strips the zero padding from the text fields
 * again. write_package expects each item's path, attributes, date and time to be set already, as
 * collect_tree sets them, and fills in length and position itself.
 */
#include "tools/package_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dos/checksum.h"
#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "library/lib_data.h"
#include "tools/package.h"

namespace qaro::package {

namespace {

// Copies at most `width` bytes of `v` to offset `at`. A shorter value leaves the rest of the field
// at the zeros the string was created with; a longer one is cut. The target string must already be
// long enough.
void put_field(std::string& s, std::size_t at, std::string_view v, std::size_t width) {
    std::memcpy(&s[at], v.data(), std::min(v.size(), width));
}

// Removes every zero byte, not only trailing ones, which undoes the zero fill that put_field
// leaves.
std::string without_zeros(std::string_view v) {
    std::string r;
    for (char c : v)
        if (c != '\0') r += c;
    return r;
}

std::uint32_t u32_at(std::string_view s, std::size_t at) { return static_cast<std::uint32_t>(BIN2N(s.substr(at, 4))); }

// Gives the last two decimal digits of `v`: 7 gives "07", 125 gives "25". The array's zero bytes
// end the string.
std::string two(int v) {
    char b[4] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0, 0};
    return b;
}

}  // namespace

std::string encode_header(std::uint32_t total_length, std::uint32_t checksum) {
    std::string h(kHeaderSize, '\0');
    put_field(h, 0, kMagic, 8);
    put_field(h, 8, N2BIN(total_length), 4);
    put_field(h, 12, N2BIN(checksum), 4);
    return h;
}

// Fields sit at fixed offsets: tag 0, path 16, attributes 80, date 88, time 96, length 102,
// position 106, marker 110. Bytes 8–15 and 114–127 stay zero. Only the last entry gets the marker;
// the others get a zero word.
std::string encode_entry(const Member& m, bool last) {
    std::string e(kEntrySize, '\0');
    put_field(e, 0, kEntryTag, 8);
    put_field(e, 16, m.path, kPathWidth);
    put_field(e, 80, m.attrib, kAttribWidth);
    put_field(e, 88, m.date, 8);
    put_field(e, 96, m.time, 6);
    put_field(e, 102, N2BIN(m.length), 4);
    put_field(e, 106, N2BIN(m.position), 4);
    put_field(e, 110, last ? N2BIN("FFFFFFFE", 4) : N2BIN(std::uint32_t{0}), 4);
    return e;
}

// A buffer of the wrong size gives a default view whose tag_ok is false, so callers treat it as a
// damaged entry.
EntryView parse_entry(std::string_view b) {
    EntryView v;
    if (b.size() != kEntrySize) return v;
    v.tag_ok = b.substr(0, 8) == kEntryTag;
    v.last = b.substr(110, 4) == N2BIN("FFFFFFFE", 4);
    v.member.path = without_zeros(b.substr(16, kPathWidth));
    v.member.attrib = without_zeros(b.substr(80, kAttribWidth));
    // Date and time are copied as they are, without removing zero bytes.
    v.member.date = std::string(b.substr(88, 8));
    v.member.time = std::string(b.substr(96, 6));
    v.member.length = u32_at(b, 102);
    v.member.position = u32_at(b, 106);
    return v;
}

bool write_package(std::string_view out_path, std::vector<PackItem> items, std::string* error,
                   const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    auto bad = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (items.empty()) return bad("a package needs at least one member");
    // The first pass fixes each member's length and position from the source file sizes, each
    // position running on from the previous member. Sizes 100 and 50 give positions 0 and 100, and
    // with two entries the total is 32 + 256 + 150 = 438.
    std::uint64_t pos = 0;
    for (auto& it : items) {
        if (it.member.path.empty() || it.member.path.size() > kPathWidth)
            return bad("member path '" + it.member.path + "' does not fit the 64-byte path field");
        auto st = fs().stat(it.source);
        if (!st) return bad(it.source + ": cannot be read");
        if (st->size > 0xFFFFFFFFull) return bad(it.source + ": larger than a member may be");
        it.member.length = static_cast<std::uint32_t>(st->size);
        it.member.position = static_cast<std::uint32_t>(pos);
        pos += st->size;
    }
    std::uint64_t total = kHeaderSize + kEntrySize * items.size() + pos;
    // The total must fit the four-byte length field of the header.
    if (total > 0xFFFFFFFFull) return bad("the package would exceed 4 GiB, more than its length field holds");

    // Writing goes to a temporary file beside the target, so an existing package is replaced only
    // by a complete one.
    std::string tmp = fs().temp_name_beside(out_path);
    auto out = fs().create(tmp);
    if (!out) return bad(std::string(out_path) + ": cannot be created: " + dos_error_text(fs().last_error()));
    bool ok = true;
    std::string why;
    std::uint32_t crc = 0;
    // After the first failure emit writes nothing more. Each block written is added to the running
    // CRC, so the sum covers exactly the bytes written.
    auto emit = [&](const void* p, std::size_t n) {
        if (!ok) return;
        if (out->write(p, n) != static_cast<long long>(n)) {
            ok = false;
            why = std::string(out_path) + ": write failed: " + dos_error_text(out->last_error());
            return;
        }
        crc = crc32_update(crc, p, n);
    };
    // The header goes out with a zero checksum, so the CRC counts those four bytes as zero; the
    // real sum is patched in at the end.
    std::string header = encode_header(static_cast<std::uint32_t>(total), 0);
    emit(header.data(), header.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the final item carries the last-entry marker, which is where read_listing stops.
        std::string e = encode_entry(items[i].member, i + 1 == items.size());
        emit(e.data(), e.size());
    }
    std::vector<char> buf(1 << 20);
    std::uint64_t done = 0;
    for (auto& it : items) {
        if (!ok) break;
        auto in = fs().open(it.source, OpenMode::Read);
        if (!in) {
            ok = false;
            why = it.source + ": cannot be opened";
            break;
        }
        std::uint64_t left = it.member.length;
        while (ok && left > 0) {
            // Reads at most the recorded length, so a file that grew since the first pass is cut
            // to its old size. One that shrank ends in a read of zero bytes and fails.
            auto n = in->read(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size())));
            if (n <= 0) {
                ok = false;
                why = it.source + ": changed or unreadable while packing";
                break;
            }
            emit(buf.data(), static_cast<std::size_t>(n));
            left -= static_cast<std::uint64_t>(n);
            done += static_cast<std::uint64_t>(n);
            // Progress counts data bytes only, not the header and member table.
            if (progress) progress(done, pos);
        }
    }
    if (ok) {
        std::string sum = N2BIN(crc);
        // write_at does not go through emit, so the patched bytes stay out of the CRC. The flush
        // completes the file before closing.
        ok = out->write_at(kStoredSumOffset, sum.data(), 4) && out->flush();
        if (!ok) why = std::string(out_path) + ": write failed";
    }
    // Close runs even after a failure; its result can only add a failure.
    ok = out->close() && ok;
    if (ok && !fs().replace(tmp, out_path)) {
        ok = false;
        why = std::string(out_path) + ": cannot be replaced: " + dos_error_text(fs().last_error());
    }
    if (!ok) {
        // On any failure the temporary file is removed and the target stays as it was.
        fs().remove_file(tmp);
        return bad(why.empty() ? std::string(out_path) + ": write failed" : why);
    }
    return true;
}

namespace {
// Walks one directory and recurses into subdirectories, extending `rel` by the directory name and
// a backslash. Only file names are upper-cased; directory names keep the case the listing gives.
// An empty listing counts as failure only when the file system reports an error, so an empty
// directory is accepted.
bool collect(const std::string& dir, const std::string& rel, std::vector<PackItem>& items, std::string* error) {
    auto entries = fs().list(join_path(dir, "*.*"), attr::kHidden | attr::kSystem | attr::kDirectory);
    if (entries.empty() && fs().last_error()) {
        if (error) *error = dir + ": cannot be listed";
        return false;
    }
    for (auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        std::string src = join_path(dir, e.name);
        if (e.attributes & attr::kDirectory) {
            if (!collect(src, rel + e.name + "\\", items, error)) return false;
            continue;
        }
        PackItem it;
        it.source = src;
        it.member.path = rel + upper(e.name);
        // Host names may hold backslashes, colons or device names that would make a member
        // escape or misbehave on the installing machine.
        if (!member_path_is_safe(it.member.path)) {
            if (error)
                *error = src + ": its name would make the unsafe member path '" + it.member.path +
                         "' (outside the target, a device name or beyond DOS limits)";
            return false;
        }
        // Attribute letters are added in the order R, H, S, the letters EXTRACT_FILE looks for.
        if (e.attributes & attr::kReadOnly) it.member.attrib += 'R';
        if (e.attributes & attr::kHidden) it.member.attrib += 'H';
        if (e.attributes & attr::kSystem) it.member.attrib += 'S';
        // A file without a date gets 19800101.
        it.member.date = e.time.date.empty() ? "19800101" : e.time.date.dtos();
        // Seconds of the day become HHMMSS: 3725 gives "010205".
        it.member.time = two(e.time.seconds / 3600) + two(e.time.seconds / 60 % 60) + two(e.time.seconds % 60);
        items.push_back(std::move(it));
    }
    return true;
}
}  // namespace

bool collect_tree(std::string_view dir, std::vector<PackItem>& items, std::string* error) {
    items.clear();
    if (!fs().is_dir(dir)) {
        if (error) *error = std::string(dir) + ": not a directory";
        return false;
    }
    if (!collect(strip_backslash(dir), "", items, error)) return false;
    // Sorting by path with plain string comparison fixes the member order, and with it the
    // positions, whatever order the directory listing had.
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.member.path < b.member.path; });
    return true;
}

// Reads entries until one carries the last-entry marker. Reaching the end of the file before that,
// or a wrong tag, fails. The data area starts at the file position right after that entry.
bool read_listing(std::string_view path, Listing& out, std::string* error) {
    auto bad = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto f = fs().open(path, OpenMode::Read);
    if (!f) return bad(std::string(path) + ": cannot be opened");
    std::string head(kHeaderSize, '\0');
    if (f->read(head.data(), head.size()) != static_cast<long long>(head.size())) return bad("shorter than the header");
    if (head.substr(0, 8) != kMagic) return bad("no package magic");
    out.stored_length = u32_at(head, 8);
    out.stored_checksum = u32_at(head, 12);
    out.members.clear();
    std::string e(kEntrySize, '\0');
    for (;;) {
        if (f->read(e.data(), e.size()) != static_cast<long long>(e.size()))
            return bad("member table ends without its last entry");
        auto v = parse_entry(e);
        if (!v.tag_ok) return bad("damaged member entry " + std::to_string(out.members.size() + 1));
        out.members.push_back(v.member);
        if (v.last) break;
    }
    out.data_offset = f->tell();
    return true;
}

// Reads only the first 16 header bytes. The stored length must equal the file size exactly, and
// then LICZSUME over the whole file must equal the stored checksum.
bool verify(std::string_view path, std::string* error) {
    auto bad = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto f = fs().open(path, OpenMode::Read);
    if (!f) return bad(std::string(path) + ": cannot be opened");
    std::string head(16, '\0');
    if (f->read(head.data(), head.size()) != 16) return bad("shorter than the header");
    auto size = f->size();
    if (!size) return bad("size cannot be read");
    if (head.substr(0, 8) != kMagic) return bad("no package magic");
    if (u32_at(head, 8) != *size)
        return bad("stored length " + std::to_string(u32_at(head, 8)) + " differs from the file size " + std::to_string(*size));
    auto sum = LICZSUME(*f, *size, true);
    if (!sum) return bad("read error");
    if (*sum != u32_at(head, 12)) return bad("checksum mismatch: the content was changed");
    return true;
}

}  // namespace qaro::package
