// The file listing `_files` of a package and the extraction of single members.
#include <memory>

#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "library/lib_data.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "tools/package.h"
#include "tools/package_format.h"

namespace qaro {

namespace {

// Offset of the data area of the package listed last; replaced by each successful listing.
std::uint64_t g_data_offset = 0;
// What the last failed extraction refused (English, for the run's summary and log).
std::string g_extraction_error;

// Appended as the last line of every refusal message.
constexpr const char* kWillAbort = "Instalacja zostanie przerwana!";

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Shows the message of a refused extraction, remembers why and gives false.
bool refuse(std::vector<std::string> lines, std::string why) {
    // Each line becomes one element of the message array. The English reason is kept for
    // last_extraction_error until the next extraction clears it.
    Array a;
    for (auto& l : lines) a.push_back(Value(l));
    KOM3(Value(std::move(a)), 0, 0, 3);
    g_extraction_error = std::move(why);
    return false;
}

const char* const kListingAlias = "_files";
// The key is the file-name part of the member path padded to the path width; the lambda given at
// index creation computes the same value. Two members with equal names in different directories
// therefore share a key.
const char* const kKeyExpression = "padr( extract_name ( _files->sciezka ),  len ( _files->sciezka ) )";

void cannot_open_package() {
    KOM3(Value(Array{Value("Brak mox`liwos`ci otwarcia pliku"), Value("\"QAROVOR.DAT\".")}));
}

// Field widths follow the entry layout (path 64, attributes 8, time 6); ten digits hold any
// four-byte length or position.
Structure listing_structure() {
    return {{"SCIEZKA", 'C', 64, 0}, {"ATTRIB", 'C', 8, 0}, {"DATA", 'D', 8, 0},
            {"CZAS", 'C', 6, 0},     {"WIELKOSC", 'N', 10, 0}, {"POZYCJA", 'N', 10, 0}};
}

// Restores the selected work area when it goes out of scope.
struct KeepArea {
    // Records the area selected at construction and reselects it on every way out of the scope.
    int area = work_areas().selected();
    ~KeepArea() { work_areas().select(area); }
};

}  // namespace

std::uint64_t package_data_offset() { return g_data_offset; }

// Copies the member table into a fresh table entry by entry, stops at the last-entry marker, then
// indexes the table by file name. EXTRACT_FILE depends on this listing and on the data offset
// recorded here, so this must run first for the same package.
bool LISTA_PLIKOW(std::string_view src_in, std::string_view dst_in) {
    std::string src = add_backslash(src_in);
    std::string dst = add_backslash(dst_in);
    auto pkg = fs().open(src + "QAROVOR.DAT", OpenMode::Read);
    if (!pkg) {
        cannot_open_package();
        return false;
    }
    // A listing left open by an earlier call is closed before its table file is created again.
    if (auto* old = work_areas().find(kListingAlias)) old->close();
    std::string table = dst + "_TMP_VOR.DBF";
    std::string error;
    if (!DbfTable::create(table, listing_structure(), error) || !work_areas().open(table, kListingAlias, false)) {
        KOM3(Value(Array{Value("Brak mox`liwos`ci utworzenia pliku"), Value("\"" + table + "\".")}));
        return false;
    }
    // The new listing is used as the current area right after opening.
    WorkArea& files = work_areas().current();
    bool ok = true;
    std::uint64_t entries = 0;
    // Entries begin directly after the 32-byte header.
    pkg->seek(package::kHeaderSize);
    std::string raw(package::kEntrySize, '\0');
    for (;;) {
        if (pkg->read(raw.data(), raw.size()) != static_cast<long long>(raw.size())) {
            KOM3("Bl`a`d!!!");
            return false;   // the package file closes with its handle; no index is built
        }
        // Every entry read is counted, including the last, so the data offset below falls right
        // after it.
        ++entries;
        files.append_blank();
        auto entry = package::parse_entry(raw);
        if (!entry.tag_ok) {
            KOM3(Value(Array{Value("Gl`o`wny plik instalacyjny jest uszkodzony."), Value("Instalacja zostanie przerwana!")}));
            ok = false;
            break;
        }
        files.put("SCIEZKA", Value(entry.member.path));
        files.put("ATTRIB", Value(entry.member.attrib));
        files.put("DATA", Value(STOD(entry.member.date)));
        files.put("CZAS", Value(entry.member.time));
        files.put("WIELKOSC", Value(static_cast<double>(entry.member.length)));
        files.put("POZYCJA", Value(static_cast<double>(entry.member.position)));
        if (entry.last) {
            // Three entries, for example, give 32 + 3 × 128 = 416. The offset changes only when
            // the marker is reached.
            g_data_offset = package::kHeaderSize + package::kEntrySize * entries;
            break;
        }
    }
    // Records written so far are committed even when a damaged entry stopped the loop.
    files.commit();
    if (ok) {
        // The index is built only when every entry had its tag.
        ok = files.create_index(dst + "_TMP_VOR.NTX", kKeyExpression, [](WorkArea& a) {
            return Value(pad_right(EXTRACT_NAME(a.get("SCIEZKA").text()), package::kPathWidth));
        });
    }
    return ok;
}

bool EXTRACT_FILE(std::string_view file, std::string_view src_in, std::string_view dst_in, std::string_view new_name_in,
                  std::string_view within) {
    std::string src = add_backslash(src_in);
    std::string dst = add_backslash(dst_in);
    std::string new_name = new_name_in.empty() ? std::string(file) : std::string(new_name_in);
    // Cleared first, so that a success reports an empty reason.
    g_extraction_error.clear();

    KeepArea keep;
    // Without an open listing, and below without a matching member, the call succeeds without
    // writing anything.
    if (!work_areas().select(kListingAlias)) return true;
    WorkArea& files = work_areas().current();
    // The lookup uses the upper-cased name only; the member's directory comes from the record that
    // is found.
    files.seek(Value(upper(file)));
    if (!files.found()) return true;   // not in the package: skipped

    // The path field is padded with blanks, so it is trimmed before any check.
    std::string path = rtrim(files.get("SCIEZKA").text());
    if (!member_path_is_safe(path))
        return refuse({"Niedozwolona s`ciex`ka pliku w pakiecie instalacyjnym:", quoted(path), kWillAbort},
                      path + ": member path refused (outside the target, a device name or beyond DOS limits)");
    std::string dir = REL_PATH(path);
    // The directory part must start with `within`, ignoring case. With "_VOR_BAZ\", a member in
    // "_VOR_BAZ\SUB\" passes and one in "DANE\" is refused.
    if (!within.empty() && upper(dir).rfind(upper(within), 0) != 0)
        return refuse({"Plik pakietu instalacyjnego poza kartoteka` " + std::string(within) + ":", quoted(path), kWillAbort},
                      path + ": the member lies outside " + std::string(within) + " of the package");
    std::string attrib = files.get("ATTRIB").text();
    Date date = files.get("DATA").date();
    std::string time = files.get("CZAS").text();
    auto length = static_cast<std::uint64_t>(files.get("WIELKOSC").number());
    auto position = static_cast<std::uint64_t>(files.get("POZYCJA").number());

    auto pkg = fs().open(src + "QAROVOR.DAT", OpenMode::Read);
    if (!pkg)
        return refuse({"Brak mox`liwos`ci otwarcia pliku \"QAROVOR.DAT\"", "przy rozpakowywaniu pliku " + quoted(path) + ".",
                       kWillAbort},
                      path + ": the package file QAROVOR.DAT can no longer be opened (" +
                          dos_error_text(fs().last_error()) + ")");
    auto size = pkg->size();
    std::uint64_t start = g_data_offset + position;
    // start > size is tested first, so size - start cannot wrap; then the length must fit in what
    // remains. Size 1000, start 900 and length 200 are refused, since 200 > 100.
    if (!size || start > *size || length > *size - start)
        return refuse({"Plik " + quoted(path) + " w pakiecie instalacyjnym", "wykracza poza koniec pliku \"QAROVOR.DAT\".",
                       kWillAbort},
                      path + ": its length or position runs past the end of the package file");
    // TREECREATE shows its own message, so only the reason is stored here.
    if (!TREECREATE(dst + dir)) {
        g_extraction_error = path + ": the directory " + dst + dir + " cannot be made";
        return false;
    }
    // When the free space of the target's drive cannot be determined, the space check below is
    // left out.
    std::string target = dst + dir + new_name;
    // The whole member is written before an old file of that name goes, so it must fit beside it.
    if (auto free = fs().free_space(target); free && length > *free)
        return refuse({"Za mal`o miejsca na dysku dla pliku", quoted(target) + ":",
                       "potrzeba " + std::to_string(length) + " bajto`w, wolne " + std::to_string(*free) + " bajto`w.",
                       kWillAbort},
                      target + ": not enough disk space (" + std::to_string(length) + " bytes needed, " +
                          std::to_string(*free) + " bytes free)");

    std::string tmp = fs().temp_name_beside(target);
    auto out = fs().create(tmp);
    if (!out) {
        std::string reason = dos_error_text(fs().last_error());
        return refuse({"Brak mox`liwos`ci zapisu pliku", quoted(target) + ":", reason, kWillAbort},
                      target + ": cannot be written (" + reason + ")");
    }
    // A failed seek counts as a read failure and skips the copy loop.
    bool read_ok = pkg->seek(start);
    int write_error = 0;
    WindowHandle bar = INITPROGRES();
    std::vector<char> buf(package::kCopyBlock);
    std::uint64_t left = length;
    while (read_ok && !write_error && left > 0) {
        // Progress is shown before each block, so it reports the bytes copied before that block.
        GOPROGRES(static_cast<double>(length - left), static_cast<double>(length));
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        if (pkg->read(buf.data(), want) != static_cast<long long>(want)) {
            read_ok = false;
            break;
        }
        // A write failure for which the handle gives no code is recorded as a write fault; the
        // loop then ends on its own condition.
        if (out->write(buf.data(), want) != static_cast<long long>(want))
            write_error = out->last_error() ? out->last_error() : doserr::kWriteFault;
        left -= want;
    }
    ZWIN(bar);
    // Whether the target exists is checked after the copy, just before the new file is put in
    // place.
    bool replacing = fs().exists(target);
    // An old file is replaced only by a new one that is on the disk in full.
    if (read_ok && !write_error && replacing && !out->flush()) write_error = out->last_error() ? out->last_error() : doserr::kWriteFault;
    // The handle is always closed; a close failure counts only when nothing failed before.
    if (!out->close() && read_ok && !write_error) write_error = out->last_error() ? out->last_error() : doserr::kWriteFault;
    // An existing target is replaced, otherwise the temporary file is renamed. A failure without a
    // code is recorded as access denied.
    if (read_ok && !write_error && !(replacing ? fs().replace(tmp, target) : fs().rename(tmp, target)))
        write_error = fs().last_error() ? fs().last_error() : doserr::kAccessDenied;
    if (!read_ok || write_error) {
        // Every failure removes the temporary file. A read failure is reported in preference to a
        // write failure.
        fs().remove_file(tmp);
        if (!read_ok)
            return refuse({"Bl`a`d odczytu pliku " + quoted(path), "z pakietu instalacyjnego \"QAROVOR.DAT\".", kWillAbort},
                          path + ": read error in the package file QAROVOR.DAT");
        std::string reason = dos_error_text(write_error);
        return refuse({"Bl`a`d zapisu pliku " + quoted(path), "do " + quoted(target) + ":", reason, kWillAbort},
                      path + ": write error on " + target + ": " + reason);
    }

    // Attribute letters map to R = 1, H = 2 and S = 4 and are summed: "RS" gives 5.
    unsigned sum = (attrib.find('R') != std::string::npos ? 1u : 0u) + (attrib.find('H') != std::string::npos ? 2u : 0u) +
                   (attrib.find('S') != std::string::npos ? 4u : 0u);
    // Date and time first: a read-only file's time cannot be set once the attribute is on.
    std::string hms = time.size() >= 6 ? time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2) : "00:00:00";
    // HHMMSS has become HH:MM:SS, so "093015" gives "09:30:15"; a time shorter than six characters
    // gives midnight.
    E_SETFDATI(target, date.dtos(), hms);
    E_SETFATTR(target, sum);
    return true;
}

const std::string& last_extraction_error() { return g_extraction_error; }

}  // namespace qaro
