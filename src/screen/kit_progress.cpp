// Progress bars: the outer bar (over tables, INITDBASE/GODBASE) and the inner one (over
// records, INITPROGRES/GOPROGRES), each in its own window closed with ZWIN.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "screen/console.h"
#include "screen/kit_state.h"

namespace qaro {

using namespace kit_detail;

namespace {

constexpr int kBarWidth = 50;
constexpr int kBarLeft = 12;
constexpr int kOuterTop = 14;
constexpr int kInnerTop = 17;

// Index 0 is the inner bar and index 1 the outer bar.
int g_shown[2] = {-1, -1};   // last percentage drawn per bar, to skip redundant redraws

WindowHandle open_bar(int top, int which) {
    // Three rows tall; the bar is drawn in the middle row.
    WindowHandle h = open_window({top, kBarLeft - 2, top + 2, kBarLeft + kBarWidth + 6}, true, false, "",
                                 state().current_set);
    // Reset so that the first draw in a new window always paints.
    g_shown[which] = -1;
    return h;
}

void draw_bar(WindowHandle h, int which, double done, double total) {
    State& st = state();
    if (h == kNoWindow || !window_open(h)) return;
    double fraction = 0;
    // A total of zero or less, or a non-finite value, gives 0%; otherwise the fraction is held
    // within [0, 1].
    if (total > 0 && std::isfinite(done) && std::isfinite(total)) fraction = std::clamp(done / total, 0.0, 1.0);
    // The small epsilon keeps a product such as 28.9999999 (for 0.29) from flooring to 28.
    int percent = static_cast<int>(std::floor(fraction * 100 + 1e-9));
    // Redraws, and shows the console, only when the whole percent changes.
    if (percent == g_shown[which]) return;
    g_shown[which] = percent;
    // Example: done 3 of total 8 gives fraction 0.375, percent 37 and floor(18.75) = 18 filled
    // cells.
    int filled = static_cast<int>(std::floor(fraction * kBarWidth + 1e-9));
    Rect box = window_box(h);
    const ColourSet& cs = colour_set(st.current_set);
    std::string bar(static_cast<std::size_t>(filled), '\xDB');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '\xB0');
    char pct[8];
    // Prints a right-aligned percentage, 4 characters wide, one column after the bar.
    std::snprintf(pct, sizeof pct, "%3d%%", percent);
    st.screen.put(box.top + 1, kBarLeft, bar, cs.bold);
    st.screen.put(box.top + 1, kBarLeft + kBarWidth + 1, pct, cs.normal);
    console().show(st.screen);
}

}  // namespace

// Opens the inner bar at 0%. GOPROGRES then updates it, and after ZWIN closes it, draw_bar does
// nothing.
WindowHandle INITPROGRES() {
    State& st = state();
    st.inner_bar = open_bar(kInnerTop, 0);
    draw_bar(st.inner_bar, 0, 0, 0);
    return st.inner_bar;
}

void GOPROGRES(double done, double total) { draw_bar(state().inner_bar, 0, done, total); }

WindowHandle INITDBASE() {
    State& st = state();
    st.outer_bar = open_bar(kOuterTop, 1);
    draw_bar(st.outer_bar, 1, 0, 0);
    return st.outer_bar;
}

void GODBASE(double done, double total) { draw_bar(state().outer_bar, 1, done, total); }

}  // namespace qaro
