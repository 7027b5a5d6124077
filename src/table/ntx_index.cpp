/*
 * Keeps a single-key NTX index as two parallel in-memory arrays, key bytes at a fixed size and
 * record numbers, sorted by key and then record number. create probes the key type and size, then
 * build fills the arrays from every record. open reads a file's B-tree pages in key order into the
 * same arrays and rebuilds them when they do not match the table. Lookups and edits are binary
 * searches over the arrays and mark the index dirty. save then has write lay the arrays out again
 * as fresh pages in a temporary file that replaces the index file.
 */
#include "values/byte_order.h"
#include "table/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

namespace qaro {

namespace {

using le::get_u16;
using le::get_u32;
using le::put_u16;
using le::put_u32;

// Items per page as Clipper lays them out: the offsets table and one more item (the rightmost
// child) must fit, and the count is even.
std::uint32_t max_items(std::uint32_t item_size) {
    // With 10-byte keys an item is 18 bytes, giving 1022 / 20 - 1 = 50 items, already even.
    std::uint32_t m = static_cast<std::uint32_t>(1022 / (item_size + 2)) - 1;
    return m & ~1u;
}

}  // namespace

std::string NtxIndex::layout(const Value& v) const {
    std::string k = key_bytes(v, number_width_, decimals_);
    // Pads a short key with blanks and cuts a long one, so every stored key is exactly key_size_
    // bytes.
    k.resize(static_cast<std::size_t>(key_size_), ' ');
    return k;
}

std::string NtxIndex::current_key(DbfTable& t) const { return layout(fn_(t)); }

std::string NtxIndex::search_bytes(const Value& v) const {
    // A text is left unpadded so that lower_bound can match it as a prefix of longer keys.
    if (v.is_text()) return v.text().substr(0, static_cast<std::size_t>(key_size_));
    return layout(v);
}

// Whether entry i orders before (key, recno); key must be at least key_size_ bytes.
bool NtxIndex::less(std::size_t i, std::string_view key, std::uint32_t recno) const {
    int c = std::memcmp(keys_.data() + i * static_cast<std::size_t>(key_size_), key.data(), static_cast<std::size_t>(key_size_));
    return c < 0 || (c == 0 && recs_[i] < recno);
}

// Compares only the first n bytes of each key, so all keys sharing the prefix sort together and
// the first of them is returned; an empty prefix gives 0.
std::size_t NtxIndex::lower_bound(std::string_view prefix) const {
    std::size_t lo = 0, hi = recs_.size();
    std::size_t n = std::min(prefix.size(), static_cast<std::size_t>(key_size_));
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (std::memcmp(keys_.data() + mid * static_cast<std::size_t>(key_size_), prefix.data(), n) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t NtxIndex::position_of(std::string_view key, std::uint32_t recno) const {
    std::size_t lo = 0, hi = recs_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (less(mid, key, recno))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t NtxIndex::find(std::string_view key, std::uint32_t recno) const {
    std::size_t lo = position_of(key, recno);
    // position_of lands on the first entry not below (key, recno), so a match must equal it in
    // both key and record number.
    if (lo < recs_.size() && recs_[lo] == recno && key_at(lo) == key) return lo;
    return recs_.size();
}

// The key must be exactly key_size_ bytes, or every later entry of keys_ would be misaligned.
void NtxIndex::insert(std::string_view key, std::uint32_t recno) {
    std::size_t lo = position_of(key, recno);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(lo * static_cast<std::size_t>(key_size_)), key.begin(), key.end());
    recs_.insert(recs_.begin() + static_cast<std::ptrdiff_t>(lo), recno);
    dirty_ = true;
}

void NtxIndex::remove(std::string_view key, std::uint32_t recno) {
    std::size_t i = find(key, recno);
    // Removing a pair that is absent changes nothing and leaves dirty_ as it was.
    if (i == recs_.size()) return;
    auto at = keys_.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(key_size_));
    keys_.erase(at, at + key_size_);
    recs_.erase(recs_.begin() + static_cast<std::ptrdiff_t>(i));
    dirty_ = true;
}

// Visits records 1..record_count in turn, leaving the last one current, and stops at the first
// record that cannot be read.
bool NtxIndex::build(DbfTable& t, std::string& error) {
    const std::uint32_t n = t.record_count();
    std::vector<char> raw(static_cast<std::size_t>(n) * static_cast<std::size_t>(key_size_));
    for (std::uint32_t r = 1; r <= n; ++r) {
        if (!t.go(r)) {
            error = t.error();
            return false;
        }
        std::string k = current_key(t);
        std::memcpy(raw.data() + (r - 1) * static_cast<std::size_t>(key_size_), k.data(), static_cast<std::size_t>(key_size_));
    }
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const std::size_t ks = static_cast<std::size_t>(key_size_);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        int c = std::memcmp(raw.data() + a * ks, raw.data() + b * ks, ks);
        // Equal keys fall back to the record index, so they end up in record-number order.
        return c < 0 || (c == 0 && a < b);
    });
    keys_.resize(raw.size());
    recs_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::memcpy(keys_.data() + i * ks, raw.data() + order[i] * ks, ks);
        // order holds 0-based indexes while record numbers are 1-based.
        recs_[i] = order[i] + 1;
    }
    dirty_ = true;
    return true;
}

std::unique_ptr<NtxIndex> NtxIndex::create(DbfTable& t, std::string_view path, std::string expression, KeyFunction fn,
                                           std::string& error, bool scratch) {
    std::unique_ptr<NtxIndex> x(new NtxIndex());
    x->scratch_ = scratch;
    x->path_ = std::string(path);
    if (extension_of(x->path_).empty()) x->path_ += ".NTX";
    x->expression_ = std::move(expression);
    CompiledKey ck = compile_key(x->expression_, t.structure());
    // A given fn is used for keys, but a compilable expression still supplies the numeric width
    // and decimals.
    if (fn) {
        x->fn_ = std::move(fn);
    } else if (ck.fn) {
        x->fn_ = ck.fn;
    } else {
        error = x->path_ + ": key expression \"" + x->expression_ + "\": " + ck.error;
        return nullptr;
    }
    if (ck.fn) {
        x->number_width_ = ck.number_width;
        x->decimals_ = ck.number_decimals;
    }
    // The key's type and size come from the blank record, as xBase lays out an index.
    t.go(0);
    Value probe = x->fn_(t);
    // When the blank record yields an empty text, record 1 is probed instead so that the key gets
    // a real size.
    if (probe.is_text() && probe.text().empty() && t.record_count() > 0) {
        t.go(1);
        probe = x->fn_(t);
    }
    x->key_type_ = type_letter(probe.type());
    if (probe.is_nil() || probe.is_array()) {
        error = x->path_ + ": the key expression gives no text, number, date or logical value";
        return nullptr;
    }
    if (!probe.is_number()) x->decimals_ = 0;
    std::size_t size = key_bytes(probe, x->number_width_, x->decimals_).size();
    // A zero-length key would give zero-sized entries, so the size is at least 1.
    if (size == 0) size = 1;
    if (size > static_cast<std::size_t>(kMaxKey)) {
        error = x->path_ + ": the key is longer than " + std::to_string(kMaxKey) + " bytes";
        return nullptr;
    }
    x->key_size_ = static_cast<int>(size);
    // build sets dirty_, so save always writes the new file here.
    if (!x->build(t, error) || !x->save(error)) return nullptr;
    return x;
}

std::unique_ptr<NtxIndex> NtxIndex::open(DbfTable& t, std::string_view path, KeyFunction fn, std::string& error) {
    std::string p(path);
    if (extension_of(p).empty()) p += ".NTX";
    auto f = fs().open(p, OpenMode::Read);
    if (!f) {
        error = p + ": no such index file";
        return nullptr;
    }
    auto fsize = f->size();
    unsigned char h[kPage];
    // The file needs at least the header page and one more page, and its first 16-bit word must be
    // 6.
    if (!fsize || *fsize < 2 * kPage || !f->read_at(0, h, kPage) || get_u16(h) != 6) {
        error = p + ": not an index file";
        return nullptr;
    }
    std::unique_ptr<NtxIndex> x(new NtxIndex());
    x->path_ = p;
    std::uint32_t root = get_u32(h + 4);
    std::uint32_t item = get_u16(h + 12);
    x->key_size_ = static_cast<int>(get_u16(h + 14));
    x->decimals_ = static_cast<int>(get_u16(h + 16));
    std::uint32_t maxi = get_u16(h + 18);
    std::size_t elen = 0;
    while (elen < 256 && h[22 + elen]) ++elen;
    x->expression_ = std::string(reinterpret_cast<char*>(h + 22), elen);
    // Each item holds a 4-byte child offset and a 4-byte record number before the key, hence key
    // size + 8; the offsets table of maxi + 1 slots must fit in the page.
    if (x->key_size_ < 1 || x->key_size_ > 256 || item != static_cast<std::uint32_t>(x->key_size_) + 8 || maxi < 2 ||
        2 + 2 * (maxi + 1) > kPage) {
        error = p + ": damaged index header";
        return nullptr;
    }
    CompiledKey ck = compile_key(x->expression_, t.structure());
    if (fn)
        x->fn_ = std::move(fn);
    else if (ck.fn)
        x->fn_ = ck.fn;
    else {
        error = p + ": key expression \"" + x->expression_ + "\": " + ck.error;
        return nullptr;
    }
    if (ck.fn) x->number_width_ = ck.number_width;
    // Numeric keys are laid out to the stored key size, whatever the field width says.
    if (ck.fn && x->number_width_ != x->key_size_) x->number_width_ = x->key_size_;

    // Walk the pages in key order, refusing offsets outside the file, loops and deep trees.
    const std::uint64_t pages = *fsize / kPage;
    std::uint64_t visited = 0;
    bool damaged = false;
    const std::size_t ks = static_cast<std::size_t>(x->key_size_);
    // In-order walk: each slot's child subtree comes before that slot's key. Slot count holds only
    // the rightmost child, so the loop runs to count inclusive and skips a key there.
    std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t off, int depth) {
        if (damaged) return;
        // Page 0 is the header, so an offset must point past it. Visiting more pages than the file
        // holds means a loop.
        if (depth > 64 || off < kPage || off % kPage != 0 || off / kPage >= pages || ++visited > pages) {
            damaged = true;
            return;
        }
        std::vector<unsigned char> pg(kPage);
        if (!f->read_at(off, pg.data(), kPage) || get_u16(pg.data()) > maxi) {
            damaged = true;
            return;
        }
        std::uint32_t count = get_u16(pg.data());
        for (std::uint32_t s = 0; s <= count && !damaged; ++s) {
            std::uint32_t io = get_u16(pg.data() + 2 + 2 * s);
            if (io + item > kPage) {
                damaged = true;
                return;
            }
            const unsigned char* it = pg.data() + io;
            if (std::uint32_t child = get_u32(it)) walk(child, depth + 1);
            if (s < count) {
                x->keys_.insert(x->keys_.end(), it + 8, it + 8 + ks);
                x->recs_.push_back(get_u32(it + 4));
            }
        }
    };
    walk(root, 0);
    f->close();
    if (damaged) {
        error = p + ": damaged index pages";
        return nullptr;
    }
    // Keys must be sorted and cover the table's records once; otherwise build the index anew.
    bool good = x->recs_.size() == t.record_count();
    for (std::size_t i = 0; good && i < x->recs_.size(); ++i) {
        if (x->recs_[i] == 0 || x->recs_[i] > t.record_count()) good = false;
        if (good && i > 0 && x->less(i, x->key_at(i - 1), x->recs_[i - 1])) good = false;
    }
    if (!good) {
        x->keys_.clear();
        x->recs_.clear();
        if (!x->build(t, error)) return nullptr;
    }
    return x;
}

bool NtxIndex::save(std::string& error) {
    if (!dirty_) return true;
    if (!write(error)) return false;
    dirty_ = false;
    return true;
}

// Lays the sorted arrays out as NTX pages, numbering them from 1 in output order because page 0 is
// reserved for the header.
bool NtxIndex::write(std::string& error) {
    const std::uint32_t ks = static_cast<std::uint32_t>(key_size_);
    const std::uint32_t item = ks + 8;
    const std::uint32_t m = max_items(item);
    const std::uint32_t slots_at = 2 + 2 * (m + 1);
    // A scratch index is written straight to its own path; otherwise a temporary file beside it
    // later replaces it.
    std::string tmp = scratch_ ? path_ : fs().temp_name_beside(path_);
    auto f = fs().create(tmp);
    if (!f) {
        error = tmp + ": cannot create the index file";
        return false;
    }
    std::vector<unsigned char> out;
    out.reserve(256 * kPage);
    out.resize(kPage, 0);   // header page, filled at the end
    std::uint32_t next_page = 1;
    bool io_ok = true;
    auto flush_out = [&](bool all) {
        if (out.size() >= 256 * kPage || (all && !out.empty())) {
            // Buffered pages are the last ones numbered, so the first of them starts at next_page
            // * kPage minus the buffer size.
            std::uint64_t at = static_cast<std::uint64_t>(next_page) * kPage - out.size();
            io_ok = io_ok && f->write_at(at, out.data(), out.size());
            out.clear();
        }
    };
    out.clear();
    // Page numbers advance as pages are added; the buffer holds the tail pages not yet written.
    auto emit_page = [&](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items, std::size_t a,
                         std::size_t k, std::uint32_t right) {
        std::size_t base = out.size();
        out.resize(base + kPage, 0);
        unsigned char* pg = out.data() + base;
        put_u16(pg, static_cast<std::uint32_t>(k));
        // Every page lists all m + 1 slot offsets in fixed order, even those past the count.
        for (std::uint32_t j = 0; j <= m; ++j) put_u16(pg + 2 + 2 * j, slots_at + j * item);
        for (std::size_t j = 0; j < k; ++j) {
            unsigned char* it = pg + slots_at + j * item;
            auto [entry, child] = items[a + j];
            put_u32(it, child);
            put_u32(it + 4, recs_[entry]);
            std::memcpy(it + 8, keys_.data() + static_cast<std::size_t>(entry) * ks, ks);
        }
        // Slot k holds only a child offset, the page's rightmost subtree.
        put_u32(pg + slots_at + k * item, right);
        std::uint32_t off = next_page * static_cast<std::uint32_t>(kPage);
        ++next_page;
        flush_out(false);
        return off;
    };
    // Level by level from the leaves: each page takes up to m items, the item after it goes up
    // as a separator pointing at the page.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> level(recs_.size());
    for (std::size_t i = 0; i < recs_.size(); ++i) level[i] = {static_cast<std::uint32_t>(i), 0u};
    std::uint32_t right = 0;
    std::uint32_t root = 0;
    for (;;) {
        if (level.size() <= m) {
            root = emit_page(level, 0, level.size(), right);
            break;
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> up;
        std::size_t a = 0;
        while (level.size() - a > m) {
            // When exactly m + 1 items remain, taking m would leave the last page empty, so m - 1
            // are taken. With m = 50 and 51 items left: a page of 49, one separator, and a last
            // page of 1.
            std::size_t k = (level.size() - a == m + 1) ? m - 1 : m;
            // The separator's own child becomes the page's rightmost child, since its subtree lies
            // between the page's keys and the separator.
            std::uint32_t page_right = level[a + k].second;
            std::uint32_t off = emit_page(level, a, k, page_right);
            up.push_back({level[a + k].first, off});
            a += k + 1;
        }
        // The remaining items form the level's last page, which has no separator; its offset
        // becomes the rightmost child of the page built above. For m = 50 and 120 leaves: leaf
        // pages of 50, 50 and 18 items, with separators 50 and 101 forming the root.
        right = emit_page(level, a, level.size() - a, right);
        level.swap(up);
    }
    flush_out(true);
    unsigned char h[kPage] = {};
    put_u16(h, 6);
    put_u16(h + 2, 1);
    put_u32(h + 4, root);
    put_u32(h + 8, 0);
    put_u16(h + 12, item);
    put_u16(h + 14, ks);
    // The decimals field is filled only for an 'N' key type.
    put_u16(h + 16, static_cast<std::uint32_t>(key_type_ == 'N' ? decimals_ : 0));
    put_u16(h + 18, m);
    put_u16(h + 20, m / 2);
    std::memcpy(h + 22, expression_.data(), std::min<std::size_t>(expression_.size(), 255));
    io_ok = io_ok && f->write_at(0, h, kPage) && (scratch_ || f->flush());
    bool closed = f->close();
    // On any failure the file at tmp is removed; for a scratch index that is the index path
    // itself.
    if (!io_ok || !closed || (!scratch_ && !fs().replace(tmp, path_))) {
        fs().remove_file(tmp);
        error = path_ + ": cannot write the index file";
        return false;
    }
    return true;
}

}  // namespace qaro
