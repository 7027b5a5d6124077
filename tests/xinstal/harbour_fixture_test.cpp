// The reader against .mem files written by an independent xBase implementation and the values
// that implementation reads back from them (the *.expected.txt listings).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "values/variable_text.h"
#include "support/fixtures.h"
#include "xinstal/legacy_reader.h"

namespace qaro {
namespace {

// Reads the whole file in binary mode, so 0x1A, CR and zero bytes reach the reader and the oracle
// parser unchanged. If the file cannot be opened, nothing is inserted and the result is "".
std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using test::fixture_path;
using test::fixtures_present;
// Maps a bare fixture name such as "mem_text.mem" to its full path through the shared fixture
// helper.
std::string fixture(const std::string& name) { return fixture_path(name); }

// Strips blanks only, not tabs. A string of nothing but blanks, or an empty one, gives "". For
// example, "  N  " gives "N".
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Each whitespace-separated word is parsed as base 16 and becomes one byte, so "41 42" gives "AB".
// The stream is read to its end, so every word left in it is taken.
std::string hex_to_bytes(std::istringstream& words) {
    std::string out, w;
    while (words >> w) out += static_cast<char>(std::stoi(w, nullptr, 16));
    return out;
}

// The oracle's variables in its order: "NAME | T | details" lines, C values followed by
// "    hex:" lines (or "hex: (no bytes)").
std::vector<LegacyVariable> oracle(const std::string& listing_path) {
    // Lines before the one that starts with "variables:" are skipped. The list ends at the first
    // empty line or at a line starting with '#', so a trailing comment block is never parsed as a
    // variable.
    std::istringstream in(read_host_file(listing_path));
    std::vector<LegacyVariable> vars;
    std::string line;
    bool in_list = false;
    while (std::getline(in, line)) {
        if (line.rfind("variables:", 0) == 0) {
            in_list = true;
            continue;
        }
        if (!in_list) continue;
        if (line.empty() || line[0] == '#') break;
        // A hex line always belongs to the variable read just before it. Its bytes are appended to
        // that text, so a long value written over several hex lines joins up in order.
        if (line.rfind("    hex:", 0) == 0) {
            std::string rest = line.substr(8);
            // "(no bytes)" keeps the empty text that the C line started with.
            if (rest.find("(no bytes)") != std::string::npos) continue;
            std::istringstream words(rest);
            std::string bytes = hex_to_bytes(words);
            vars.back().value = Value(vars.back().value.text() + bytes);
            continue;
        }
        // Only the first two bars split the line, so any further '|' stays inside details.
        auto bar1 = line.find('|');
        auto bar2 = line.find('|', bar1 + 1);
        std::string name = trim(line.substr(0, bar1));
        std::string type = trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
        std::string details = trim(line.substr(bar2 + 1));
        Value v;
        // A C line's details are not used: the text comes only from the hex lines that follow it.
        if (type == "C") {
            v = Value(std::string());
        } else if (type == "N") {
            // N details carry the eight IEEE bytes after "ieee_le=", lowest first. The loop runs
            // from byte 7 down, so byte 0 ends in the low bits. "00 00 00 00 00 00 F0 3F" gives
            // 1.0. memcpy keeps the exact bit pattern, including -0.0.
            std::istringstream words(details.substr(details.find("ieee_le=") + 8));
            std::string b = hex_to_bytes(words);
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            v = Value(d);
        } else if (type == "D") {
            // Details starting with "EMPTY" give the empty Date. Otherwise the first eight
            // characters are read as a DTOS string, such as "20000101".
            v = Value(details.rfind("EMPTY", 0) == 0 ? Date() : Date::from_dtos(details.substr(0, 8)));
        } else if (type == "L") {
            // Only details that are exactly "T" give true. Anything else is false.
            v = Value(details == "T");
        }
        // A type letter other than C, N, D or L is still listed, with a default-constructed Value.
        vars.push_back({name, v});
    }
    return vars;
}

// Texts that the reader's text rules change on purpose, and what they become.
const std::map<std::string, std::string> kDeliberate = {
    {"T_EOF", "ends with ctrl-z"},          // a last 0x1A is dropped
    {"T_SOFTCR", "soft\r\nwrapped"},        // 141 + LF becomes CR LF
};                                          // (T_141, a lone 141, is a letter: read as stored)

// The parameter is a fixture base name. Each one needs both "<base>.mem" and
// "<base>.expected.txt".
class HarbourMem : public ::testing::TestWithParam<const char*> {};

TEST_P(HarbourMem, SameVariablesTypesAndValues) {
    const std::string base = GetParam();
    ASSERT_TRUE(fixtures_present({base + ".mem", base + ".expected.txt"}));
    auto expected = oracle(fixture(base + ".expected.txt"));
    auto got = read_legacy_variables(read_host_file(fixture(base + ".mem")));
    // This is an ASSERT because the loop below indexes both vectors by the same position.
    ASSERT_EQ(got.size(), expected.size());
    int deliberate_seen = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].name, expected[i].name);
        // The type must match before any value comparison, so a type mismatch stops this fixture
        // here.
        ASSERT_EQ(got[i].value.type(), expected[i].value.type());
        auto d = kDeliberate.find(got[i].name);
        if (d != kDeliberate.end()) {
            ++deliberate_seen;
            // A deliberate text must differ from the oracle's, equal the listed result, and equal
            // clean_legacy_text of the oracle bytes. This ties the change to the text rules rather
            // than to some other difference.
            EXPECT_NE(got[i].value.text(), expected[i].value.text());
            EXPECT_EQ(got[i].value.text(), d->second);
            EXPECT_EQ(got[i].value.text(), clean_legacy_text(expected[i].value.text()));
        } else {
            // Comparing the printed lines gives a readable failure. The == check then compares the
            // values themselves.
            EXPECT_EQ(variable_line({got[i].name, Scope::Private, got[i].value}),
                      variable_line({expected[i].name, Scope::Private, expected[i].value}));
            EXPECT_TRUE(got[i].value == expected[i].value);
        }
    }
    // Only mem_text holds both deliberate names, so only that fixture must have met exactly two of
    // them.
    if (base == "mem_text") {
        EXPECT_EQ(deliberate_seen, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HarbourMem, ::testing::Values("mem_types", "mem_text", "mem_dates", "mem_empty"));

// The oracle lists are parsed, not empty by mistake.
TEST(HarbourMemOracle, ListsAreRead) {
    ASSERT_TRUE(fixtures_present({"mem_types.expected.txt", "mem_text.expected.txt", "mem_dates.expected.txt"}));
    // Fixed counts catch a parser that stops early, for example at an unexpected line, and still
    // returns a plausible list.
    EXPECT_EQ(oracle(fixture("mem_types.expected.txt")).size(), 8u);
    EXPECT_EQ(oracle(fixture("mem_text.expected.txt")).size(), 18u);
    EXPECT_EQ(oracle(fixture("mem_dates.expected.txt")).size(), 10u);
    auto text = oracle(fixture("mem_text.expected.txt"));
    ASSERT_FALSE(text.empty());
    // A last entry of T_1000 with all 1000 bytes shows the list was read to its end and its hex
    // bytes were fully appended.
    EXPECT_EQ(text.back().name, "T_1000");
    EXPECT_EQ(text.back().value.text().size(), 1000u);
}

}  // namespace
}  // namespace qaro
