// A fresh screen kit on a recording console for each test (Latin 2 letters).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/kit.h"
#include "support/recording_console.h"

namespace qaro::test {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { set_console(nullptr); }

    void reset() {
        reset_screen_kit();
        PLCHANGE(PolishStandard::Latin2);
    }
    // Keys for the next dialogs; returns the console to inspect.
    RecordingConsole& keys(std::vector<int> k) {
        auto c = std::make_unique<RecordingConsole>(std::move(k));
        con_ = c.get();
        set_console(std::move(c));
        return *con_;
    }
    // The screen row as UTF-8 at the i-th key wait.
    std::string row_at_wait(std::size_t wait, int row) const {
        return con_->snapshots.at(wait).row_utf8(row, polish_standard());
    }
    // All rows of the i-th key wait in one text.
    std::string screen_at_wait(std::size_t wait) const {
        std::string s;
        for (int r = 0; r < kScreenRows; ++r) s += row_at_wait(wait, r) + "\n";
        return s;
    }
    static std::string all_rows() {
        std::string s;
        for (int r = 0; r < kScreenRows; ++r) s += screen_row(r) + "\n";
        return s;
    }

    RecordingConsole* con_ = nullptr;
};

inline std::vector<int> typed(std::string_view text) {
    std::vector<int> k;
    for (char c : text) k.push_back(static_cast<unsigned char>(c));
    return k;
}

}  // namespace qaro::test
