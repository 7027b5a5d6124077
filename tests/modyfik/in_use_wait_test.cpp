// A table another program holds: asked about interactively (Ponów / Przerwij), waited for
// QARO_LOCK_WAIT seconds unattended; a table let go while it is waited for is taken.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "migration_fixture.h"
#include "modyfik/in_use_wait.h"
#include "host/environment.h"

namespace qaro::test {
namespace {

class InUseWaitTest : public MigrationTest {
protected:
    // Clears the variable so that later tests get the default wait.
    void TearDown() override {
        environment().unset("QARO_LOCK_WAIT");
        MigrationTest::TearDown();
    }
};

TEST_F(InUseWaitTest, InteractivelyTheUserRetriesOrStops) {
    const struct {
        const char* name;
        std::vector<int> keys;
        bool again;
    } cases[] = {
        {"Ponów (the default)", {key::kEnter}, true},
        {"Przerwij", {key::kRight, key::kEnter}, false},
        {"Esc stops", {key::kEsc}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys(c.keys);
        // Interactive mode; the answer comes from the keys fed to the dialog.
        InUseWait wait(false);
        EXPECT_EQ(wait.again("kadry\\MAIN.DBF"), c.again);
    }
    EXPECT_TRUE(shown("Plik kadry\\MAIN.DBF jest używany przez inny program.")) << screens();
    EXPECT_TRUE(shown("Ponów")) << screens();
    EXPECT_TRUE(shown("Przerwij")) << screens();
}

TEST_F(InUseWaitTest, UnattendedItWaitsTheGivenSecondsForEachFile) {
    environment().set("QARO_LOCK_WAIT", "0.6");
    EXPECT_DOUBLE_EQ(InUseWait::wait_seconds(), 0.6);
    InUseWait wait(true);
    const auto start = std::chrono::steady_clock::now();
    int tries = 0;
    while (wait.again("A.DBF")) ++tries;
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited.count(), 0.6);
    EXPECT_LT(waited.count(), 5.0);
    EXPECT_GE(tries, 2);
    // The time limit is tracked per file name, so a new file starts with a fresh wait.
    EXPECT_TRUE(wait.again("B.DBF")) << "another file has a wait of its own";
    EXPECT_EQ(waits(), 0u) << "an unattended run asks nothing";
    environment().set("QARO_LOCK_WAIT", "nonsense");
    // A value that cannot be parsed falls back to 60 seconds.
    EXPECT_DOUBLE_EQ(InUseWait::wait_seconds(), 60.0);
}

TEST_F(InUseWaitTest, TableLetGoWhileWaitedForIsTaken) {
    table("ZAJETA.DBF", {{"NR", 'C', 3, 0}});
    environment().set("QARO_LOCK_WAIT", "10");
    Status held_status;
    // Holds the table open so that it counts as in use.
    auto held = DbfTable::open("ZAJETA.DBF", {}, held_status);
    ASSERT_TRUE(held) << held_status.text();
    // Releases the table after 400 ms, well within the 10 s wait, so the wait has to end with
    // success.
    std::thread let_go([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        held.reset();
    });
    InUseWait wait(true, false);
    const Status s = wait_until_free("ZAJETA.DBF", wait);
    let_go.join();
    EXPECT_TRUE(s.ok()) << s.text();
    // Without a catalog file there is nothing to wait for, and the result is Ok at once.
    EXPECT_EQ(catalog_free("C:\\QARO", wait).kind, StatusKind::Ok) << "no catalog: nothing to wait for";
}

}  // namespace
}  // namespace qaro::test
