/*
 * Splits a package file into `count` numbered diskette directories. Each directory gets a DYSK_n
 * marker file and a piece named qarovor.dat. The pieces are read in order from one open stream, so
 * piece n holds the bytes that follow piece n-1. Each piece is written to a temporary name beside
 * the target and moved into place only after a full write and flush, and the temporary file is
 * deleted on every failure. Optionally the first diskette also receives the installer's loose
 * files and a batch. Every failure returns false with a message in `error`.
 */
#include "tools/diskette_set.h"

#include <vector>

#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "tools/staging.h"

namespace qaro {

bool split_package(std::string_view package, std::string_view outdir_in, int count, std::string_view with_dir,
                   std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (count < 1 || count > 999) return fail("the number of diskettes must be 1 to 999");
    auto in = fs().open(package, OpenMode::Read);
    if (!in) return fail(std::string(package) + ": cannot be opened: " + dos_error_text(fs().last_error()));
    auto size = in->size();
    if (!size || *size == 0) return fail(std::string(package) + ": empty or unreadable");
    // Rounds up, so the last piece takes the shortfall. For example, 1000 bytes on 3 diskettes
    // gives pieces of 334, 334 and 332.
    std::uint64_t piece = (*size + static_cast<std::uint64_t>(count) - 1) / static_cast<std::uint64_t>(count);
    if (piece < 16) return fail("too many diskettes: the first piece must hold the 16-byte header");
    std::string outdir = strip_backslash(outdir_in);
    if (!fs().is_dir(outdir) && !fs().make_dir(outdir)) return fail(outdir + ": cannot be created: " + dos_error_text(fs().last_error()));

    // Copies through a 1 MiB buffer, so a piece of any size needs only that much memory.
    std::vector<char> buf(1 << 20);
    std::uint64_t left = *size;
    for (int n = 1; n <= count; ++n) {
        std::string disk = join_path(outdir, std::to_string(n));
        if (!fs().is_dir(disk) && !fs().make_dir(disk)) return fail(disk + ": cannot be created: " + dos_error_text(fs().last_error()));
        // The first marker begins with "DD", which is what media.cpp's medium check reads to
        // recognise a diskette set. The later markers begin "DY" and match neither "CD" nor "DD".
        std::string marker = n == 1 ? "DD" : "DYSK " + std::to_string(n);
        if (!fs().write_atomic(join_path(disk, "DYSK_" + std::to_string(n)), marker)) return fail(disk + ": marker not written: " + dos_error_text(fs().last_error()));
        std::string target = join_path(disk, "qarovor.dat");
        std::string tmp = fs().temp_name_beside(target);
        auto out = fs().create(tmp);
        if (!out) return fail(target + ": cannot be created: " + dos_error_text(fs().last_error()));
        std::uint64_t this_piece = std::min(piece, left);
        std::uint64_t done = 0;
        while (done < this_piece) {
            auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), this_piece - done));
            // A short read means a read error, or a file that shrank since its size was taken; an
            // error code of 0 reports the second case.
            if (in->read(buf.data(), want) != static_cast<long long>(want)) {
                const int e = in->last_error();
                out->close();
                fs().remove_file(tmp);
                return fail(std::string(package) + ": cannot be read: " + (e ? dos_error_text(e) : "shorter than it was"));
            }
            if (out->write(buf.data(), want) != static_cast<long long>(want)) {
                const int e = out->last_error();
                out->close();
                fs().remove_file(tmp);
                return fail(target + ": cannot be written: " + dos_error_text(e));
            }
            done += want;
        }
        bool ok = out->flush() && out->close();
        if (!ok || !fs().replace(tmp, target)) {
            // The error code comes from the file when flush or close failed, and from the file
            // system when the replace failed.
            const int e = ok ? fs().last_error() : out->last_error();
            fs().remove_file(tmp);
            return fail(target + ": cannot be written: " + dos_error_text(e));
        }
        left -= this_piece;
    }
    // Only the loose files that exist are copied. A batch is generated only when none was copied,
    // so a supplied instal.bat is kept.
    if (!with_dir.empty()) {
        std::string first = join_path(outdir, "1");
        std::string dir = strip_backslash(with_dir);
        for (const char* name : {"$sh.exe", "instal.bat", "licencja.txt", "reklama.cfg", "czytaj.txt"}) {
            std::string src = join_path(dir, name);
            if (fs().is_file(src) && !fs().copy_file(src, join_path(first, name), true))
                return fail(src + ": cannot be copied to the first diskette: " + dos_error_text(fs().last_error()));
        }
        std::string batch = join_path(first, "instal.bat");
        if (!fs().exists(batch) && !fs().write_atomic(batch, restart_batch_text("", "")))
            return fail(batch + ": cannot be written: " + dos_error_text(fs().last_error()));
    }
    return true;
}

}  // namespace qaro
