/*
 * Starts the emulated command interpreter either for one "/C" or "/K" command line or for a whole
 * batch text. It builds a BatchInterpreter around the console sink, plus an optional Confinement,
 * and turns what the interpreter reports into an errorlevel or an InterpreterRun. Every entry
 * point first checks that the current drive and directory still exist. A SavedPlaces object then
 * records the places the run may change and puts them back when it goes out of scope, whatever the
 * batch did.
 */
#include "shell/command_interpreter.h"

#include <map>

#include "dos/file_system.h"
#include "shell/batch_interpreter.h"
#include "shell/command_line.h"
#include "values/value.h"

namespace qaro {

namespace {

// The caller's current drive and the current directory of every available drive.
class SavedPlaces {
public:
    // Only drives available at construction are recorded, so a drive that appears during the run
    // is not touched on the way out.
    SavedPlaces() : drive_(fs().current_drive()) {
        for (char l = 'A'; l <= 'Z'; ++l)
            if (fs().drive_available(l)) dirs_[l] = fs().current_dir(l);
    }
    // Only directories that differ from the recorded ones are changed back, and the current drive
    // is set last, after every directory.
    ~SavedPlaces() {
        for (auto& [l, dir] : dirs_)
            if (fs().current_dir(l) != dir) fs().change_dir(std::string(1, l) + ":\\" + dir);
        fs().set_current_drive(drive_);
    }
    SavedPlaces(const SavedPlaces&) = delete;
    SavedPlaces& operator=(const SavedPlaces&) = delete;

private:
    char drive_;
    std::map<char, std::string> dirs_;
};

// False when the current drive has vanished or "." no longer names a directory; every caller then
// returns -1 without running anything.
bool can_start() { return fs().drive_available(fs().current_drive()) && fs().is_dir("."); }

}  // namespace

int run_command_interpreter(std::string_view arguments) { return run_command_interpreter(arguments, nullptr); }

int run_command_interpreter(std::string_view arguments, std::string* console) {
    InterpreterOptions options;
    options.console = console;
    return run_interpreter(arguments, options).errorlevel;
}

InterpreterRun run_interpreter(std::string_view arguments, const InterpreterOptions& options) {
    InterpreterRun result;
    result.errorlevel = -1;
    std::string args = shell::trim_blanks(arguments);
    // The switch letter is compared upper-cased, so "/c echo hi" passes and args.substr(2) is "
    // echo hi"; one character, or anything else after the slash, gives -1.
    if (args.size() < 2 || args[0] != '/' || (upper(args.substr(1, 1)) != "C" && upper(args.substr(1, 1)) != "K"))
        return result;
    if (!can_start()) return result;
    // A confinement root that is not an existing directory refuses the whole run with -1, before
    // anything is saved or run.
    if (!options.confine_to.empty() && !fs().is_dir(options.confine_to)) return result;
    // Declared before the interpreter, so it is destroyed after it and restores the places once
    // the batch is fully done.
    SavedPlaces saved;
    shell::Confinement confinement =
        options.confine_to.empty() ? shell::Confinement() : shell::Confinement(options.confine_to);
    // Protected directories are resolved now, against the caller's current directory, before the
    // batch can change it.
    for (auto& dir : options.protected_dirs) confinement.protect(dir);
    shell::BatchInterpreter interpreter{shell::ShellOutput(options.console), confinement};
    interpreter.run_line(args.substr(2));
    result.errorlevel = interpreter.errorlevel();
    result.unpacker_failure = interpreter.record().unpacker;
    result.refusal = interpreter.record().refusal;
    return result;
}

int run_batch_text(std::string_view text, std::string* console) {
    if (!can_start()) return -1;
    SavedPlaces saved;
    shell::BatchInterpreter interpreter{shell::ShellOutput(console)};
    interpreter.run_text(text);
    return interpreter.errorlevel();
}

}  // namespace qaro
