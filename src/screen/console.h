// The text-mode console the screen kit draws on: the host's terminal or, for tests and
// automation, a headless console fed by a key script.
//
// The program's main decides which from its host (run_console_opener) and installs it:
//   QARO_KEYS=FILE set      -> headless: keys from FILE; QARO_SCREEN=FILE appends a dump of the
//                              screen at every key wait;
//   stdin and stdout are terminals -> the host's terminal;
//   otherwise               -> no console: the run ends with exit code 4 ("no terminal and no
//                              key script") when it needs one.
// The console is opened at its first use, so that a run that shows no screen needs none.
// The library never ends the process itself: a run that cannot go on with its console (none can
// be made, a key script that cannot be read or ran out) is handed back to the program's main as
// ConsoleEnded. The terminal is restored at exit, after an uncaught exception and on fatal signals.
#pragma once

#include <functional>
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

class Host;

// Opens the run's console; ConsoleEnded when it cannot.
using ConsoleOpener = std::function<std::unique_ptr<Console>()>;

// The run's console as its host's variables and terminal give it (see above); an empty opener
// when the run has neither a key script nor a terminal.
ConsoleOpener run_console_opener(Host& host);
// Installs how the run's console is opened (main); an empty opener: the run has none.
void set_console_opener(ConsoleOpener open);

// The run's console, opened on first use by the installed opener; ConsoleEnded when there is
// none or it cannot be opened.
Console& console();
// Whether console() has a console to give (one installed, or an opener): a run that can do
// without one asks first.
bool console_possible();
// Installs a console (tests); nullptr drops the current one (restored first), so that the next
// console() opens the run's again.
void set_console(std::unique_ptr<Console> c);

}  // namespace qaro
