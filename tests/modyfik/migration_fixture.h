// A system directory C:\QARO (the current directory) in a drive sandbox, the run's start-up
// settings of an update, and a scripted console, for the migration's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modyfik/migration_state.h"
#include "dos/file_system.h"
#include "screen/console.h"
#include "screen/key_codes.h"
#include "screen/kit.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "values/variable_set.h"
#include "sample/sample_system.h"
#include "support/recording_console.h"
#include "support/sandbox.h"

namespace qaro::test {

// Plays the given keys at the key waits, then answers Esc (the cautious answer of every question);
// keeps the screen text of every wait (`keys`, `waits`).
using ScriptedConsole = RecordingConsole;

// One record of a table as read back: field values by name, and the deletion mark.
struct TableRecord {
    std::map<std::string, Value> fields;
    bool deleted = false;
    const Value& operator[](const std::string& name) const { return fields.at(name); }
    std::string text(const std::string& name) const { return fields.at(name).text(); }
};

struct TableContent {
    Structure structure;
    std::vector<TableRecord> records;   // every record, deleted ones too, in record order
    std::vector<TableRecord> visible() const {
        std::vector<TableRecord> v;
        for (const auto& r : records)
            if (!r.deleted) v.push_back(r);
        return v;
    }
};

class MigrationTest : public ::testing::Test {
protected:
    // On the in-memory host unless a test reads its files by other means or runs other programs.
    explicit MigrationTest(SandboxHost host = SandboxHost::Memory) : sandbox_("C", "QARO", host) {}

    void SetUp() override {
        auto c = std::make_unique<ScriptedConsole>();
        con_ = c.get();
        set_console(std::move(c));
        reset_screen_kit();
        PLCHANGE(PolishStandard::Latin2);
        variables().clear();
        work_areas().close_all();
        work_areas().set_hide_deleted(true);
        work_areas().select(1);
    }
    void TearDown() override {
        work_areas().close_all();
        set_console(nullptr);
        variables().clear();
    }

    // The next answers at key waits.
    void keys(std::vector<int> k) { con_->keys.insert(con_->keys.end(), k.begin(), k.end()); }
    // Every screen the run waited on, in one text (UTF-8).
    std::string screens() const {
        std::string s;
        for (auto& w : con_->waits) s += w;
        return s;
    }
    bool shown(const std::string& utf8) const { return screens().find(utf8) != std::string::npos; }
    std::size_t waits() const { return con_->waits.size(); }

    // Writes files under the system directory (relative DOS paths).
    sample::SampleWriter writer() { return sample::SampleWriter("C:\\QARO\\"); }
    void table(const std::string& rel, const Structure& s, const std::vector<sample::Row>& rows = {}) {
        auto w = writer();
        w.table(rel, s, rows);
        ASSERT_TRUE(w.ok()) << w.error();
    }

    // The whole content of a table (relative DOS path), read without the run's switches.
    static TableContent read_table(const std::string& rel) {
        TableContent out;
        std::string err;
        auto t = DbfTable::open(rel, {true, true}, err);
        EXPECT_TRUE(t) << rel << ": " << err;
        if (!t) return out;
        out.structure = t->structure();
        for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
            t->go(r);
            TableRecord rec;
            rec.deleted = t->deleted();
            for (std::size_t i = 0; i < out.structure.size(); ++i) rec.fields[out.structure[i].name] = t->get(static_cast<int>(i));
            out.records.push_back(std::move(rec));
        }
        return out;
    }
    static bool exists(const std::string& rel) { return fs().exists(rel); }
    // The first lines of the problems a run reported, in order.
    static std::vector<std::string> titles(const MigrationState& st) {
        std::vector<std::string> out;
        for (const auto& p : st.problems) out.push_back(p.title());
        return out;
    }

    // A migration state whose lookup holds the given catalog entries and the sample path list.
    static MigrationState state(std::vector<CatalogEntry> entries = {}) {
        MigrationState st;
        st.place_dbn = std::move(entries);
        st.place_dbp = sample::path_list();
        return st;
    }

    Sandbox sandbox_;
    ScriptedConsole* con_ = nullptr;
};

}  // namespace qaro::test
