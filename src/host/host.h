// What the program asks of its host besides files, the console and the clock: the environment,
// a command line run by the host's shell, whether the standard streams are a terminal, fatal
// signals and the end of the process. One implementation per host (host/posix,
// host/win32); nothing else calls the host for these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qaro::host {

// An environment variable; nullopt when it is not set.
std::optional<std::string> env(std::string_view name);

// Runs `command` through the host's shell (/bin/sh on POSIX, cmd.exe on Windows) and waits:
// its exit code, or -1 when it could not be started.
int run_command(const std::string& command);

// True when standard input and output are both an interactive terminal (a console on Windows).
bool standard_streams_are_terminal();

// Calls `handler` when the process is ended by a fatal signal or an interrupt (Ctrl+C, a closed
// window, a crash), before the host ends it; every handler given is called, the latest first (at
// most eight; a handler given twice is called once). A handler does only what must not be left
// undone: restore the screen, remove a scratch copy.
void on_fatal_signal(void (*handler)());

// Ends the process with `code` after the standard streams are flushed and the exit handlers run.
[[noreturn]] void exit_process(int code);

}  // namespace qaro::host
