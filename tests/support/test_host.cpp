/*
 * Gives tests control over the wrapped host. The clock, the terminal check, console creation and
 * command running each use a value or function the test sets, and fall back to the wrapped host
 * when it is unset. Every command is recorded. Exiting throws ProcessExit, so a test can catch it.
 * The constructor snapshots the variables so that reset() can restore them.
 */
#include "support/test_host.h"

#include <stdexcept>

namespace qaro::test {

TestHost::TestHost(Host& real, std::initializer_list<const char*> extra) : HostWrapper(real) {
    for (const char* name : extra)
        if (auto v = real.process_variable(name)) variables_.set(name, std::move(*v));
    // The snapshot is taken after the extra process variables are copied in, so reset() restores
    // them as well.
    initial_ = variables_;
}

void TestHost::reset() {
    variables_ = initial_;
    now.reset();
    terminal.reset();
    terminal_console = nullptr;
    command_runner = nullptr;
    commands.clear();
}

std::int64_t TestHost::unix_now() { return now ? *now : HostWrapper::unix_now(); }

bool TestHost::standard_streams_are_terminal() {
    return terminal ? *terminal : HostWrapper::standard_streams_are_terminal();
}

std::unique_ptr<Console> TestHost::make_terminal_console() {
    return terminal_console ? terminal_console() : HostWrapper::make_terminal_console();
}

int TestHost::run_command(const std::string& command) {
    commands.push_back(command);
    return command_runner ? command_runner(command) : HostWrapper::run_command(command);
}

void TestHost::exit_process(int code) { throw ProcessExit{code}; }

TestHost& test_host() {
    auto* t = dynamic_cast<TestHost*>(&host());
    if (!t) throw std::logic_error("the installed host is not the test programs' host");
    return *t;
}

}  // namespace qaro::test
