// The undoing of an update whose migration stopped (tools/update_rollback.h): the same restore as
// qarotool restore, so it puts back every file and spends the copy this run took, copies back a
// copy kept from an earlier update and keeps it, refuses over later work or while a table is held
// (after asking), changes only the state when nothing was written, and says so in its lines.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "snapshot_fixture.h"
#include "tools/update_rollback.h"

namespace qaro {
namespace {

using snapshot::State;
using test::kSys;
using test::SnapshotTest;
using Result = Rollback::Result;

class UpdateRollbackTest : public SnapshotTest {
public:
    std::unique_ptr<File> hold(const std::string& rel) {
        auto f = fs().open(dos_of(rel), OpenMode::ReadWrite);
        EXPECT_TRUE(f && f->lock(LockMode::Shared)) << rel;
        return f;
    }
    std::unique_ptr<File> held_;   // a table another program holds

    // The tree without the installer's own files and temporary files, which no undo puts back.
    std::map<std::string, std::string> system_part() {
        auto t = tree();
        std::erase_if(t, [](const auto& kv) { return kv.first.rfind("MODYFIK", 0) == 0 || kv.first.find("~Q") != std::string::npos; });
        return t;
    }
};

TEST_F(UpdateRollbackTest, EndsAsTheRestoreEndsAndSaysHow) {
    struct Case {
        const char* name;
        bool copy = true;          // a copy was taken before the update
        bool updated = true;       // the update wrote into the system
        bool kept = false;         // the copy was kept from an earlier update to this version
        std::function<void(UpdateRollbackTest&)> after;   // what happens before the undo
        Result result;
        bool as_before;            // the system is again as before the update
        State state;               // the copy's state afterwards
        bool copy_left;            // the copy can still be put back
        const char* first_line;    // of the closing message
    };
    const Case cases[] = {
        {"the update undone, the copy spent", true, true, false, {}, Result::Restored, true, State::Restored, false,
         "Dane systemu przywro`cono do stanu sprzed aktualizacji."},
        {"a copy kept from an earlier update stays", true, true, true, {}, Result::Restored, true, State::Restored, true,
         "Dane systemu przywro`cono do stanu sprzed aktualizacji."},
        // Before its first write the migration stopped: no restore, so a held table is no matter.
        {"nothing written, a table held elsewhere", true, false, false,
         [](UpdateRollbackTest& t) {
             fs().remove_file(t.dos_of("kadry/~Q12AB34.TMP"));   // an earlier run's, which the installer removes first
             t.held_ = t.hold("kadry/MAIN.DBF");
         }, Result::Restored, true, State::Restored, true,
         "Dane systemu przywro`cono do stanu sprzed aktualizacji."},
        {"later work is never overwritten", true, true, false,
         [](UpdateRollbackTest& t) { t.put("SPEC/ZAS.ZUS", "changed by the suite since"); }, Result::Refused, false,
         State::Started, true, "Danych systemu nie przywro`cono z kopii sprzed aktualizacji."},
        {"a table held and given up", true, true, false, [](UpdateRollbackTest& t) { t.held_ = t.hold("kadry/MAIN.DBF"); },
         Result::Refused, false, State::Started, true, "Danych systemu nie przywro`cono z kopii sprzed aktualizacji."},
        {"no copy", false, true, false, {}, Result::NoCopy, false, State::Started, false,
         "Danych systemu nie przywro`cono: brak kopii sprzed aktualizacji."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        const auto before = system_part();
        if (c.copy) {
            ASSERT_TRUE(take());
        }
        if (c.updated && c.copy) journaled_update();
        if (c.updated && !c.copy) update();   // no copy, no journal
        if (c.after) c.after(*this);
        const auto undone_from = tree();
        RollbackOptions o;
        o.copy_kept = c.kept;
        int asked = 0;
        o.retry_in_use = [&asked](const std::string&) { return ++asked, false; };
        const Rollback r = roll_back_update(kSys, o);
        held_.reset();
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(system_part() == before, c.as_before) << r.why;
        if (c.result != Result::Restored) {
            EXPECT_EQ(tree(), undone_from) << "a refused undo changes nothing";
        }
        const auto status = snapshot::read_status(kSys);
        if (c.copy) {
            EXPECT_EQ(status.marker.state, c.state);
            EXPECT_EQ(status.marker.has_copy, c.copy_left);
        }
        EXPECT_EQ(rollback_lines(r, kSys).front(), c.first_line);
        if (c.result == Result::Refused) {
            EXPECT_NE(rollback_summary(r, kSys).find("the copy stays in C:\\FIRMA\\_VOR_KOP\\"), std::string::npos)
                << rollback_summary(r, kSys);
            EXPECT_FALSE(r.files.empty());
        }
        // Only a held table that stands in the way is asked about.
        EXPECT_EQ(asked, std::string(c.name) == "a table held and given up" ? 1 : 0);
    }
}

// The table another program holds is asked about (or waited for) until it is let go; then the
// update is undone.
TEST_F(UpdateRollbackTest, AHeldTableIsAskedAboutUntilItIsLetGo) {
    const auto before = system_part();
    ASSERT_TRUE(take());
    journaled_update();
    held_ = hold("kadry/MAIN.DBF");
    std::vector<std::string> asked;
    RollbackOptions o;
    o.retry_in_use = [&](const std::string& table) {
        asked.push_back(table);
        if (asked.size() == 2) held_.reset();   // let go while asked the second time
        return true;
    };
    const Rollback r = roll_back_update(kSys, o);
    EXPECT_EQ(r.result, Result::Restored) << r.why;
    EXPECT_EQ(asked, (std::vector<std::string>{"kadry\\MAIN.DBF", "kadry\\MAIN.DBF"}));
    EXPECT_EQ(system_part(), before);
    EXPECT_NE(rollback_summary(r, kSys).find("was restored as it was before the update"), std::string::npos);
}

}  // namespace
}  // namespace qaro
