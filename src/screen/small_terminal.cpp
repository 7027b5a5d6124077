/*
 * Builds the too-small message as digraph text and converts it once with P to display bytes. It
 * then wraps words to the window width and converts each word to UTF-8 under the current standard.
 * Width is counted in display bytes before conversion, so each Polish letter counts as one column
 * even though it takes several UTF-8 bytes.
 */
#include "screen/small_terminal.h"

#include "screen/polish_text.h"
#include "screen/screen_model.h"

namespace qaro {

bool terminal_too_small(int cols, int rows) { return cols < kScreenCols || rows < kScreenRows; }

std::vector<std::string> small_terminal_lines(int cols, int rows) {
    const std::string text = "Okno terminala jest za mal`e (" + std::to_string(cols) + "x" + std::to_string(rows) +
                             "). Program potrzebuje co najmniej " + std::to_string(kScreenCols) + " kolumn i " +
                             std::to_string(kScreenRows) + " wierszy. Powie`ksz okno - ekran pojawi sie` sam.";
    // Words wrapped to the width (counted in characters, not bytes); a word wider than the
    // window is cut.
    const std::string shown = P(text);
    std::vector<std::string> lines(1);
    std::size_t width = 0;
    // A width of zero or less is treated as 1, so wrapping still puts one cut word per line.
    const std::size_t max = cols > 0 ? static_cast<std::size_t>(cols) : 1;
    std::size_t pos = 0;
    while (pos < shown.size()) {
        std::size_t end = shown.find(' ', pos);
        std::string word = shown.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? shown.size() : end + 1;
        if (word.empty()) continue;
        // A word wider than the window is cut to the width; the rest of it is dropped.
        if (word.size() > max) word.resize(max);
        // Example with cols 10: after "Okno" (4), adding "terminala" (9) would need 4 + 1 + 9 = 14
        // columns, so it starts a new line.
        if (width > 0 && width + 1 + word.size() > max) {
            lines.emplace_back();
            width = 0;
        }
        if (width > 0) {
            lines.back() += ' ';
            ++width;
        }
        lines.back() += oem_to_utf8(word, polish_standard());
        width += word.size();
    }
    // Lines past the window's height are dropped; rows of zero or less keeps them all.
    if (rows > 0 && lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

}  // namespace qaro
