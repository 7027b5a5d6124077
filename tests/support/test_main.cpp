// The test programs' main: as the programs' own main does, the host's environment is read once
// and the host's file system installed; a test that needs other settings or drives installs its
// own (Sandbox, environment().set) and gives the run's back when it ends.
#include <gtest/gtest.h>

#include "host/environment.h"
#include "dos/host_file_system.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qaro::set_environment(qaro::Environment::from_host());
    qaro::set_fs(qaro::HostFileSystem::from_environment(qaro::environment()));
    return RUN_ALL_TESTS();
}
