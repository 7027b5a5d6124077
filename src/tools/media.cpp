/*
 * Recognises the installation medium in the current directory and joins a diskette set's pieces.
 * medium_mark reads the first two bytes of the marker file dysk_1. CD_EDITION accepts "CD" or "DD"
 * only with QAROVOR.DAT beside the marker, and missing_medium_text reports the same checks in
 * words. POLACZ_PLIK walks diskettes 1, 2, … in one loop, appending each piece and asking for the
 * next diskette, until the stored total is reached or the user gives up.
 */
#include "tools/media.h"

#include "dos/file_system.h"

namespace qaro {

namespace {

// The first two bytes of the medium marker ("" when it is missing or shorter).
std::string medium_mark() {
    std::string mark;
    if (fs().exists("dysk_1")) {
        if (auto f = fs().open("dysk_1", OpenMode::Read)) {
            char b[2];
            // A marker shorter than two bytes leaves the mark empty, which matches neither "CD"
            // nor "DD".
            if (f->read(b, 2) == 2) mark.assign(b, 2);
        }
    }
    return mark;
}

}  // namespace

std::string missing_medium_text() {
    const char drive = fs().current_drive();
    const std::string here = std::string(1, drive) + ":\\" + fs().current_dir(drive);
    // The host's form of the path is added only when the file system can give one.
    const auto host = fs().host_path(here);
    std::string text = "no installation medium in " + here + (host ? " (" + *host + ")" : std::string()) + ": ";
    const std::string mark = medium_mark();
    if (!fs().exists("dysk_1"))
        text += "no medium marker dysk_1";
    else if (mark != "CD" && mark != "DD")
        text += "the medium marker dysk_1 names neither CD nor DD";
    else
        text += "dysk_1 names " + mark;
    text += fs().is_file("QAROVOR.DAT") ? ", QAROVOR.DAT is there" : ", no package file QAROVOR.DAT";
    return text;
}

bool CD_EDITION(bool& dd) {
    // Reset before any test, so every false return also leaves `dd` false.
    dd = false;
    const std::string mark = medium_mark();
    bool package_here = fs().is_file("QAROVOR.DAT");
    if (mark == "CD" && package_here) return true;
    if (mark == "DD" && package_here) {
        dd = true;
        return true;
    }
    return false;
}

}  // namespace qaro

#include "library/lib_files.h"
#include "screen/kit.h"
#include "tools/package.h"

namespace qaro {

// Runs as a loop with three states. A diskette whose marker and piece are present is appended. A
// missing one, before the end, prompts for diskette n, and a refusal ends the loop with false.
// Once finished, the loop keeps prompting until DYSK_1 is back in the drive, then breaks.
bool POLACZ_PLIK(std::string_view skad_in, std::string_view dokad_in) {
    std::string skad = add_backslash(skad_in);
    std::string dokad = add_backslash(dokad_in);
    WindowHandle w = KOM5("Trwa kopiowanie pliko`w instalacyjnych na dysk.", Value(8), Value(), Value("Prosze` czekac`"));
    WindowHandle bar = INITDBASE();
    int n = 1;
    double joined = 0, total = 0;
    bool result = true, finished = false;
    for (;;) {
        if (!finished && fs().exists(skad + "DYSK_" + std::to_string(n)) && fs().exists(skad + "qarovor.dat")) {
            if (n == 1) {
                // The first piece supplies the total the pieces must add up to; a total of 0 ends
                // at once with false.
                total = WLK_FIRMADAT(skad + "qarovor.dat");
                if (total == 0) result = false, finished = true;
            }
            if (!finished) {
                long long got = E_FILEAPPEND(skad + "qarovor.dat", dokad + "qarovor.dat", true);
                if (got > 0) joined += static_cast<double>(got);
                GODBASE(joined, total);
                // With pieces of 334, 334 and 332 against a total of 1000, the running sum is 334,
                // then 668, then 1000, and the loop ends on diskette 3 with true.
                if (got < 0 || E_FILEERROR() != 0)
                    result = false, finished = true;
                else if (joined == total)
                    result = true, finished = true;
            }
            ++n;
        } else if (!finished) {
            if (!DECYZJA(true, "Czy kontynuowac` instalacje` systemu?", Value(), Value(),
                         Value("Wl`o`x` do stacji dyskietke` numer " + std::to_string(n) + ".")))
                result = false, finished = true;
        } else if (!fs().exists(skad + "DYSK_1")) {
            KOM5(Value(Array{Value("Wl`o`x` do stacji pierwsza` dyskietke` instalacyjna`"), Value("i nacis`nij dowolny klawisz.")}),
                 Value(), Value(), Value("Uwaga"), Value(0), Value(37));
        } else {
            break;
        }
    }
    ZWIN(bar);
    ZWIN(w);
    return result;
}

}  // namespace qaro
