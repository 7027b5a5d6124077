#include "tools/copy_mode.h"

#include <utility>
#include <vector>

#include "services/leave_sequence.h"
#include "services/unpacker_run.h"
#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "screen/run_log.h"
#include "table/work_area.h"
#include "tools/module_catalogue.h"
#include "tools/package.h"
#include "tools/staging.h"

namespace qaro {

namespace {

// Tries to create a missing directory, then checks again, so a creation that silently failed is
// still caught. An empty name skips both tests and always shows the message naming `shown` and
// returns false.
bool make_temp_dir(const std::string& dir, const std::string& shown) {
    if (!dir.empty() && !ISDIR(dir)) MAKEDIR(dir);
    if (!dir.empty() && ISDIR(dir)) return true;
    KOM3(Value(Array{Value("Brak katalogu tymczasowego do rozpakowywania archiwum"), Value("\"" + shown + "\""),
                     Value("Exeki nie be`da` rozpakowane!")}),
         0, 0, 3);
    return false;
}
// Deletes every file of a directory of the installer's own temporary tree, read-only ones
// too (unpacked programs may arrive read-only and would otherwise keep the directory alive).
void delete_temp_files(const std::string& dir) {
    // Hidden and system files are asked for as well, because a plain listing would skip them and
    // they would keep the directory from being removed.
    for (auto& e : fs().list(join_path(dir, "*.*"), attr::kHidden | attr::kSystem)) {
        std::string p = join_path(dir, e.name);
        if (e.attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem)) E_SETFATTR(p, 0);
        fs().remove_file(p);
    }
}
}  // namespace

// Builds a list of pairs: the member name inside the package and the name it is staged under.
// There are eight fixed rows, and XCBIS.BAT is staged as BIS.BAT. Then two rows are added for each
// selected letter found in kModuleLetters, in catalogue order. For example, "PK" adds PLACE.0,
// PLACE.DBC, KADRY.0 and KADRY.DBC, giving 12 rows. Letters outside kModuleLetters, 'M' included,
// add nothing; Master's files are already among the fixed rows.
bool PRZYG_EXY(std::string_view modules, std::string_view src, std::string_view tmpkat) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"WINRAR.EXE", "WINRAR.EXE"}, {"DEFAULT.SFX", "DEFAULT.SFX"}, {"DOSPRINT.0", "DOSPRINT.0"},
        {"DRORG.0", "DRORG.0"},       {"MASTER.0", "MASTER.0"},       {"XCBIS.BAT", "BIS.BAT"},
        {"DLL.0", "DLL.0"},           {"MASTER.DBC", "MASTER.DBC"}};
    for (char letter : kModuleLetters) {
        if (modules.find(letter) == std::string_view::npos) continue;
        // The view spans only the loop's own character, which lives for the whole call.
        std::string name = DAJMODUL(std::string_view(&letter, 1));
        rows.push_back({name + ".0", name + ".0"});
        rows.push_back({name + ".DBC", name + ".DBC"});
    }
    std::string dest = std::string(tmpkat) + "ARCH\\";
    WindowHandle w = KOM4("przygotowanie pliko`w instalacyjnych.", 8);
    WindowHandle bar = INITPROGRES();
    bool ok = true;
    // The loop stops at the first member that fails, so later rows are not extracted and the bar
    // stops short.
    for (std::size_t i = 0; i < rows.size() && ok; ++i) {
        GOPROGRES(static_cast<double>(i + 1), static_cast<double>(rows.size()));
        ok = EXTRACT_FILE(rows[i].first, src, dest, rows[i].second);
    }
    ZWIN(bar);
    ZWIN(w);
    return ok;
}

// Putting 'M' in front lets Master go through the same per-letter copy as the chosen modules.
bool ROZPARCH(std::string_view modules_in, std::string_view tmpkat_in) {
    std::string tmpkat(tmpkat_in);
    std::string staged = tmpkat + "arch\\_vor_baz\\";
    std::string modules = "M" + std::string(modules_in);
    WindowHandle bar = INITPROGRES();
    // Gives one tick per letter plus six fixed ticks. For modules "PK" the string "MPK" takes
    // three ticks, the six ticks below follow, and 9 = 2 + 7, so the bar ends exactly full.
    double total = static_cast<double>(modules_in.size() + 7);
    double step = 0;
    // A staged file that exists but cannot be copied (a full disk) would leave its module out of
    // the unpacking without a word; the first such failure is remembered and reported below.
    std::string failed_copy, reason;
    auto copy_staged = [&](const std::string& from, const std::string& to) {
        // A missing staged file is skipped without a word. COPYFILE runs before the "already
        // failed" test, so copying carries on after a failure, and only the first failure is kept.
        if (!fs().exists(from) || COPYFILE(from, to, true) || !failed_copy.empty()) return;
        failed_copy = to;
        reason = dos_error_text(E_FILEERROR());
    };
    for (char letter : modules) {
        GOPROGRES(++step, total);
        std::string name = DAJMODUL(std::string_view(&letter, 1));
        std::string archive = tmpkat + "$" + letter;
        // Both old forms of the archive, with and without .RAR, are deleted first, so neither is
        // still there when the staged file is absent.
        fs().remove_file(archive);
        fs().remove_file(archive + ".RAR");
        copy_staged(staged + name + ".0", archive + ".RAR");
        copy_staged(staged + name + ".DBC", tmpkat + "exe\\" + name + ".DBC");
    }
    GOPROGRES(++step, total);
    copy_staged(staged + "DOSPRINT.0", tmpkat + "$DP.RAR");
    GOPROGRES(++step, total);
    copy_staged(staged + "DRORG.0", tmpkat + "$DO.RAR");
    GOPROGRES(++step, total);
    copy_staged(staged + "WINRAR.EXE", tmpkat + "WINRAR.EXE");
    copy_staged(staged + "DEFAULT.SFX", tmpkat + "DEFAULT.SFX");
    GOPROGRES(++step, total);
    copy_staged(staged + "dll.0", tmpkat + "$DL.RAR");
    GOPROGRES(++step, total);
    // Sets the attributes to 0 on executables already present in EXE\: the three fixed programs
    // and one per letter of `modules`, Master included.
    for (const char* exe : {"EXE\\DOSPRINT.EXE", "EXE\\VORPRINT.EXE", "EXE\\DRORG.EXE"})
        if (fs().exists(tmpkat + exe)) E_SETFATTR(tmpkat + exe, 0);
    for (char letter : modules) {
        std::string exe = tmpkat + "exe\\" + DAJMODUL(std::string_view(&letter, 1)) + ".exe";
        if (fs().exists(exe)) E_SETFATTR(exe, 0);
    }
    GOPROGRES(++step, total);
    ZWIN(bar);   // the unpacker run may leave the sequence; the bar is closed first
    // Stops before the batch runs when any staged file could not be copied; the bar is already
    // closed.
    if (!failed_copy.empty()) {
        KOM3(Value(Array{Value("Nie udal`o sie` skopiowac` pliku:"), Value(failed_copy), Value(reason),
                         Value("Exeki nie be`da` rozpakowane!")}),
             0, 0, 3);
        return false;
    }
    // RUN_PRG may throw LeaveSequence; KOPEXEKI catches it as a failed step 5.
    RUN_PRG(staged, tmpkat, tmpkat, "bis", "", "Rozpakowywanie exeko`w systemu QaroVORANTA ...", true, ".bat");
    return true;
}

bool KOPKATEXE(std::string_view tmpkat, std::string_view dst_in) {
    WindowHandle bar = INITPROGRES();
    // The name is trimmed and its trailing backslash removed so ISDIR and MAKEDIR get a plain
    // directory name. The backslash is put back before file names are joined on.
    std::string dst = strip_backslash(alltrim(dst_in));
    if (!ISDIR(dst)) MAKEDIR(dst);
    if (!ISDIR(dst)) {
        KOM3(Value(Array{Value("Nie udal`o sie` utworzyc` katalogu:"), Value(dst), Value("Exeki nie be`da` skopiowane!")}), 0, 0, 3);
        ZWIN(bar);
        return false;
    }
    std::string source = std::string(tmpkat) + "EXE\\";
    auto files = TABFILES(source + "*.*");
    dst = add_backslash(dst);
    std::string first_failed, reason;
    int failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        GOPROGRES(static_cast<double>(i + 1), static_cast<double>(files.size()));
        // Attributes of an existing target are cleared first so a read-only old copy can be
        // overwritten.
        if (fs().exists(dst + files[i])) E_SETFATTR(dst + files[i], 0);
        if (!COPYFILE(source + files[i], dst + files[i])) {
            // The post-increment makes this true only for the first failure. With three failures
            // the message names the first one and adds "(i 2 innych)".
            if (failed++ == 0) {
                first_failed = dst + files[i];
                reason = dos_error_text(E_FILEERROR());
            }
        }
    }
    ZWIN(bar);
    if (failed) {
        Array lines{Value("Nie udal`o sie` skopiowac` pliku:"), Value(first_failed), Value(reason)};
        if (failed > 1) lines.push_back(Value("(i " + std::to_string(failed - 1) + " innych)"));
        lines.push_back(Value("Exeki nie zostal`y skopiowane w cal`os`ci!"));
        KOM3(Value(lines), 0, 0, 3);
        return false;
    }
    return true;
}

bool KOPEXEKI(std::string_view adana, std::string_view dst, std::string_view tmpkat_in, std::string* why) {
    // The package is read from the current drive and directory.
    std::string source = DISKNAME() + ":" + E_DIRNAME();
    WindowHandle bar = INITDBASE();
    // Moves the bar to n of 7, shows the caption and logs the step.
    auto step = [&](int n, const char* caption, const std::string& logged) {
        GODBASE(n, 7);
        DAJ_WZORZEC(Value(), Value(caption));
        log_step("copy mode " + std::to_string(n) + "/7: " + logged);
    };
    // Stores the reason when a pointer is given and always yields false, so every exit path can
    // return its result.
    auto failed = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };

    step(1, "Tworzenie katalogo`w tymczasowych", "temporary directories");
    std::string tmpkat = strip_backslash(alltrim(tmpkat_in));
    // An empty name would name the current directory, whose files the clean-up deletes.
    if (!make_temp_dir(tmpkat, tmpkat)) {
        ZWIN(bar);
        return failed("the temporary directory '" + tmpkat + "' cannot be made");
    }
    tmpkat = add_backslash(tmpkat);
    if (!make_temp_dir(tmpkat + "exe", tmpkat + "EXE") || !make_temp_dir(tmpkat + "arch", tmpkat + "ARCH")) {
        ZWIN(bar);
        return failed("the subdirectories EXE and ARCH of " + tmpkat + " cannot be made");
    }

    step(2, "Sprawdzanie sumy kontrolnej", "package check");
    if (!SPRAWDZ_SUME(source)) {
        ZWIN(bar);
        return failed("the package file " + add_backslash(source) + "QAROVOR.DAT is missing or damaged");
    }

    step(3, "Tworzenie listy pliko`w", "package listing");
    std::string modules = alltrim(adana);
    // From here on, failures set `result` and `reason` instead of returning, so step 7 still runs.
    // Failures in steps 1 and 2 return before any clean-up.
    bool listed = LISTA_PLIKOW(source, tmpkat);
    bool result = listed;
    std::string reason = listed ? "" : "the package's member table cannot be listed";
    DAJ_WZORZEC(Value(), Value(""));
    if (result) {
        step(4, "Wypakowywanie archiwo`w", "staging the archives");
        result = PRZYG_EXY(modules, source, tmpkat);
        if (!result) reason = "staging failed: " + last_extraction_error();
    }
    // The "_files" work area is closed whenever listing succeeded, whether or not staging did.
    if (listed)
        if (auto* files = work_areas().find("_files")) files->close();
    if (result) {
        step(5, "Rozpakowywanie archiwo`w", "unpacking");
        // There is no installation sequence to leave in copy mode: a failed unpacking run is a
        // failed step, and the clean-up below still runs.
        try {
            result = ROZPARCH(modules, tmpkat);
            if (!result) reason = "the staged archives cannot be copied for the unpacking";
        } catch (const LeaveSequence& e) {
            result = false;
            reason = e.what();
        }
    }
    if (result) {
        step(6, "Kopiowanie exeko`w", "copying the executables to " + std::string(alltrim(dst)));
        result = KOPKATEXE(tmpkat, dst);
        if (!result) reason = "the executables cannot be copied into " + alltrim(dst);
    }

    step(7, "Usuwanie pozostal`os`ci", "clean-up");
    // arch\_vor_baz comes before arch because DOS removes a directory only once it is empty. The
    // same applies to the removal of the top directory after its subdirectories.
    for (const char* sub : {"arch\\_vor_baz", "arch", "exe", "firma.arc", "inst", "kadry", "opisy", "pit", "place",
                            "spec", "umzlec", "wspolne", "xml"}) {
        delete_temp_files(tmpkat + sub);
        E_REMDIR(tmpkat + sub);
    }
    delete_temp_files(strip_backslash(tmpkat));
    // Moves to the root so the current directory is not inside the tree being removed, then
    // returns to the package directory.
    CHANGEDIR("\\");
    E_REMDIR(strip_backslash(tmpkat));
    CHANGEDIR(source);
    ZWIN(bar);
    DAJ_WZORZEC(Value(), Value(""));
    // Yields true, or stores the collected reason and yields false.
    return result || failed(reason);
}

}  // namespace qaro
