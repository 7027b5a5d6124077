// What a terminal smaller than the 80x25 screen shows instead of a cut-off screen: a message
// asking for a larger window. The screen comes back by itself once the window is large enough;
// keys typed meanwhile are not passed on (the user cannot see what they would answer).
#pragma once

#include <string>
#include <vector>

namespace qaro {

bool terminal_too_small(int cols, int rows);
// The message in lines of at most `cols` characters (UTF-8, the Polish letters of the selected
// standard), at most `rows` of them.
std::vector<std::string> small_terminal_lines(int cols, int rows);

}  // namespace qaro
