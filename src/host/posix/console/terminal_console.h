// The POSIX terminal as the screen kit's console (ncurses); made by the POSIX host.
#pragma once

#include <memory>

namespace qaro {

class Console;

// Takes the terminal over; nullptr when ncurses cannot start on it.
std::unique_ptr<Console> make_ncurses_console();

}  // namespace qaro
