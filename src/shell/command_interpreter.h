// The command interpreter of the emulated DOS world (the system's COMMAND.COM). It runs in the
// current drive and directory of qaro::fs() and, like a child process, leaves the caller's
// current drive and every drive's current directory as they were. The batch subset it
// understands is documented in README.md ("Command interpreter").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/batch_interpreter.h"

namespace qaro {

// Behaves like "COMMAND.COM <arguments>" for "/C <command line>" (also "/K"), e.g.
// "/C bis.bat > NUL". Returns the errorlevel of the last command, or -1 when the interpreter
// cannot start at all: the current directory or drive is gone, or the arguments hold no /C (an
// interactive interpreter has nobody to talk to). Failures inside a batch are never -1.
int run_command_interpreter(std::string_view arguments);
// The same; what would reach the screen is appended to `console` (nullptr: discarded).
int run_command_interpreter(std::string_view arguments, std::string* console);

// A run of the interpreter as the installer needs it: confined to a directory tree, reporting
// a failed unpacking and any refused command besides the errorlevel.
struct InterpreterOptions {
    // A directory: every path a command reads or writes must lie in its tree (the installer's
    // package batches). Empty: no limit.
    std::string confine_to;
    // Directories inside it that no command may read or write (the copy of the system taken
    // before an update); a batch touching one, or an archive member landing in one, is refused.
    std::vector<std::string> protected_dirs;
    std::string* console = nullptr;   // receives what would reach the screen; nullptr discards
};
struct InterpreterRun {
    int errorlevel = 0;   // -1: the interpreter could not start
    std::optional<shell::UnpackerFailure> unpacker_failure;
    std::optional<shell::Refusal> refusal;
    // The batch did not do its work: it could not start, an unpacker command failed or a command
    // was refused. Its own errorlevel is not looked at (a batch's last command decides it).
    bool failed() const { return errorlevel == -1 || unpacker_failure.has_value() || refusal.has_value(); }
};
InterpreterRun run_interpreter(std::string_view arguments, const InterpreterOptions& options);

// Runs `text` as a batch file's content (lines ended by CR LF or LF) in the current directory,
// with the same restoring of drives and directories and the same -1 rule.
int run_batch_text(std::string_view text, std::string* console = nullptr);

}  // namespace qaro
