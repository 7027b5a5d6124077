/*
 * RUN_PRG runs one unpacking batch from the install source. It first checks that the batch exists,
 * then switches drive and directory to the target work directory and copies the batch (and
 * WINRAR.EXE when present) there. It runs the batch through the command interpreter, confined to
 * that directory, with the snapshot directory and lock file protected. Drive and directory are
 * restored before the result is checked. Any failure shows a message, removes the work directories
 * through clean_up and throws LeaveSequence. WYWAL_CDX deletes *.CDX and *.SEM files throughout a
 * tree, skipping links and the snapshot directory.
 */
#include "services/unpacker_run.h"

#include "services/snapshot_dir.h"

#include <cctype>

#include "services/leave_sequence.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "screen/run_log.h"
#include "shell/command_interpreter.h"

namespace qaro {

namespace {

void empty_and_remove(const std::string& dir) {
    E_FILEDELETE(join_path(dir, "*.*"));
    E_REMDIR(dir);
}

// Empties and removes rob. When usun is set, it also removes the work directory dokad + gdzie, if
// that exists.
void clean_up(std::string_view rob, std::string_view dokad, std::string_view gdzie, bool usun) {
    if (!rob.empty() && ISDIR(rob)) E_FILEDELETE(join_path(strip_backslash(rob), "*.*"));
    if (!rob.empty()) E_REMDIR(rob);
    if (usun && !dokad.empty()) {
        std::string work = strip_backslash(std::string(dokad) + std::string(gdzie));
        if (ISDIR(work)) empty_and_remove(work);
    }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What the unpacker's exit code means, for the message on screen.
const char* unpacker_reason(int code) {
    switch (code) {
        case 2: return "archiwum jest uszkodzone lub zawiera niedozwolony plik";
        case 3: return "uszkodzone lub zaszyfrowane dane pliku w archiwum";
        case 5: return "bl`a`d zapisu na dysk";
        case 6: return "brak archiwum lub nie mox`na go odczytac`";
        case 7: return "bl`e`dne wywol`anie programu rozpakowuja`cego";
        case 9: return "nie mox`na utworzyc` pliku";
        case 10: return "brak pliko`w do rozpakowania";
        default: return "bl`a`d programu rozpakowuja`cego";
    }
}

// One message for a batch that did not do its work; returns the reason for the run's summary.
std::string report_failed_batch(const InterpreterRun& run, const std::string& batch) {
    constexpr const char* kWillAbort = "Instalacja zostanie przerwana!";
    if (run.unpacker_failure) {
        const auto& f = *run.unpacker_failure;
        Array lines;
        if (f.no_space) {
            lines = {Value("Za mal`o miejsca na dysku przy rozpakowaniu archiwum"), Value(quoted(f.archive) + ":"),
                     Value("plik " + quoted(f.file)),
                     Value("potrzeba " + std::to_string(f.needed) + " bajto`w, wolne " + std::to_string(f.free) + " bajto`w."),
                     Value(kWillAbort)};
        } else {
            lines = {Value("Bl`a`d rozpakowania archiwum " + quoted(f.archive) + ":"), Value(unpacker_reason(f.code))};
            if (!f.file.empty()) lines.push_back(Value(quoted(f.file)));
            lines.push_back(Value(f.detail));
            lines.push_back(Value(kWillAbort));
        }
        KOM3(Value(lines), 0, 0, 3);
        // The screen shows the Polish lines, while this English summary becomes the LeaveSequence
        // text.
        return "the unpacking batch " + batch + " failed: " + f.archive + (f.file.empty() ? "" : ": " + f.file) + ": " +
               f.detail + " (unpacker exit code " + std::to_string(f.code) + ")";
    }
    const auto& r = *run.refusal;
    KOM3(Value(Array{Value("Plik wsadowy instalacji sie`ga poza swo`j katalog:"), Value(r.command),
                     Value("(" + r.path + ")"), Value(kWillAbort)}),
         0, 0, 3);
    return "the unpacking batch " + batch + " was refused a command outside its directory: " + r.command;
}

}  // namespace

void RUN_PRG(std::string_view skad, std::string_view dokad, std::string_view rob, std::string_view co,
             std::string_view gdzie, std::string_view kom, bool usun, std::string_view ext) {
    std::string batch = std::string(co) + std::string(ext);
    if (!fs().exists(std::string(skad) + batch)) {
        KOM3("Brak zbioru \"" + std::string(co) + "\" na dyskietce instalacyjnej!", 0, 0, 3);
        clean_up(rob, dokad, gdzie, usun);
        throw LeaveSequence("the unpacking batch " + std::string(skad) + batch + " is missing");
    }
    // Set before the run and reset with an empty text at the end, once the batch has finished.
    DAJ_WZORZEC(Value(), Value(std::string(kom)));

    std::string work = std::string(dokad) + std::string(gdzie);
    // Drops a trailing backslash except on a drive root: "D:\SYS\" becomes "D:\SYS", but "D:\" is
    // kept.
    if (!work.empty() && work.back() == '\\' && !(work.size() == 3 && work[1] == ':')) work.pop_back();
    char remembered = 0;
    // The drive is changed only when work names a different drive. remembered stays 0 otherwise,
    // which is what tells the later code not to change it back.
    if (work.size() >= 2 && work[1] == ':' && std::toupper(static_cast<unsigned char>(work[0])) != fs().current_drive()) {
        remembered = fs().current_drive();
        CHANGEDISK(work[0]);
    }
    CHANGEDIR(work);
    if (fs().exists(std::string(skad) + "WINRAR.EXE")) COPYFILE(std::string(skad) + "WINRAR.EXE", join_path(work, "WINRAR.EXE"), true);
    COPYFILE(std::string(skad) + batch, join_path(work, batch), true);

    set_pos(23, 0);
    log_step("unpacking batch " + batch + " in " + work);
    // The package's batch may touch only the tree it was started for.
    InterpreterOptions options;
    options.confine_to = work;
    // Nor the copy of the system taken before this update, nor the lock that keeps a second
    // update out while this one runs.
    options.protected_dirs.push_back(join_path(dokad, kSnapshotDirName));
    // The lock file's path goes in the same protected list as the snapshot directory.
    options.protected_dirs.push_back(join_path(dokad, kLockFileName));
    // The batch's output is sent to NUL, so only the interpreter's result reports what happened.
    InterpreterRun run = run_interpreter("/C " + batch + " > NUL", options);
    set_cursor(false);
    // The drive and directory are restored before any result is checked, so every failure path
    // below runs clean_up from dokad.
    if (remembered) CHANGEDISK(remembered);
    CHANGEDIR(strip_backslash(dokad));
    DAJ_WZORZEC(Value(), Value(""));
    // An errorlevel of -1 means the interpreter itself did not run. It is checked before failed(),
    // so it gets its own message.
    if (run.errorlevel == -1) {
        KOM3("Bl`a`d RunShell'a.Powto`rz instalacje` !", 0, 0, 3);
        clean_up(rob, dokad, gdzie, usun);
        throw LeaveSequence("the command interpreter could not start the unpacking batch " + batch);
    }
    if (run.failed()) {
        std::string why = report_failed_batch(run, batch);
        clean_up(rob, dokad, gdzie, usun);
        throw LeaveSequence(why);
    }
}

// Descends into subdirectories first, then deletes the index and semaphore files in this
// directory. Hidden and system entries are listed too, so those files are removed as well.
void WYWAL_CDX(std::string_view sciezka) {
    std::string root(sciezka);
    if (!root.empty() && root.back() == '\\') root.pop_back();
    for (auto& e : fs().list(root + "\\*.*", attr::kDirectory | attr::kHidden | attr::kSystem)) {
        // The copy of the system taken before an update keeps the old indexes for a restore; what
        // a link points to is no part of the system.
        if ((e.attributes & attr::kDirectory) && !e.link && !e.name.empty() && e.name[0] != '.' && !is_snapshot_dir_name(e.name))
            WYWAL_CDX(root + "\\" + e.name);
    }
    for (const char* mask : {"\\*.CDX", "\\*.SEM"}) {
        for (auto& e : fs().list(root + mask, attr::kHidden | attr::kSystem))
            if (!(e.attributes & attr::kDirectory) && !e.link) fs().remove_file(root + "\\" + e.name);
    }
}

}  // namespace qaro
