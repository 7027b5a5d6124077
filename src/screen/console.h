// The text-mode console the screen kit draws on: a real terminal (ncurses) or, for tests and
// automation, a headless console fed by a key script.
//
// Choice at the first call of console():
//   QARO_KEYS=FILE set      -> headless: keys from FILE; QARO_SCREEN=FILE appends a dump of the
//                              screen at every key wait;
//   stdin and stdout are terminals -> ncurses terminal;
//   otherwise               -> no console: the run ends with exit code 4 ("no terminal and no
//                              key script").
// The library never ends the process itself: a run that cannot go on with its console (none can
// be made, a key script that cannot be read or ran out) is handed back to the program's main as
// ConsoleEnded. The terminal is restored at exit, after an uncaught exception and on fatal signals.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/screen_model.h"

namespace qaro {

// Exit codes of the console.
constexpr int kExitKeyScriptExhausted = 3;   // headless: the key script ran out ("key script exhausted")
constexpr int kExitNoConsole = 4;            // neither a terminal nor a key script

// Thrown when the run cannot go on with its console; main prints `message` on standard error and
// ends the process with `exit_code`.
struct ConsoleEnded {
    int exit_code;
    std::string message;
};

class Console {
public:
    virtual ~Console() = default;
    // Makes the model visible (terminal refresh; nothing for headless).
    virtual void show(const ScreenModel& screen) = 0;
    // Waits for one key with the model on screen (headless: dumps it first).
    virtual int read_key(const ScreenModel& screen) = 0;
    // A key typed within `milliseconds`, else 0. Headless: always 0 (script keys are only
    // taken by real waits).
    virtual int poll_key(int milliseconds) = 0;
    virtual void set_title(std::string_view utf8) = 0;
    // Hands the terminal back (idempotent).
    virtual void restore() = 0;
};

// The run's console, chosen from the environment on first use; ConsoleEnded when none can be made.
Console& console();
// Whether console() would find a console to choose (a key script, or a terminal): a run that can do
// without one asks first.
bool console_possible();
// Installs a console (tests); nullptr drops the current one so that the next console() chooses again.
void set_console(std::unique_ptr<Console> c);
// The terminal backend, or nullptr when ncurses cannot start on this terminal.
std::unique_ptr<Console> make_terminal_console();

}  // namespace qaro
