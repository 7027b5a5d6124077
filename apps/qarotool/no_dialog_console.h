// The console of every qarotool command that is not meant to show screens: a support tool never
// opens a window in the user's terminal and never waits for a key. Should library code it calls
// show a message all the same, the message's text ends the command (DialogStopped), and main
// prints it as the command's error line.
#pragma once

#include <string>

#include "platform/screen/console.h"

namespace qaro::tool {

// Thrown at the first key wait; `text` is what the screen showed, as one UTF-8 line.
struct DialogStopped {
    std::string text;
};

class NoDialogConsole : public Console {
public:
    void show(const ScreenModel&) override {}
    [[noreturn]] int read_key(const ScreenModel& screen) override;
    int poll_key(int) override { return 0; }
    void set_title(std::string_view) override {}
    void restore() override {}

    // The texts of a screen in one line: every row but the key-hint line, frames, shadows and
    // the background pattern left out, blanks squeezed.
    static std::string screen_text(const ScreenModel& screen);
};

}  // namespace qaro::tool
