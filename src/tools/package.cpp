/*
 * Reads the first 16 header bytes of QAROVOR.DAT to check the package, report its stored length or
 * derive an identity word from it. It also supplies the path helpers that extraction uses to split
 * member paths and create target directories. Every failure is shown with KOM3 and returned as
 * false, 0 or an empty string.
 */
#include "tools/package.h"

#include <cstdio>

#include "dos/file_system.h"
#include "library/lib_data.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "shell/member_path.h"
#include "tools/package_format.h"
#include "tools/search.h"

namespace qaro {

namespace {
const std::string kPackageName = "QAROVOR.DAT";
const std::string kQuotedName = "\"QAROVOR.DAT\"";
}  // namespace

bool SPRAWDZ_SUME(std::string_view src) {
    E_CRC_TBL();
    std::string dir = add_backslash(src);
    auto f = fs().open(dir + kPackageName, OpenMode::Read);
    if (!f) {
        KOM3(Value(Array{Value("Brak mox`liwos`ci otwarcia pliku"), Value(kQuotedName + ".")}));
        return false;
    }
    std::string head(16, '\0');
    if (f->read(head.data(), head.size()) != 16) {
        f->close();
        KOM3(Value(Array{Value("Plik " + kQuotedName), Value("zostal` uszkodzony.")}));
        return false;
    }
    // Bytes 8–11 hold the stored total length and bytes 12–15 the stored checksum.
    double stored_length = BIN2N(head.substr(8, 4));
    double stored_sum = BIN2N(head.substr(12, 4));
    auto size = f->size();
    // Without a readable size no sum is computed, and the empty optional then makes the check
    // below fail.
    auto sum = size ? LICZSUME(*f, *size, true) : std::nullopt;
    f->close();
    bool intact = size && sum && static_cast<double>(*sum) == stored_sum &&
                  static_cast<double>(*size) == stored_length && head.substr(0, 8) == package::kMagic;
    if (!intact)
        KOM3(Value(Array{Value("Plik " + kQuotedName),
                         Value("zostal` uszkodzony lub jego zawartos`c` zostal`a zmieniona.")}));
    return intact;
}

// Gives the stored length without checking the magic or the checksum, so any file of 16 bytes or
// more yields a number; 0 stands for both failure cases.
double WLK_FIRMADAT(std::string_view plik) {
    auto f = fs().open(plik, OpenMode::Read);
    if (!f) {
        KOM3("Brak mox`liwos`ci otwarcia pliku qarovor.dat.");
        return 0;
    }
    std::string head(16, '\0');
    if (f->read(head.data(), head.size()) != 16) {
        KOM3("Wysta`pil` bl`a`d podczas odczytu pliku z dyskietki.");
        return 0;
    }
    return BIN2N(head.substr(8, 4));
}

std::string package_identity(std::string_view src) {
    auto f = fs().open(join_path(src, "QAROVOR.DAT"), OpenMode::Read);
    std::string head(16, '\0');
    if (!f || f->read(head.data(), head.size()) != 16 || head.substr(0, 8) != package::kMagic) return "";
    char word[40];
    // The stored length is written in decimal and the checksum as eight upper-case hex digits:
    // length 438 and sum 0xABCD give "QAROVOR.DAT-438-0000ABCD". The longest possible word is 31
    // characters, within the 40-byte buffer.
    std::snprintf(word, sizeof word, "QAROVOR.DAT-%lu-%08lX", static_cast<unsigned long>(BIN2N(head.substr(8, 4))),
                  static_cast<unsigned long>(BIN2N(head.substr(12, 4))));
    return word;
}

// The name after the last backslash, after trimming: "_VOR_BAZ\MASTER.0" gives "MASTER.0"; a path
// without a backslash comes back whole.
std::string EXTRACT_NAME(std::string_view path) {
    std::string p = alltrim(path);
    auto i = p.rfind('\\');
    return i == std::string::npos ? p : p.substr(i + 1);
}

// The directory part up to and including the last backslash, with a leading ".\" dropped:
// ".\A\B.TXT" gives "A\"; a bare name gives "".
std::string REL_PATH(std::string_view path) {
    std::string p = alltrim(path);
    auto i = p.rfind('\\');
    std::string r = i == std::string::npos ? std::string() : p.substr(0, i + 1);
    if (r.rfind(".\\", 0) == 0) r.erase(0, 2);
    return r;
}

// Splits into pieces that each end in a backslash, adding one to the last piece, and joins a
// leading drive root with the next piece. "C:\X\Y" traces to "C:\" (root open), then "C:\X\", then
// "Y\". A trailing backslash ends the loop without an empty piece.
std::vector<std::string> SPLIT_PATH(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    bool drive_root_open = false;
    while (start < path.size()) {
        auto i = path.find('\\', start);
        std::string piece = i == std::string_view::npos ? std::string(path.substr(start)) + "\\"
                                                        : std::string(path.substr(start, i - start + 1));
        if (parts.empty() && piece.size() == 3 && piece[1] == ':') {
            parts.push_back(piece);
            drive_root_open = true;
        } else if (drive_root_open) {
            parts.back() += piece;
            drive_root_open = false;
        } else {
            parts.push_back(piece);
        }
        if (i == std::string_view::npos) break;
        start = i + 1;
    }
    return parts;
}

// Grows the prefix one piece at a time and creates each missing directory along it, skipping the
// ones that exist. Because the drive root is merged into the first piece, it is never a step of
// its own. The first failure stops the walk with a message.
bool TREECREATE(std::string_view path) {
    std::string sofar;
    for (auto& piece : SPLIT_PATH(path)) {
        sofar += piece;
        if (N_ISDIR(sofar)) continue;
        // MAKEDIR gets the prefix without its trailing backslash; any nonzero result counts as
        // failure.
        if (MAKEDIR(strip_backslash(sofar)) != 0) {
            KOM3(Value(Array{Value("Brak mox`liwos`ci utworzenia podkatalogo`w"),
                             Value("w kartotece: \"" + sofar + "\".")}));
            return false;
        }
    }
    return true;
}

bool member_path_is_safe(std::string_view path) {
    // Package paths use backslashes only; the archive rules (no escape, DOS limits, no device
    // names) apply to them as well.
    if (path.find('/') != std::string_view::npos) return false;
    return shell::safe_member_parts(path).has_value();
}

}  // namespace qaro
