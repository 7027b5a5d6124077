// Message windows: KOM3, KOM4, KOM5. Each message shown also goes to the run log (run_log.h).
#include <algorithm>

#include "screen/console.h"
#include "screen/kit_state.h"
#include "screen/run_log.h"

namespace qaro {

using namespace kit_detail;

namespace {

constexpr const char* kAnyKeyHint = "Dowolny klawisz - dalej";

// Numbers are truncated toward zero; any non-number gives `fallback`.
int as_int(const Value& v, int fallback) { return v.is_number() ? static_cast<int>(v.number()) : fallback; }

// A framed box of centred lines; row/col < 0 centre it. A box that waits for a key is wide
// enough for its hint.
WindowHandle message_box(const std::vector<std::string>& lines, int row, int col, std::string_view title,
                         int set, bool waits) {
    // Every message is logged before it is drawn.
    log_message(title, lines);
    int width = std::max({widest(lines), static_cast<int>(P(title).size()) + 2,
                          waits ? hint_width(kAnyKeyHint) : 0});
    // Adds margins, then caps the width so the frame stays on screen.
    width = std::min(width + 4, kScreenCols - 2);
    Rect box = place_box(static_cast<int>(lines.size()), width, row, col);
    WindowHandle h = open_window(box, true, false, title, set);
    Attr a = colour_set(set).normal;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int r = box.top + 1 + static_cast<int>(i);
        // Skips lines that fall below the box, should the box be shorter than the text.
        if (r >= box.bottom) break;
        put_centred(r, box.left + 1, box.right - 1, lines[i], a);
    }
    return h;
}

// Ignores kNone from key actions and returns the first real key pressed.
int wait_any_key(WindowHandle box_of, int set) {
    push_hint(kAnyKeyHint, window_box(box_of), colour_set(set).title);
    int k;
    do k = wait_key();
    while (k == key::kNone);
    pop_hint();
    return k;
}

}  // namespace

// Kind 3 uses colour set 37. `row` is shifted down by one, but `col` is used as given. Returns the
// key that closed the box.
int KOM3(const Value& text, int row, int col, int kind) {
    int set = kind == 3 ? 37 : state().current_set;
    WindowHandle h = message_box(lines_of(text), row > 0 ? row - 1 : -1, col > 0 ? col : -1, "", set, true);
    int k = wait_any_key(h, set);
    ZWIN(h);
    return k;
}

// Does not wait: the screen is shown now and the window is left for the caller to close with ZWIN.
WindowHandle KOM4(const Value& text, int row) {
    WindowHandle h = message_box(lines_of(text), row > 0 ? row - 1 : -1, -1, "", state().current_set, false);
    console().show(state().screen);
    return h;
}

WindowHandle KOM5(const Value& lines, const Value& row, const Value& col, const Value& title,
                  const Value& wait_seconds, const Value& colour_set, const Value& wait) {
    // 0 or NIL: centred in that direction.
    int r = as_int(row, 0), c = as_int(col, 0);
    r = r > 0 ? r : -1;
    c = c > 0 ? c : -1;
    int set = as_int(colour_set, 0);
    if (set == 0) set = state().current_set;
    // A numeric `wait_seconds` or a true `wait` makes the box wait for a key. The box is then
    // closed and kNoWindow returned.
    const bool waits = wait_seconds.is_number() || (wait.is_logical() && wait.logical());
    WindowHandle h = message_box(lines_of(lines), r, c, text_of(title), set, waits);
    if (waits) {
        wait_any_key(h, set);
        ZWIN(h);
        return kNoWindow;
    }
    console().show(state().screen);
    return h;
}

}  // namespace qaro
