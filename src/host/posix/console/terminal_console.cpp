// Terminal backend: ncurses (wide characters), the OEM bytes shown as their Unicode characters.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>

#include "host/posix/console/terminal_console.h"
#include "screen/console.h"
#include "screen/key_codes.h"
#include "screen/polish_text.h"
#include "screen/small_terminal.h"

namespace qaro {
namespace {

// DOS colour numbers (blue 1, green 2, cyan 3, red 4, ...) to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Draws a ScreenModel through ncurses and turns terminal input into key codes. show, poll_key,
// set_title and restore return at once until start has set active_.
class TerminalConsole : public Console {
public:
    bool start() {
        // The environment's locale is taken first for every category; the check below looks only
        // at the LC_CTYPE this chose, so the other categories keep the user's settings.
        std::setlocale(LC_ALL, "");
        // The OEM bytes are shown as Unicode characters: the terminal is spoken to in UTF-8
        // even when the environment names no UTF-8 locale.
        const char* ctype = std::setlocale(LC_CTYPE, nullptr);
        std::string cs = ctype ? ctype : "";
        if (cs.find("UTF-8") == std::string::npos && cs.find("utf8") == std::string::npos)
            std::setlocale(LC_CTYPE, "C.UTF-8");
        // newterm reports a failure by returning null, so start can return false and the caller
        // gets nullptr.
        if (!newterm(nullptr, stdout, stdin)) return false;
        active_ = true;
        // raw delivers Ctrl+C and the like as key bytes rather than signals. noecho keeps typed
        // keys off the screen. nonl lets Enter arrive as '\r', which next_key maps to kEnter,
        // leaving '\n' for Ctrl+Enter. keypad turns escape sequences into KEY_ codes.
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        // A short escape delay lets a lone Esc arrive quickly while terminal escape sequences are
        // still read as one key.
        set_escdelay(25);
        curs_set(0);
        if (has_colors()) {
            start_color();
            // Pair n = background * 8 + foreground; pair 0 is fixed (light grey on black), so
            // that combination and black on black swap places.
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg) {
                    // Example: fg 7 on bg 0 gives 7, which becomes the fixed pair 0. Black on
                    // black gives 0, which becomes pair 7, so it is defined under number 7.
                    // Numbers a terminal lacks (n >= COLOR_PAIRS) are skipped.
                    int n = pair_of(fg, bg);
                    if (n > 0 && n < COLOR_PAIRS) init_pair(static_cast<short>(n), kCursesColour[fg], kCursesColour[bg]);
                }
            colours_ = true;
        }
        return true;
    }

    void show(const ScreenModel& s) override {
        if (!active_) return;
        if (terminal_too_small(COLS, LINES)) {
            show_too_small();
            return;
        }
        PolishStandard standard = polish_standard();
        // The bounds also clip to LINES and COLS, so a terminal larger than the DOS screen keeps
        // its extra area untouched.
        for (int r = 0; r < kScreenRows && r < LINES; ++r)
            for (int c = 0; c < kScreenCols && c < COLS; ++c) {
                const Cell& cell = s.cell(r, c);
                // The cell byte goes through the current Polish standard to a code point. It is
                // passed to setcchar as a one-character, null-terminated wide string.
                wchar_t wc[2] = {static_cast<wchar_t>(oem_to_unicode(cell.ch, standard)), 0};
                attr_t a = A_NORMAL;
                short pair = 0;
                if (colours_) {
                    // Attribute byte: bits 0-2 are the foreground, bit 3 is bright (drawn bold),
                    // bits 4-6 are the background. Example: 0x1E gives fg 6 and bg 1, so pair 14,
                    // and bold. Without colours, any nonzero background is shown reversed.
                    pair = static_cast<short>(pair_of(cell.attr & 7, (cell.attr >> 4) & 7));
                    if (pair >= COLOR_PAIRS) pair = 0;
                    if (cell.attr & 8) a |= A_BOLD;
                } else if ((cell.attr >> 4) & 7) {
                    a |= A_REVERSE;
                }
                cchar_t cc;
                setcchar(&cc, wc, a, pair, nullptr);
                // The bottom-right cell is written with insertion so that the screen does not scroll.
                if (r == LINES - 1 && c == COLS - 1) {
                    move(r, c);
                    ins_wch(&cc);
                } else {
                    mvadd_wch(r, c, &cc);
                }
            }
        // The cursor is moved after all cells are drawn, so at refresh it sits on the model's
        // position.
        if (s.cursor_visible) {
            curs_set(1);
            move(s.cursor_row, s.cursor_col);
        } else {
            curs_set(0);
        }
        refresh();
    }

    // Redraws before waiting, and after each resize clears and redraws for the new size. Only a
    // key read while the window is big enough is returned.
    int read_key(const ScreenModel& s) override {
        show(s);
        for (;;) {
            int k = next_key();
            if (k == kResize) {
                clear();
                show(s);
                continue;
            }
            // A key typed while the screen cannot be seen answers nothing.
            if (terminal_too_small(COLS, LINES)) continue;
            if (k != key::kNone) return k;
        }
    }

    // The timeout bounds this one get_wch, and timeout(-1) restores the blocking reads that
    // read_key relies on. A resize, or any key while the window is too small, yields 0.
    int poll_key(int milliseconds) override {
        if (!active_) return 0;
        timeout(milliseconds);
        int k = next_key();
        timeout(-1);
        return k == kResize || terminal_too_small(COLS, LINES) ? 0 : k;
    }

    // Bytes below 32 are dropped so that none of them (BEL included) can end the OSC 0 sequence
    // early. Bytes of 128 and above pass, keeping UTF-8 intact. titled_ makes restore clear the
    // title.
    void set_title(std::string_view utf8) override {
        if (!active_) return;
        std::string t;
        for (char c : utf8)
            if (static_cast<unsigned char>(c) >= 32) t.push_back(c);
        std::fprintf(stdout, "\033]0;%s\007", t.c_str());
        std::fflush(stdout);
        titled_ = true;
    }

    // active_ is cleared first, so the destructor after an explicit restore does nothing. The
    // cursor is shown again before endwin.
    void restore() override {
        if (!active_) return;
        active_ = false;
        curs_set(1);
        endwin();
        if (titled_) {
            std::fputs("\033]0;\007", stdout);
            std::fflush(stdout);
        }
    }

    ~TerminalConsole() override { restore(); }

private:
    // Internal code for a terminal resize; read_key and poll_key never hand it out.
    static constexpr int kResize = -1000;

    // The message asking for a larger window, in place of a screen that would be cut off.
    void show_too_small() {
        erase();
        auto lines = small_terminal_lines(COLS, LINES);
        // The message is centred vertically; with more lines than rows, top stays 0.
        int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i) mvaddstr(top + static_cast<int>(i), 0, lines[i].c_str());
        curs_set(0);
        refresh();
    }

    // Example: blue on red (fg 1, bg 4) is pair 33.
    static int pair_of(int fg, int bg) {
        int n = bg * 8 + fg;
        if (n == 7) return 0;
        if (n == 0) return 7;
        return n;
    }

    int next_key() {
        wint_t ch = 0;
        // get_wch returns KEY_CODE_YES with a KEY_ code in ch for a function key, OK for a
        // character, and ERR on timeout or error.
        int rc = get_wch(&ch);
        if (rc == ERR) return key::kNone;
        if (rc == KEY_CODE_YES) {
            switch (ch) {
                case KEY_UP: return key::kUp;
                case KEY_DOWN: return key::kDown;
                case KEY_LEFT: return key::kLeft;
                case KEY_RIGHT: return key::kRight;
                case KEY_HOME: return key::kHome;
                case KEY_END: return key::kEnd;
                case KEY_PPAGE: return key::kPgUp;
                case KEY_NPAGE: return key::kPgDn;
                case KEY_IC: return key::kIns;
                case KEY_DC: return key::kDel;
                case KEY_BACKSPACE: return key::kBackspace;
                case KEY_ENTER: return key::kEnter;
                case KEY_RESIZE: return kResize;
                default: break;
            }
            // F1 to F10 are tested one by one; any other function key gives kNone.
            for (int n = 1; n <= 10; ++n)
                if (ch == static_cast<wint_t>(KEY_F(n))) return key::f(n);
            return key::kNone;
        }
        if (ch == '\r') return key::kEnter;
        if (ch == '\n') return key::kCtrlEnter;   // what terminals send for Ctrl+Enter
        if (ch == 127) return key::kBackspace;
        if (ch < 32) return static_cast<int>(ch);  // Esc, Ctrl+W, Ctrl+Y, Tab...
        // A printable character goes back to its OEM byte. One that has no byte in the current
        // standard is dropped as kNone.
        int oem = unicode_to_oem(static_cast<char32_t>(ch), polish_standard());
        return oem < 0 ? key::kNone : oem;
    }

    bool active_ = false;
    bool colours_ = false;
    bool titled_ = false;
};

}  // namespace

// When start fails the TerminalConsole is destroyed here; its restore returns at once because
// active_ was never set.
std::unique_ptr<Console> make_ncurses_console() {
    auto t = std::make_unique<TerminalConsole>();
    if (!t->start()) return nullptr;
    return t;
}

}  // namespace qaro
