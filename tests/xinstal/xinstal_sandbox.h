// The xinstal tests' world: a C: drive in a drive sandbox (its root the current directory), an
// empty variable set, and a console that answers every key wait with Enter and keeps what the
// screen showed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "screen/kit.h"
#include "values/variable_set.h"
#include "support/recording_console.h"
#include "support/sandbox.h"

namespace qaro::test {

class XinstalSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = std::make_unique<RecordingConsole>(std::vector<int>{}, key::kEnter);
        con_ = c.get();
        set_console(std::move(c));
        reset_screen_kit();
        variables().clear();
    }
    void TearDown() override {
        set_console(nullptr);
        variables().clear();
    }

    // The host directory of C:\.
    std::filesystem::path root() const { return box_.host('C'); }
    // Host path of a path relative to C:\ given with backslashes.
    std::filesystem::path host(std::string dos) const {
        for (auto& c : dos)
            if (c == '\\') c = '/';
        return box_.host('C', dos);
    }
    void put(const std::string& dos, const std::string& bytes) {
        std::filesystem::create_directories(host(dos).parent_path());
        std::ofstream(host(dos), std::ios::binary) << bytes;
    }
    void mkdir(const std::string& dos) { std::filesystem::create_directories(host(dos)); }
    bool exists(const std::string& dos) const { return std::filesystem::exists(host(dos)); }
    std::string get(const std::string& dos) const { return box_.read_host('C', slashed(dos)); }
    // The screens of the key waits so far (UTF-8 text).
    std::vector<std::string>& waits() { return con_->waits; }
    // True when some key wait showed `text` on the screen.
    bool shown(const std::string& text) const {
        for (auto& w : con_->waits)
            if (w.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static std::string slashed(std::string dos) {
        for (auto& c : dos)
            if (c == '\\') c = '/';
        return dos;
    }
    Sandbox box_;
    RecordingConsole* con_ = nullptr;
};

}  // namespace qaro::test
