// Kit state, windows, colours, the key-hint line and key reading.
#include <algorithm>

#include "screen/console.h"
#include "screen/kit_state.h"

namespace qaro {
namespace kit_detail {

// A function-local static, so the kit's one state is built on first use; reset_screen_kit replaces
// it as a whole.
State& state() {
    static State s;
    return s;
}

// Any set number other than 32, 36 and 37 gets the dialog colours.
const ColourSet& colour_set(int n) {
    //                                 normal bold  frame title selected option
    static const ColourSet kBackground{0x1F, 0x1E, 0x1B, 0x1E, 0x70, 0x1F};   // 32
    static const ColourSet kMenu{0x30, 0x3F, 0x3F, 0x3E, 0x1F, 0x30};         // 36
    static const ColourSet kWarning{0x4F, 0x4E, 0x4F, 0x4E, 0x70, 0x4F};      // 37
    static const ColourSet kDialog{0x70, 0x71, 0x7F, 0x71, 0x1F, 0x70};       // 38 and others
    switch (n) {
        case 32: return kBackground;
        case 36: return kMenu;
        case 37: return kWarning;
        default: return kDialog;
    }
}

namespace {
constexpr int kCaptionRow = kScreenRows - 2;
constexpr int kHintRow = kScreenRows - 1;
constexpr Attr kHintAttr = 0x30;
constexpr Attr kCaptionAttr = 0x1E;
constexpr Attr kShadowAttr = 0x08;
}  // namespace

WindowHandle open_window(Rect box, bool shadow, bool double_frame, std::string_view title, int set) {
    State& st = state();
    // The box is clipped first, so the saved area matches what can be drawn; the handle returned
    // is next_id, which only grows.
    box = ScreenModel::clip(box);
    Window w;
    w.id = st.next_id++;
    w.box = box;
    w.area = box;
    if (shadow) {
        // The shadow adds one row below and two columns to the right, cut at the screen edge; a
        // box already on the last row gets no bottom shadow row.
        w.area.bottom = std::min(box.bottom + 1, kScreenRows - 1);
        w.area.right = std::min(box.right + 2, kScreenCols - 1);
    }
    w.under = st.screen.save(w.area);
    const ColourSet& cs = colour_set(set);
    st.screen.fill(box, ' ', cs.normal);
    st.screen.frame(box, double_frame, cs.frame);
    // A title needs a box more than 4 columns wide. It gets a blank on each side and is cut to the
    // columns inside the corners.
    if (!title.empty() && box.right - box.left > 4) {
        std::string t = " " + P(title) + " ";
        int room = box.right - box.left - 1;
        if (static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(room));
        put_centred(box.top, box.left + 1, box.right - 1, t, cs.title);
    }
    if (shadow) {
        // Shadow: the characters stay, dimmed.
        for (int r = box.top + 1; r <= w.area.bottom; ++r)
            for (int c = box.right + 1; c <= w.area.right; ++c)
                if (r > box.bottom || c > box.right) {
                    Cell cell = st.screen.cell(r, c);
                    cell.attr = kShadowAttr;
                    st.screen.set_cell(r, c, cell);
                }
        // The bottom shadow row starts two columns in from the box's left edge and is drawn only
        // when the area grew downward.
        for (int c = box.left + 2; c <= w.area.right && w.area.bottom > box.bottom; ++c) {
            Cell cell = st.screen.cell(w.area.bottom, c);
            cell.attr = kShadowAttr;
            st.screen.set_cell(w.area.bottom, c, cell);
        }
    }
    st.windows.push_back(std::move(w));
    return st.windows.back().id;
}

bool window_open(WindowHandle id) {
    const auto& ws = state().windows;
    return std::any_of(ws.begin(), ws.end(), [&](const Window& w) { return w.id == id; });
}

Rect window_box(WindowHandle id) {
    for (const auto& w : state().windows)
        if (w.id == id) return w.box;
    return {};
}

// A number becomes text through number_text; nil and any other kind give an empty string.
std::string text_of(const Value& v) {
    if (v.is_text()) return P(v.text());
    if (v.is_number()) return number_text(v.number());
    return {};
}

// Example: "a\r\nb" gives {"a", "b"}, nil gives no lines, and "" gives one empty line.
std::vector<std::string> lines_of(const Value& v) {
    std::vector<std::string> out;
    if (v.is_array()) {
        for (const auto& e : v.array()) out.push_back(text_of(e));
    } else if (!v.is_nil()) {
        // A text may hold several lines separated by line breaks.
        std::string t = text_of(v), cur;
        for (char c : t) {
            if (c == '\n') {
                out.push_back(cur);
                cur.clear();
            } else if (c != '\r') {
                cur.push_back(c);
            }
        }
        out.push_back(cur);
    }
    return out;
}

int widest(const std::vector<std::string>& lines) {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, static_cast<int>(l.size()));
    return w;
}

// Adds two for the frame and keeps the box above the caption and hint rows; a negative top or left
// centres it. Example: 3 inner rows by 20 columns gives a 5 by 22 box, with the centred left
// column at (kScreenCols - 22) / 2.
Rect place_box(int inner_rows, int inner_cols, int top, int left) {
    int h = std::min(inner_rows + 2, kScreenRows - 2);
    int w = std::min(inner_cols + 2, kScreenCols);
    if (top < 0) top = std::max(0, (kScreenRows - 2 - h) / 2);
    if (left < 0) left = (kScreenCols - w) / 2;
    if (top + h > kScreenRows - 2) top = std::max(0, kScreenRows - 2 - h);
    if (left + w > kScreenCols) left = kScreenCols - w;
    return {top, left, top + h - 1, left + w - 1};
}

void put_centred(int r, int left, int right, std::string_view text, Attr attr) {
    int room = right - left + 1;
    // The text is cut to the room, then the leftover columns are split to centre it.
    std::string_view t = text.substr(0, static_cast<std::size_t>(std::max(room, 0)));
    int c = left + (room - static_cast<int>(t.size())) / 2;
    state().screen.put(r, c, t, attr);
}

// Status lines take precedence over hints. When neither is left, the row saved by take_hint_row is
// put back and the saved copy is dropped.
void draw_hint_line() {
    State& st = state();
    const std::string* text = !st.status_lines.empty() ? &st.status_lines.back()
                              : !st.hints.empty()       ? &st.hints.back()
                                                        : nullptr;
    if (!text) {
        if (!st.hint_under.cells.empty()) st.screen.restore(st.hint_under);
        st.hint_under = SavedRegion();
        return;
    }
    st.screen.fill({kHintRow, 0, kHintRow, kScreenCols - 1}, ' ', kHintAttr);
    // The text starts at column 1 and is cut to keep one blank column at each end.
    st.screen.put(kHintRow, 1, std::string_view(*text).substr(0, kScreenCols - 2), kHintAttr);
}

namespace {
// The row as it was before the key-hint line first took it comes back when nothing is left.
void take_hint_row() {
    State& st = state();
    if (st.status_lines.empty() && st.hints.empty())
        st.hint_under = st.screen.save({kHintRow, 0, kHintRow, kScreenCols - 1});
}

// The parts of a hint ("A-x,B-y,C-z") that fit `room` columns, whole parts only; the first
// part cut when not even it fits.
std::string fitted_hint(const std::string& hint, int room) {
    // Example: "A-x,B-y,C-z" with room 8 gives "A-x,B-y"; with room 2, no whole part fits, so the
    // first is cut to "A-".
    if (room <= 0) return {};
    if (static_cast<int>(hint.size()) <= room) return hint;
    std::string fit;
    std::size_t pos = 0;
    while (pos < hint.size()) {
        std::size_t comma = hint.find(',', pos);
        std::string part = hint.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::string next = fit.empty() ? part : fit + "," + part;
        if (static_cast<int>(next.size()) > room) break;
        fit = next;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return fit.empty() ? hint.substr(0, static_cast<std::size_t>(room)) : fit;
}
}  // namespace

int hint_width(std::string_view hint) {
    // When no status line is shown, hints go to the bottom row rather than into a frame, so they
    // take no width there.
    return state().status_lines.empty() ? 0 : static_cast<int>(P(hint).size());
}

void push_hint(std::string_view text, const Rect& box, Attr attr) {
    State& st = state();
    // This must come before the push, because it saves the row only while both stacks are still
    // empty.
    take_hint_row();
    st.hints.push_back(P(text));
    if (st.status_lines.empty()) {
        draw_hint_line();
        return;
    }
    // Between the frame's corners, one frame character left on each side, and a blank on each
    // side of the hint when there is room for them.
    const int edge = box.right - box.left - 3;
    std::string shown = fitted_hint(st.hints.back(), edge - 2);
    // If leaving room for the blanks would drop parts that fit without them, the wider fit is
    // shown without blanks; otherwise blanks pad it.
    if (shown.size() < st.hints.back().size() && fitted_hint(st.hints.back(), edge).size() > shown.size())
        shown = fitted_hint(st.hints.back(), edge);
    else if (!shown.empty())
        shown = " " + shown + " ";
    if (!shown.empty()) put_centred(box.bottom, box.left + 1, box.right - 1, shown, attr);
}

void pop_hint() {
    State& st = state();
    if (st.hints.empty()) return;
    st.hints.pop_back();
    // With a status line active, the hint was drawn on a window frame, which is left as it is.
    if (st.status_lines.empty()) draw_hint_line();
}

int wait_key() {
    State& st = state();
    int k;
    if (!st.typeahead.empty()) {
        k = st.typeahead.front();
        st.typeahead.pop_front();
        if (k == key::kNone) return key::kNone;   // a placeholder put there to end a menu
    } else {
        k = console().read_key(st.screen);
    }
    st.last_key = k;
    auto it = st.key_actions.find(k);
    // in_action blocks nested actions, so a key read inside an action comes back as an ordinary
    // key.
    if (it != st.key_actions.end() && it->second && !st.in_action) {
        KeyAction action = it->second;   // the action may reassign its own key
        st.in_action = true;
        action();
        st.in_action = false;
        // kNone tells callers that the key was used up; INKEY waits again on it.
        return key::kNone;
    }
    return k;
}

}  // namespace kit_detail

using namespace kit_detail;

WindowHandle ROZWIN(int mode, int top, int left, int bottom, int right, const Value& title, int colour_set) {
    State& st = state();
    int set = colour_set ? colour_set : st.current_set;
    bool background = mode > 0;
    std::string t = text_of(title);
    WindowHandle h = open_window({top, left, bottom, right}, !background, background, t, set);
    // Only the first background window with a non-empty title sets the terminal title; title_set
    // stays set until the kit is reset.
    if (background && !st.title_set && !t.empty()) {
        st.title_set = true;
        console().set_title(oem_to_utf8(t, polish_standard()));
    }
    return h;
}

void ZWIN(WindowHandle handle) {
    State& st = state();
    auto it = std::find_if(st.windows.begin(), st.windows.end(),
                           [&](const Window& w) { return w.id == handle; });
    if (handle == kNoWindow || it == st.windows.end()) return;
    // Each cell the window covered goes back to what was under it: on screen when no later
    // window covers the cell, otherwise into the save buffer of the lowest later window that does.
    Window closing = std::move(*it);
    std::size_t index = static_cast<std::size_t>(it - st.windows.begin());
    st.windows.erase(it);
    const Rect& a = closing.area;
    for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c) {
            Cell old = closing.under.at(r, c);
            bool covered = false;
            // Only windows after index were opened later. Example: with A, B and C open and a cell
            // covered by both B and C, closing A writes A's saved cell into B's buffer, and B
            // later restores it.
            for (std::size_t k = index; k < st.windows.size(); ++k)
                if (st.windows[k].area.contains(r, c)) {
                    st.windows[k].under.at(r, c) = old;
                    covered = true;
                    break;
                }
            if (!covered) st.screen.set_cell(r, c, old);
        }
    // The bar handles are cleared so that the progress functions see their window as gone.
    if (handle == st.inner_bar) st.inner_bar = kNoWindow;
    if (handle == st.outer_bar) st.outer_bar = kNoWindow;
    console().show(st.screen);
}

int K_SET_ZESTAW(int n) {
    int prev = state().current_set;
    state().current_set = n;
    // Selecting a set also resets say's colour to that set's normal colour.
    state().say_attr = colour_set(n).normal;
    return prev;
}

void K_NORM() { state().say_attr = colour_set(state().current_set).normal; }
void K_BOLD(int) { state().say_attr = colour_set(state().current_set).bold; }

void K_ZMIEN_PALETE() { state().suite_palette = true; }

void K_CLEAR(int mode) {
    State& st = state();
    // The suite's desktop: a light shade pattern; the rows of caption and hints stay plain.
    Attr a = st.suite_palette ? 0x17 : 0x07;
    st.screen.clear(a);
    // Only mode 1 fills the rows above the caption with the pattern; any other mode leaves them
    // blank.
    if (mode == 1) st.screen.fill({0, 0, kCaptionRow - 1, kScreenCols - 1}, 0xB0, a);
    st.screen.fill({kCaptionRow, 0, kCaptionRow, kScreenCols - 1}, ' ', kCaptionAttr);
    if (!st.caption.empty()) put_centred(kCaptionRow, 0, kScreenCols - 1, st.caption, kCaptionAttr);
    st.screen.fill({kHintRow, 0, kHintRow, kScreenCols - 1}, ' ', kHintAttr);
    if (!st.status_lines.empty() || !st.hints.empty()) {
        // The freshly cleared row is saved again, so when the last hint or status line goes, the
        // cleared row comes back rather than the screen as it was before the clear.
        st.hint_under = st.screen.save({kHintRow, 0, kHintRow, kScreenCols - 1});
        draw_hint_line();
    }
    console().show(st.screen);
}

std::string KODY_RAMEK(std::string_view what) {
    if (what == "*") return "\xFE";   // ■, the same byte in every supported code page
    return " ";
}

void STARY_GEN() {
    State& st = state();
    st.suite_palette = false;
    st.windows.clear();
    st.status_lines.clear();
    st.hints.clear();
    st.caption.clear();
    st.current_set = 38;
    st.say_attr = 0x07;
    st.screen.clear(0x07);
    st.screen.cursor_visible = true;
    console().show(st.screen);
}

int K_SPEC_MEN(int, int colour_set) { return colour_set; }

void STATLINE(const Value& text) {
    State& st = state();
    if (text.is_number()) {
        // A number with no status line does nothing; any value that is not text or a number pushes
        // an empty line.
        if (st.status_lines.empty()) return;
        st.status_lines.pop_back();
    } else {
        take_hint_row();
        st.status_lines.push_back(P(text.is_text() ? text.text() : std::string()));
    }
    draw_hint_line();
    console().show(st.screen);
}

void DAJ_WZORZEC(const Value&, const Value& text) {
    State& st = state();
    st.caption = text_of(text);
    st.screen.fill({kCaptionRow, 0, kCaptionRow, kScreenCols - 1}, ' ', kCaptionAttr);
    if (!st.caption.empty()) put_centred(kCaptionRow, 0, kScreenCols - 1, st.caption, kCaptionAttr);
    console().show(st.screen);
}

int INKEY(double seconds) {
    State& st = state();
    if (seconds <= 0) {
        int k;
        // The loop is needed because wait_key gives kNone for a type-ahead placeholder or after a
        // key action.
        do k = wait_key();
        while (k == key::kNone);
        return k;
    }
    // Type-ahead is taken even when polling, so this path can also return kNone after an action.
    if (!st.typeahead.empty()) return wait_key();
    console().show(st.screen);
    // Seconds become milliseconds rounded to the nearest one, e.g. 1.5 gives 1500.
    int k = console().poll_key(static_cast<int>(seconds * 1000 + 0.5));
    // last_key changes only when a key came, so a poll that times out keeps the previous key.
    if (k != key::kNone) st.last_key = k;
    return k;
}

int LASTKEY() { return state().last_key; }

void KEYBOARD(std::string_view keys) {
    for (char c : keys) state().typeahead.push_back(static_cast<unsigned char>(c));
}

void CLEAR_KEYBOARD() { state().typeahead.clear(); }

bool K_CLOSE(int k) { return k == key::kCtrlW || k == key::kCtrlEnter; }

KeyAction SETKEY(int k, KeyAction action) {
    auto& m = state().key_actions;
    // count is checked first because operator[] would otherwise insert an empty entry for an
    // unknown key.
    KeyAction prev = m.count(k) ? m[k] : KeyAction();
    if (action) m[k] = std::move(action);
    else m.erase(k);
    return prev;
}

void register_key_handler(std::string_view name, std::function<int()> handler) {
    // Names are stored lower-cased, so "KLAW_MEN()" and "klaw_men()" are the same entry.
    state().handlers[lower(name)] = std::move(handler);
}

void say(int row, int col, std::string_view bytes) {
    State& st = state();
    st.screen.put(row, col, bytes, st.say_attr);
    st.screen.cursor_row = row;
    // The cursor goes just past the text and stays in the last column when the text reaches the
    // edge.
    st.screen.cursor_col = std::min(col + static_cast<int>(bytes.size()), kScreenCols - 1);
}

void set_pos(int row, int col) {
    state().screen.cursor_row = std::clamp(row, 0, kScreenRows - 1);
    state().screen.cursor_col = std::clamp(col, 0, kScreenCols - 1);
}

void set_cursor(bool visible) { state().screen.cursor_visible = visible; }

void clear_screen() {
    State& st = state();
    st.screen.clear(0x07);
    st.screen.cursor_row = st.screen.cursor_col = 0;
}

void reset_colours() { state().say_attr = 0x07; }

const ScreenModel& screen() { return state().screen; }

std::string screen_row(int row) { return state().screen.row_utf8(row, polish_standard()); }

void screen_refresh() { console().show(state().screen); }

void reset_screen_kit() {
    State& st = state();
    // Handlers survive the reset, so registrations made once at startup hold across tests.
    auto handlers = std::move(st.handlers);
    st = State();
    st.handlers = std::move(handlers);
}

}  // namespace qaro
