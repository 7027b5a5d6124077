// The host the test programs run on: the process's own host underneath, with the clock, the
// variables, the terminal and the commands a test controls. The test programs' main installs one
// (test_host()); a test that changes it puts it back with reset() when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "screen/console.h"

namespace qaro::test {

// What exit_process throws instead of ending the test program.
struct ProcessExit {
    int code;
};

class TestHost : public HostWrapper {
public:
    // Over `real`, with its variables and the process's `extra` ones (test settings such as
    // QARO_CRASH_POINTS).
    TestHost(Host& real, std::initializer_list<const char*> extra = {});

    // A fixed moment for the clock (seconds since 1970-01-01 UTC); nullopt: the host's clock.
    std::optional<std::int64_t> now;
    // Whether the standard streams count as a terminal; nullopt: as they are.
    std::optional<bool> terminal;
    // Makes the terminal's console instead of the host; empty: the host's terminal.
    std::function<std::unique_ptr<Console>()> terminal_console;
    // Runs the commands instead of the host's shell; empty: the host's shell runs them.
    std::function<int(const std::string&)> command_runner;
    // Every command asked for, in order, whoever ran it.
    std::vector<std::string> commands;

    // Back to what main installed: the variables as read, the host's clock, terminal and shell.
    void reset();

    std::int64_t unix_now() override;
    bool standard_streams_are_terminal() override;
    std::unique_ptr<Console> make_terminal_console() override;
    int run_command(const std::string& command) override;
    [[noreturn]] void exit_process(int code) override;

private:
    Environment initial_;
};

// The installed host as the test programs' main made it.
TestHost& test_host();

}  // namespace qaro::test
