/*
 * Flattens a screen to one UTF-8 line of its words, and read_key throws that line instead of
 * waiting for a key.
 */
#include "no_dialog_console.h"

#include "platform/screen/polish_text.h"

namespace qaro::tool {

std::string NoDialogConsole::screen_text(const ScreenModel& screen) {
    std::string out;
    bool blank = true;
    for (int r = 0; r < kScreenRows - 1; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            unsigned char b = screen.cell(r, c).ch;
            char32_t ch = oem_to_unicode(b, polish_standard());
            // Box drawing, shades and blocks are frames, shadows and the background pattern.
            if (ch == U' ' || (ch >= 0x2500 && ch <= 0x259F)) {
                blank = true;
                continue;
            }
            // A space goes in only between two words: runs of blanks, frame characters and row
            // ends collapse to one, and none leads, so "  Save │ file" gives "Save file".
            if (blank && !out.empty()) out += ' ';
            blank = false;
            append_utf8(out, ch);
        }
        blank = true;
    }
    return out;
}

int NoDialogConsole::read_key(const ScreenModel& screen) { throw DialogStopped{screen_text(screen)}; }

}  // namespace qaro::tool
