// The xBase fixtures written by an independent implementation (tests/fixtures/harbour, with their
// README). QARO_FIXTURES_DIR in the environment (taken by the test programs' main) points the
// tests at another copy. A fixture that
// is missing is a test failure that names it, never an empty input the test goes on with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "host/environment.h"

namespace qaro::test {

inline std::string fixtures_dir() {
    const auto dir = environment().get("QARO_FIXTURES_DIR");
    return dir && !dir->empty() ? *dir : QARO_FIXTURES_DIR;
}

inline std::string fixture_path(const std::string& name) { return fixtures_dir() + "/" + name; }

// Success when every named fixture is a readable file; otherwise a failure naming the missing
// ones. Use it as ASSERT_TRUE(fixtures_present({...})) before reading them.
inline ::testing::AssertionResult fixtures_present(std::initializer_list<std::string> names) {
    std::string missing;
    for (const auto& n : names) {
        std::ifstream in(fixture_path(n), std::ios::binary);
        if (!in || std::filesystem::is_directory(fixture_path(n))) missing += (missing.empty() ? "" : ", ") + n;
    }
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fixture file(s) missing in " << fixtures_dir() << ": " << missing
                                         << " (the fixtures are tests/fixtures/harbour of the repository)";
}

// The bytes of the file at `path`; a missing one adds a failure naming it and gives "".
inline std::string read_fixture_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "fixture file missing: " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a fixture; a missing one adds a failure naming it and gives "".
inline std::string read_fixture(const std::string& name) { return read_fixture_file(fixture_path(name)); }

// Tables in the shapes other programs write (tests/fixtures/outside, with their README and the
// script that made the hand-made ones).
inline std::string outside_fixture_path(const std::string& name) {
    return std::string(QARO_SOURCE_DIR) + "/tests/fixtures/outside/" + name;
}

// The bytes of such a fixture; a missing one adds a failure naming it and gives "".
inline std::string read_outside_fixture(const std::string& name) { return read_fixture_file(outside_fixture_path(name)); }

}  // namespace qaro::test
