// Console backend on Windows: the Win32 console API. The screen is drawn into a screen buffer of
// its own (80x25), so that the one the program was started in comes back unchanged at the end;
// each cell's OEM byte is written as its Unicode character, so that Polish letters and box
// drawing show whatever code page the console has. The DOS colour attribute (foreground in bits
// 0-3, background in bits 4-6, blue 1, green 2, red 4) is the console's own layout.
#include <windows.h>

#include <string>
#include <vector>

#include "host/win32/console/win32_console.h"
#include "screen/console.h"
#include "screen/key_codes.h"
#include "screen/polish_text.h"
#include "host/win32/win32_text.h"

namespace qaro {
namespace {

class Win32Console : public Console {
public:
    bool start() {
        in_ = ::GetStdHandle(STD_INPUT_HANDLE);
        original_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        if (!::GetConsoleMode(in_, &in_mode_) || !::GetConsoleMode(original_, &mode)) return false;
        out_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (out_ == INVALID_HANDLE_VALUE) return false;
        // The window first shrinks to fit, then the buffer takes 80x25, then the window grows to it.
        SMALL_RECT tiny{0, 0, 1, 1};
        ::SetConsoleWindowInfo(out_, TRUE, &tiny);
        ::SetConsoleScreenBufferSize(out_, COORD{kScreenCols, kScreenRows});
        SMALL_RECT full{0, 0, kScreenCols - 1, kScreenRows - 1};
        ::SetConsoleWindowInfo(out_, TRUE, &full);
        if (!::SetConsoleActiveScreenBuffer(out_)) {
            ::CloseHandle(out_);
            return false;
        }
        // Keys as keys: no line editing, no echo, Ctrl+C read like any other key.
        ::SetConsoleMode(in_, ENABLE_WINDOW_INPUT);
        active_ = true;
        return true;
    }

    void show(const ScreenModel& s) override {
        if (!active_) return;
        PolishStandard standard = polish_standard();
        std::vector<CHAR_INFO> cells(kScreenRows * kScreenCols);
        for (int r = 0; r < kScreenRows; ++r)
            for (int c = 0; c < kScreenCols; ++c) {
                const Cell& cell = s.cell(r, c);
                CHAR_INFO& ci = cells[r * kScreenCols + c];
                ci.Char.UnicodeChar = static_cast<WCHAR>(oem_to_unicode(cell.ch, standard));
                ci.Attributes = static_cast<WORD>(cell.attr & 0x7F);
            }
        SMALL_RECT area{0, 0, kScreenCols - 1, kScreenRows - 1};
        ::WriteConsoleOutputW(out_, cells.data(), COORD{kScreenCols, kScreenRows}, COORD{0, 0}, &area);
        CONSOLE_CURSOR_INFO ci{25, s.cursor_visible ? TRUE : FALSE};
        ::SetConsoleCursorInfo(out_, &ci);
        if (s.cursor_visible)
            ::SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(s.cursor_col), static_cast<SHORT>(s.cursor_row)});
    }

    int read_key(const ScreenModel& s) override {
        show(s);
        for (;;) {
            int k = next_key(INFINITE);
            if (k != key::kNone) return k;
        }
    }

    int poll_key(int milliseconds) override {
        if (!active_) return 0;
        return next_key(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
    }

    void set_title(std::string_view utf8) override {
        if (!active_) return;
        if (!titled_) {
            wchar_t old[512] = {};
            ::GetConsoleTitleW(old, 512);
            old_title_ = old;
        }
        std::string t;
        for (char c : utf8)
            if (static_cast<unsigned char>(c) >= 32) t.push_back(c);
        if (auto w = widen(t)) ::SetConsoleTitleW(w->c_str());
        titled_ = true;
    }

    void restore() override {
        if (!active_) return;
        active_ = false;
        ::SetConsoleActiveScreenBuffer(original_);
        ::SetConsoleMode(in_, in_mode_);
        ::CloseHandle(out_);
        if (titled_) ::SetConsoleTitleW(old_title_.c_str());
    }

    ~Win32Console() override { restore(); }

private:
    // One key within `wait` milliseconds, else kNone.
    int next_key(DWORD wait) {
        for (;;) {
            if (::WaitForSingleObject(in_, wait) != WAIT_OBJECT_0) return key::kNone;
            INPUT_RECORD rec;
            DWORD n = 0;
            if (!::ReadConsoleInputW(in_, &rec, 1, &n) || n == 0) return key::kNone;
            if (rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) {
                if (wait != INFINITE) return key::kNone;
                continue;
            }
            int k = key_of(rec.Event.KeyEvent);
            if (k != key::kNone || wait != INFINITE) return k;
        }
    }

    static int key_of(const KEY_EVENT_RECORD& e) {
        bool ctrl = e.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
        switch (e.wVirtualKeyCode) {
            case VK_UP: return key::kUp;
            case VK_DOWN: return key::kDown;
            case VK_LEFT: return key::kLeft;
            case VK_RIGHT: return key::kRight;
            case VK_HOME: return key::kHome;
            case VK_END: return key::kEnd;
            case VK_PRIOR: return key::kPgUp;
            case VK_NEXT: return key::kPgDn;
            case VK_INSERT: return key::kIns;
            case VK_DELETE: return key::kDel;
            case VK_BACK: return key::kBackspace;
            case VK_TAB: return key::kTab;
            case VK_ESCAPE: return key::kEsc;
            case VK_RETURN: return ctrl ? key::kCtrlEnter : key::kEnter;
            default: break;
        }
        if (e.wVirtualKeyCode >= VK_F1 && e.wVirtualKeyCode <= VK_F10) return key::f(e.wVirtualKeyCode - VK_F1 + 1);
        wchar_t ch = e.uChar.UnicodeChar;
        // Ctrl with a letter: its control code (Ctrl+W 23, Ctrl+Y 25), whatever the layout gave.
        if (ctrl && !(e.dwControlKeyState & (RIGHT_ALT_PRESSED)) && e.wVirtualKeyCode >= 'A' && e.wVirtualKeyCode <= 'Z')
            return e.wVirtualKeyCode - 'A' + 1;
        if (ch == 0) return key::kNone;
        if (ch < 32) return ch;
        int oem = unicode_to_oem(static_cast<char32_t>(ch), polish_standard());
        return oem < 0 ? key::kNone : oem;
    }

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE original_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    DWORD in_mode_ = 0;
    bool active_ = false;
    bool titled_ = false;
    std::wstring old_title_;
};

}  // namespace

std::unique_ptr<Console> make_win32_console() {
    auto c = std::make_unique<Win32Console>();
    if (!c->start()) return nullptr;
    return c;
}

}  // namespace qaro
