// The program's host as one object: its files, the run's variables, the clock, the terminal,
// running a command, fatal signals and the end of the process. Each program's main makes it once
// (make_host) and installs it (set_host); everything below main reaches the host only through
// host(), so that a test installs its own (a fixed clock, its own variables, recorded commands).
// One implementation per host (host/posix, host/win32). The business code sees the files as the
// DOS world (dos/), which main makes over files() with the host's drives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/environment.h"

namespace qaro {

class Console;
class HostFiles;

class Host {
public:
    virtual ~Host() = default;

    // The run's variables (environment.h), taken from the process once when the host is made.
    Environment& variables() { return variables_; }
    const Environment& variables() const { return variables_; }

    // A variable of the process's environment as it is now; nullopt when it is not set. Only for
    // making the run's variables: the run itself reads variables().
    virtual std::optional<std::string> process_variable(std::string_view name) const = 0;

    // The host's own files (host/host_files.h), on which the run's DOS drives are made
    // (HostFileSystem::from_host). One object for the whole run.
    virtual std::shared_ptr<HostFiles> files() = 0;

    // Seconds since 1970-01-01 00:00 UTC now.
    virtual std::int64_t unix_now() = 0;

    // The host directory for temporary files (POSIX: TMPDIR, else /tmp; Windows: the user's
    // temporary directory), without a trailing separator; nullopt when the host has none.
    virtual std::optional<std::string> temp_directory() = 0;

    // Runs `command` through the host's shell (/bin/sh on POSIX, cmd.exe on Windows) and waits:
    // its exit code, or -1 when it could not be started.
    virtual int run_command(const std::string& command) = 0;

    // True when standard input and output are both an interactive terminal (a console on Windows).
    virtual bool standard_streams_are_terminal() = 0;

    // The host's terminal as the screen kit's console (ncurses, or the Win32 console), taken over
    // now; nullptr when it cannot be used as a text screen.
    virtual std::unique_ptr<Console> make_terminal_console() = 0;

    // Calls `handler` when the process is ended by a fatal signal or an interrupt (Ctrl+C, a
    // closed window, a crash), before the host ends it; every handler given is called, the latest
    // first (at most eight; a handler given twice is called once). A handler does only what must
    // not be left undone: restore the screen, remove a scratch copy.
    virtual void on_fatal_signal(void (*handler)()) = 0;

    // Ends the process with `code` after the standard streams are flushed and the exit handlers run.
    [[noreturn]] virtual void exit_process(int code) = 0;

protected:
    Environment variables_;
};

// A host that hands every call to another one; a test overrides the few it controls. Its
// variables start as a copy of the other's and are its own from then on.
class HostWrapper : public Host {
public:
    explicit HostWrapper(Host& target) : target_(target) { variables_ = target.variables(); }
    Host& target() const { return target_; }

    std::optional<std::string> process_variable(std::string_view name) const override {
        return target_.process_variable(name);
    }
    std::shared_ptr<HostFiles> files() override { return target_.files(); }
    std::int64_t unix_now() override { return target_.unix_now(); }
    std::optional<std::string> temp_directory() override { return target_.temp_directory(); }
    int run_command(const std::string& command) override { return target_.run_command(command); }
    bool standard_streams_are_terminal() override { return target_.standard_streams_are_terminal(); }
    std::unique_ptr<Console> make_terminal_console() override;
    void on_fatal_signal(void (*handler)()) override { target_.on_fatal_signal(handler); }
    [[noreturn]] void exit_process(int code) override;

private:
    Host& target_;
};

// The host this program runs on, with its variables read from the process (one implementation
// per host). main calls it once.
std::unique_ptr<Host> make_host();

// The installed host; std::logic_error when none is (a program's main installs it first).
Host& host();
// Installs `h` and hands back the one it replaces (nullptr when none was installed).
std::unique_ptr<Host> set_host(std::unique_ptr<Host> h);

}  // namespace qaro
