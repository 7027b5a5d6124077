// Hostile installation media for the scenario tests: a package file taken apart and put together
// again with members replaced, moved or lying about their length, and small archives written
// byte by byte (tar, ZIP with deflate) so that any member path and any size can be had.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos/checksum.h"
#include "library/lib_data.h"

namespace qaro::scenario {

inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A package file as its entries and members' bytes.
class PackageImage {
public:
    explicit PackageImage(const std::string& bytes) {
        for (std::size_t at = 32;; at += 128) {
            if (at + 128 > bytes.size()) throw std::runtime_error("package without its last entry");
            entries_.push_back({bytes.substr(at, 128), ""});
            if (bytes.compare(at + 110, 4, N2BIN("FFFFFFFE", 4)) == 0) break;
        }
        std::size_t data = 32 + 128 * entries_.size();
        for (auto& e : entries_) e.data = bytes.substr(data + field(e.entry, 106), field(e.entry, 102));
    }

    // The member stored under `path` ("_VOR_BAZ\MASTER.0") gets new bytes.
    void replace(const std::string& path, const std::string& data) { find(path).data = data; }
    // The member moves to the end of the table (and of the data area).
    void move_to_end(const std::string& path) {
        Entry e = find(path);
        std::erase_if(entries_, [&](const Entry& x) { return x.path() == path; });
        entries_.push_back(e);
    }
    const std::string& data(const std::string& path) { return find(path).data; }

    // The package file with positions, lengths, markers, total length and checksum in order.
    std::string bytes() const {
        std::string table, data;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::string e = entries_[i].entry;
            e.replace(102, 4, N2BIN(static_cast<std::uint32_t>(entries_[i].data.size())));
            e.replace(106, 4, N2BIN(static_cast<std::uint32_t>(data.size())));
            e.replace(110, 4, i + 1 == entries_.size() ? N2BIN("FFFFFFFE", 4) : N2BIN(std::uint32_t{0}));
            table += e;
            data += entries_[i].data;
        }
        return seal(std::string("Nexo-Vor") + std::string(24, '\0') + table + data);
    }

    // Sets the stored length of the member in `package` (bytes of a whole package) and seals it.
    static std::string with_length(std::string package, const std::string& path, std::uint32_t length) {
        for (std::size_t at = 32; at + 128 <= package.size(); at += 128) {
            if (package.compare(at + 16, path.size() + 1, path + '\0') != 0) continue;
            package.replace(at + 102, 4, N2BIN(length));
            return seal(package);
        }
        throw std::runtime_error("no member " + path);
    }
    // Stores the total length and the checksum a package must carry.
    static std::string seal(std::string package) {
        package.replace(8, 4, N2BIN(static_cast<std::uint32_t>(package.size())));
        package.replace(12, 4, std::string(4, '\0'));
        package.replace(12, 4, N2BIN(crc32_of(package)));
        return package;
    }

private:
    struct Entry {
        std::string entry;
        std::string data;
        std::string path() const { return entry.substr(16, entry.find('\0', 16) - 16); }
    };
    static std::uint32_t field(const std::string& e, std::size_t at) {
        return static_cast<std::uint32_t>(BIN2N(e.substr(at, 4)));
    }
    Entry& find(const std::string& path) {
        for (auto& e : entries_)
            if (e.path() == path) return e;
        throw std::runtime_error("no member " + path);
    }
    std::vector<Entry> entries_;
};

// A tar archive (GNU long names for paths beyond 99 characters) of regular files.
inline std::string tar_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    auto header = [](const std::string& name, std::size_t size, char type) {
        std::string h(512, '\0');
        h.replace(0, std::min<std::size_t>(name.size(), 99), name.substr(0, 99));
        h.replace(100, 7, "0000644");
        h.replace(108, 7, "0000000");
        h.replace(116, 7, "0000000");
        char num[16];
        std::snprintf(num, sizeof num, "%011lo", static_cast<unsigned long>(size));
        h.replace(124, 11, num);
        h.replace(136, 11, "14025627140");   // 2021-03-04
        h[156] = type;
        h.replace(257, 6, std::string("ustar\0", 6));
        h.replace(263, 2, "00");
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(num, sizeof num, "%06o", sum);
        h.replace(148, 7, std::string(num, 6) + '\0');
        return h;
    };
    auto padded = [](std::string s) { return s + std::string((512 - s.size() % 512) % 512, '\0'); };
    std::string out;
    for (auto& [path, data] : members) {
        if (path.size() > 99) out += header("././@LongLink", path.size() + 1, 'L') + padded(path + '\0');
        out += header(path, data.size(), '0') + padded(data);
    }
    return out + std::string(1024, '\0');
}

// A ZIP archive whose members are deflated.
inline std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, central;
    const unsigned date = (41u << 9) | (3u << 5) | 4u;   // 2021-03-04
    for (auto& [name, data] : members) {
        z_stream z{};
        if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
        std::string packed(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
        packed.resize(z.total_out);
        deflateEnd(&z);
        auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        std::string common = le16(20) + le16(0) + le16(8) + le16(0) + le16(date) + le32(crc) +
                             le32(static_cast<std::uint32_t>(packed.size())) + le32(static_cast<std::uint32_t>(data.size())) +
                             le16(static_cast<unsigned>(name.size())) + le16(0);
        central += le32(0x02014b50) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0) +
                   le32(static_cast<std::uint32_t>(out.size())) + name;
        out += le32(0x04034b50) + common + name + packed;
    }
    std::uint32_t at = static_cast<std::uint32_t>(out.size());
    auto count = static_cast<unsigned>(members.size());
    return out + central + le32(0x06054b50) + le16(0) + le16(0) + le16(count) + le16(count) +
           le32(static_cast<std::uint32_t>(central.size())) + le32(at) + le16(0);
}

}  // namespace qaro::scenario
