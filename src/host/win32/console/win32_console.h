// The Win32 console as the screen kit's console; made by the Windows host.
#pragma once

#include <memory>

namespace qaro {

class Console;

// Takes the console over; nullptr when it cannot be used as a text screen.
std::unique_ptr<Console> make_win32_console();

}  // namespace qaro
