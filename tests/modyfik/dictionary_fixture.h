// Dictionaries, leave types and variable files for the tests of the dictionary steps.
//
// An entry is written and read back as "KOD|SKROT|PTRUP3" (trailing blanks and empty trailing
// parts left out), so that a whole dictionary reads as one list.
#pragma once

#include <string>
#include <vector>

#include "migration_fixture.h"
#include "modyfik/path_lookup.h"
#include "variable_files/variable_store.h"
#include "sample/sample_system.h"

namespace qaro::test {

inline Structure dictionary_structure(int kod_kedu = 12) {
    return {{"KOD", 'C', 3, 0},     {"SKROT", 'C', 5, 0}, {"MNEMO", 'C', 10, 0},       {"NAZWA", 'C', 20, 0},
            {"PTRUP3", 'C', 10, 0}, {"WART", 'C', 4, 0},  {"KOD_KEDU", 'C', kod_kedu, 0}};
}

inline Structure leave_structure() { return {{"NAZWA", 'C', 20, 0}, {"PTRUP3", 'C', 10, 0}, {"KOD_SL", 'C', 3, 0}}; }

// "KOD|SKROT|PTRUP3" as a row; a leading "*" stores the record marked deleted.
inline sample::Row entry_row(std::string e) {
    sample::Row row;
    if (!e.empty() && e[0] == '*') {
        row.push_back({"*", Value(true)});
        e.erase(0, 1);
    }
    const char* fields[] = {"KOD", "SKROT", "PTRUP3"};
    std::size_t i = 0;
    std::size_t from = 0;
    while (i < 3) {
        std::size_t bar = e.find('|', from);
        row.push_back({fields[i++], Value(e.substr(from, bar == std::string::npos ? std::string::npos : bar - from))});
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return row;
}

inline std::vector<sample::Row> entry_rows(const std::vector<std::string>& entries) {
    std::vector<sample::Row> rows;
    for (const auto& e : entries) rows.push_back(entry_row(e));
    return rows;
}

inline std::string entry_text(const TableRecord& r) {
    std::string s = rtrim(r.text("KOD"));
    std::string skrot = r.fields.count("SKROT") ? rtrim(r.text("SKROT")) : std::string();
    std::string mark = r.fields.count("PTRUP3") ? rtrim(r.text("PTRUP3")) : std::string();
    if (!skrot.empty() || !mark.empty()) s += "|" + skrot;
    if (!mark.empty()) s += "|" + mark;
    return s;
}

class DictionaryTest : public MigrationTest {
protected:
    void SetUp() override {
        MigrationTest::SetUp();
        auto w = writer();
        ASSERT_TRUE(w.directory("MODYFIK")) << w.error();
    }

    // The sample catalog's places: the dictionary in the system directory, the leave types in kadry\.
    static MigrationState dictionary_state() {
        return state({{"SLOWNIK", 0, "SLOWNIK"}, {"URLOPY", sample::path::kKadry, "URLOPY"}});
    }

    void dictionary(const std::vector<std::string>& entries, const Structure& s = dictionary_structure()) {
        table("SLOWNIK.DBF", s, entry_rows(entries));
    }
    void shipped(const std::vector<std::string>& entries, const Structure& s = dictionary_structure()) {
        table("MODYFIK\\SL.NEW", s, entry_rows(entries));
    }
    // Every record of a dictionary as "KOD|SKROT|PTRUP3", deleted ones prefixed with "*".
    static std::vector<std::string> entries(const std::string& rel = "SLOWNIK.DBF") {
        std::vector<std::string> out;
        for (const auto& r : read_table(rel).records) out.push_back((r.deleted ? "*" : "") + entry_text(r));
        return out;
    }

    // Leave types in kadry\ marked "_op", "_uw", "_au" and the personnel settings beside them.
    void leave_types() {
        table("kadry\\URLOPY.DBF", leave_structure(),
              {{{"NAZWA", Value("wypoczynkowy")}, {"PTRUP3", Value("_op")}},
               {{"NAZWA", Value("na z`a`danie")}, {"PTRUP3", Value("_uw")}},
               {{"NAZWA", Value("okolicznos`ciowy")}, {"PTRUP3", Value("_au")}}});
        VariableSet pp;
        pp.set("symbol_ob", Value("O 1"), Scope::Public);
        variable_file("kadry\\kadry_pp.xpf", pp);
    }
    // KOD_SL of the leave types, in record order.
    static std::vector<std::string> leave_codes() {
        std::vector<std::string> out;
        for (const auto& r : read_table("kadry\\URLOPY.DBF").records) out.push_back(r.text("KOD_SL"));
        return out;
    }

    void variable_file(const std::string& rel, const VariableSet& set) {
        auto w = writer();
        w.variable_file(rel, set);
        ASSERT_TRUE(w.ok()) << w.error();
    }
    static VariableSet read_variables(const std::string& rel) {
        VariableSet set;
        std::string err;
        EXPECT_TRUE(restore_variables(rel, &err, set)) << err;
        return set;
    }
    // The bytes of a file below C:\QARO (a DOS path relative to it).
    std::string bytes(std::string rel) const {
        for (auto& c : rel)
            if (c == '\\') c = '/';
        return sandbox_.read_host('C', "QARO/" + rel);
    }
    void put_bytes(std::string rel, const std::string& b) const {
        for (auto& c : rel)
            if (c == '\\') c = '/';
        sandbox_.write_host('C', "QARO/" + rel, b);
    }
};

}  // namespace qaro::test
