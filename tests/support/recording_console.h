// The console of the unit tests: plays a list of keys at the kit's key waits and keeps what the
// screen showed at each wait. When the keys run out it answers `when_out` (Esc by default, the
// cautious answer that also keeps a faulty dialog from looping for ever) and notes it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/headless_console.h"
#include "screen/key_codes.h"

namespace qaro::test {

class RecordingConsole : public Console {
public:
    explicit RecordingConsole(std::vector<int> keys = {}, int when_out = key::kEsc)
        : keys(keys.begin(), keys.end()), when_out_(when_out) {}

    void show(const ScreenModel&) override {}
    int read_key(const ScreenModel& s) override {
        snapshots.push_back(s);
        waits.push_back(HeadlessConsole::dump_text(s));
        if (keys.empty()) {
            exhausted = true;
            return when_out_;
        }
        int k = keys.front();
        keys.pop_front();
        return k;
    }
    int poll_key(int) override { return 0; }
    void set_title(std::string_view t) override { title = std::string(t); }
    void restore() override {}

    std::size_t keys_left() const { return keys.size(); }

    std::deque<int> keys;                 // still to be played; tests may add or clear
    std::vector<ScreenModel> snapshots;   // the screen at each key wait
    std::vector<std::string> waits;       // the same screens as UTF-8 text (25 rows)
    std::string title;
    bool exhausted = false;               // a key was needed after the last one

private:
    int when_out_;
};

}  // namespace qaro::test
