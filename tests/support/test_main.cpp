// The test programs' main: as the programs' own main does, the host is made once with its
// variables and the host's file system installed, here under a test host (support/test_host.h)
// that also takes the test settings from the process; a test that needs other settings or drives
// installs its own (Sandbox, environment().set, test_host()) and gives the run's back when it ends.
#include <gtest/gtest.h>

#include "dos/host_file_system.h"
#include "support/test_host.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static std::unique_ptr<qaro::Host> process = qaro::make_host();
    // The tests' own settings: QARO_CRASH_POINTS, how many stop points the crash-safety tests try;
    // QARO_FIXTURES_DIR, another copy of the xBase fixtures; QARO_BIN_DIR, the programs under test.
    qaro::set_host(std::make_unique<qaro::test::TestHost>(
        *process, std::initializer_list<const char*>{"QARO_CRASH_POINTS", "QARO_FIXTURES_DIR", "QARO_BIN_DIR"}));
    qaro::set_fs(qaro::HostFileSystem::from_host(qaro::host()));
    return RUN_ALL_TESTS();
}
