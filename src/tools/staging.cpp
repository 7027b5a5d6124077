/*
 * Builds the list of package members staged for an installation, extracts them, and writes the
 * batch file that restarts it. main_staging_list gives fixed rows, then rows for the mode, then
 * two rows for each selected module letter. PRZYG_INST extracts those rows in order under a
 * progress bar and stops at the first failure. restart_batch_text builds the batch lines, and
 * ZMODYFIKUJ_BATCHA writes them atomically as instal.bat.
 */
#include "tools/staging.h"

#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "tools/module_catalogue.h"
#include "tools/package.h"

namespace qaro {

namespace {
// Variable files travel in the current format: a ".MEM" name becomes its ".XPF" form.
std::string current_name(std::string_view name) { return FMEMORXPF(name); }
}  // namespace

// Only a one-character argument is looked up; a longer or empty one, or an unknown letter, gives
// an empty string.
std::string DAJMODUL(std::string_view modul) {
    const ModuleInfo* m = modul.size() == 1 ? module_by_letter(modul[0]) : nullptr;
    return m ? std::string(m->name) : std::string();
}

std::vector<std::pair<std::string, std::string>> main_staging_list(std::string_view modules, std::string_view mode) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"master.0", "$m.rar"},
        {"warunki.ins", "warunki.ins"},
        {"licencja.ins", "licencja.ins"},
        {current_name("qaropl.mem"), current_name("qaropl.mem")},
        {"winrar.exe", "winrar.exe"},
        {"default.sfx", "default.sfx"},
        {"DOSPRINT.0", "$DP.rar"},
        {"DLL.0", "$DL.rar"},
    };
    // Any mode other than "K" or "U" adds no rows.
    if (mode == "K") {
        rows.push_back({"xfbis.bat", "bis.bat"});
        rows.push_back({"xbazy", "$y.rar"});
    } else if (mode == "U") {
        rows.push_back({"xubis.bat", "bis.bat"});
        rows.push_back({"modyf.uzu", "$f.rar"});
    }
    // Going through kModuleLetters rather than `modules` fixes the order and drops repeated
    // letters and letters not in that list: "BA" stages A's rows before B's if A comes first
    // there.
    for (char letter : kModuleLetters) {
        if (modules.find(letter) == std::string_view::npos) continue;
        std::string name = DAJMODUL(std::string_view(&letter, 1));
        rows.push_back({name + ".0", std::string("$") + letter + ".rar"});
        std::string cfg = current_name(name + ".MEM");
        rows.push_back({cfg, cfg});
    }
    return rows;
}

bool PRZYG_INST(const Value& /*wersja*/, const Value& /*algorytm*/, std::string_view modules, std::string_view rodzaj,
                std::string_view src, std::string_view dst) {
    auto rows = main_staging_list(modules, rodzaj);
    WindowHandle w = KOM4("przygotowanie pliko`w instalacyjnych.", 8);
    WindowHandle bar = INITDBASE();
    bool ok = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The bar is moved before each extraction, counting from 1, so the last member shows as
        // rows.size() of rows.size().
        GODBASE(static_cast<double>(i + 1), static_cast<double>(rows.size()));
        // Staged members land in the staging directory only: nothing of the system is written
        // before the questions are answered and its copy is taken.
        if (!EXTRACT_FILE(rows[i].first, src, dst, rows[i].second, "_VOR_BAZ\\")) {
            ok = false;
            break;
        }
    }
    // Both windows are closed in reverse order of opening, after a failure as well.
    ZWIN(bar);
    ZWIN(w);
    return ok;
}

std::string restart_batch_text(std::string_view dokad, std::string_view flop) {
    std::string source = flop.empty() ? std::string(".") : std::string(flop);
    std::string t = "@$sh.exe\r\n";
    if (!dokad.empty()) {
        std::string dir(dokad);
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        t += "@CD " + dir + "\r\n";
        if (dokad.size() >= 2 && dokad[1] == ':') t += "@" + std::string(dokad.substr(0, 2)) + "\r\n";
        t += "@$sh.exe second " + source + "\r\n";
        t += "@del " + std::string(dokad) + "$sh.exe\r\n";
    }
    t += "@rem Prosze nie modyfikowac tego pliku\r\n";
    return t;
}

bool ZMODYFIKUJ_BATCHA(std::string_view dokad, std::string_view flop) {
    // An empty `flop` becomes ".", so the batch goes to ".\instal.bat" and names "." as its source
    // as well.
    std::string source = flop.empty() ? std::string(".") : std::string(flop);
    if (!fs().write_atomic(source + "\\instal.bat", restart_batch_text(dokad, source))) {
        KOM3("Wysta`pil` bl`a`d podczas zapisu danych na dyskietke`.");
        return false;
    }
    return true;
}

}  // namespace qaro
