// MENU: a vertical list of items in a framed window.
#include <algorithm>
#include <cctype>

#include "screen/kit_state.h"

namespace qaro {

using namespace kit_detail;

namespace {

constexpr const char* kMenuHint = "\x18\x19-Poruszanie,Enter-Wybo`r,Esc-Rezygnacja";

// The next item after `from` whose first non-blank character is `ch` (letter case ignored).
int item_by_letter(const std::vector<std::string>& items, int from, int ch) {
    // The search starts after `from`, wraps around and checks `from` itself last. It returns -1
    // when no item matches; with no items the loop does not run at all.
    int n = static_cast<int>(items.size());
    for (int step = 1; step <= n; ++step) {
        int i = (from + step) % n;
        std::string t = ltrim(items[i]);
        if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == std::toupper(ch)) return i;
    }
    return -1;
}

}  // namespace

// Returns the 1-based number of the chosen item, or 0 on cancel. `row`/`col` are shifted down by
// one, and any value below 1 centres that coordinate.
int MENU(const Value& items, int row, int col, int def, const MenuOptions& opt) {
    State& st = state();
    std::vector<std::string> lines = lines_of(items.is_array() ? items : Value(Array{items}));
    int count = static_cast<int>(lines.size());
    // Colour set 0 means set 36.
    int set = opt.colour_set ? opt.colour_set : 36;
    const ColourSet& cs = colour_set(set);

    // A direct `key_handler` wins. Otherwise `handler_name` is looked up in lower case, and an
    // unknown name leaves no handler.
    std::function<int()> handler = opt.key_handler;
    if (!handler && !opt.handler_name.empty()) {
        auto it = st.handlers.find(lower(opt.handler_name));
        if (it != st.handlers.end()) handler = it->second;
    }

    // A caller's window that is still open is reused: its inside is cleared and its size is kept.
    bool reuse = opt.window && *opt.window != kNoWindow && window_open(*opt.window);
    WindowHandle h;
    Rect box;
    if (reuse) {
        h = *opt.window;
        box = window_box(h);
        st.screen.fill({box.top + 1, box.left + 1, box.bottom - 1, box.right - 1}, ' ', cs.normal);
    } else {
        // The frame's bottom edge, where the hint shows under a status line, holds a caller's
        // hint, and the kit's own one when the menu is centred (a placed menu keeps its place).
        int hint = !opt.hint.empty() ? static_cast<int>(P(opt.hint).size()) : col < 0 ? hint_width(kMenuHint) : 0;
        int width = std::max({widest(lines) + 2, static_cast<int>(P(opt.title).size()) + 4, hint ? hint + 4 : 0});
        // One row per item, within 1 and kScreenRows - 4; longer lists scroll.
        int height = std::clamp(count, 1, kScreenRows - 4);
        box = place_box(height, width, row >= 0 ? row - 1 : -1, col >= 0 ? col - 1 : -1);
        h = open_window(box, true, false, opt.title, set);
    }
    // Taken from the box, since a reused window may have a different size than the item count.
    int visible = std::max(1, box.bottom - box.top - 1);
    int width = box.right - box.left - 1;

    push_hint(opt.hint.empty() ? kMenuHint : opt.hint, box, cs.title);
    // With no items, nothing is highlighted and `current` stays 0.
    int current = count ? std::clamp(def, 1, count) - 1 : 0, first = 0;
    int result = 0;
    for (;;) {
        if (current < first) first = current;
        if (current >= first + visible) first = current - visible + 1;
        for (int i = 0; i < visible; ++i) {
            int idx = first + i;
            std::string line = pad_right(idx < count ? lines[idx] : "", static_cast<std::size_t>(width));
            st.screen.put(box.top + 1 + i, box.left + 1, line,
                          idx == current && count ? cs.selected : cs.normal);
        }
        int k = wait_key();
        if (k == key::kNone) continue;
        // An empty menu only waits for Esc or Enter, and either returns 0.
        if (count == 0) {
            if (k == key::kEsc || k == key::kEnter) break;
            continue;
        }
        // Navigation keys are handled first, so neither `end_keys` nor the handler sees them.
        if (navigate(k, current, count, visible)) continue;
        if (std::find(opt.end_keys.begin(), opt.end_keys.end(), k) != opt.end_keys.end()) {
            result = current + 1;
            break;
        }
        // The handler runs for each other key. 0 cancels and 1 chooses the current item; any other
        // value falls through to the checks below.
        if (handler) {
            int action = handler();
            if (action == 0) { result = 0; break; }
            if (action == 1) { result = current + 1; break; }
        }
        if (k == key::kEnter) { result = current + 1; break; }
        if (k == key::kEsc) { result = 0; break; }
        // Codes 33..255 jump to the next item that starts with that character, ignoring case.
        if (k > 32 && k < 256) {
            int i = item_by_letter(lines, current, k);
            if (i >= 0) current = i;
        }
    }
    pop_hint();
    // A window the caller supplied stays open, whether it was reused or opened here; without
    // `opt.window` the menu closes its own window.
    if (opt.window && !reuse) {
        *opt.window = h;   // left open for the caller, who closes it with ZWIN
    } else if (!opt.window) {
        ZWIN(h);
    }
    return result;
}

}  // namespace qaro
