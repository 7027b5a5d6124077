// Questions and choices: DECYZJA and ALERT.
#include <algorithm>

#include "screen/kit_state.h"
#include "screen/run_log.h"

namespace qaro {

using namespace kit_detail;

namespace {

// Numbers are truncated toward zero by the cast; any non-number value, NIL included, gives
// `fallback`.
int as_int(const Value& v, int fallback) { return v.is_number() ? static_cast<int>(v.number()) : fallback; }

// Hints use bytes 24..27 of the OEM code page (arrows).
constexpr const char* kYesNoHint = "T/Y-Tak,N-Nie,\x1B\x1A-Wybo`r,Enter-Zatwierdzenie,Esc-Nie";
constexpr const char* kChoiceHint = "\x18\x19-Wybo`r,Home/End,Enter-Zatwierdzenie,Esc-Rezygnacja";

}  // namespace

// Returns true for "Tak" and false for "Nie". `def` only chooses which button is lit at the start.
// The layout is the text lines, then a blank row (only when there is text), then the question in
// bold, then the buttons two rows below the question.
bool DECYZJA(bool def, const Value& question, const Value& row, const Value& col, const Value& lines) {
    State& st = state();
    std::vector<std::string> text = lines_of(lines);
    std::string q = text_of(question);
    const std::string yes = "  Tak  ", no = "  Nie  ";
    // The +4 leaves margins inside the frame. Example: a 30-character question, text at most 10
    // wide and no status line (hint width 0) give max(10, 30, 20, 0) + 4 = 34.
    int inner_w = std::max({widest(text), static_cast<int>(q.size()), 20, hint_width(kYesNoHint)}) + 4;
    // The trailing 3 rows are the question row, the blank row below it and the button row.
    int inner_h = static_cast<int>(text.size()) + (text.empty() ? 0 : 1) + 3;
    int r = as_int(row, 0), c = as_int(col, 0);
    int set = st.current_set;
    // A row or column of 0, a negative one or a non-number becomes -1, which centres the box in
    // that direction.
    Rect box = place_box(inner_h, inner_w, r > 0 ? r : -1, c > 0 ? c : -1);
    WindowHandle h = open_window(box, true, false, "", set);
    const ColourSet& cs = colour_set(set);
    int y = box.top + 1;
    for (const auto& l : text) put_centred(y++, box.left + 1, box.right - 1, l, cs.normal);
    if (!text.empty()) ++y;
    put_centred(y, box.left + 1, box.right - 1, q, cs.bold);
    int buttons_row = y + 2;
    int mid = (box.left + box.right) / 2;
    // The buttons sit 4 columns apart around `mid`. With mid 40 and 7-character labels, "Tak"
    // covers columns 31..37 and "Nie" starts at column 42.
    int yes_col = mid - 2 - static_cast<int>(yes.size()), no_col = mid + 2;
    bool answer = def;
    push_hint(kYesNoHint, box, cs.title);
    // T/Y answers yes and N/Esc answers no at once. Enter accepts the lit button, and Left/Right
    // swap it. Any other key, including kNone after a key action, only redraws the buttons.
    for (;;) {
        st.screen.put(buttons_row, yes_col, yes, answer ? cs.selected : cs.option);
        st.screen.put(buttons_row, no_col, no, answer ? cs.option : cs.selected);
        int k = wait_key();
        if (k == 'T' || k == 't' || k == 'Y' || k == 'y') { answer = true; break; }
        if (k == 'N' || k == 'n' || k == key::kEsc) { answer = false; break; }
        if (k == key::kEnter) break;
        if (k == key::kLeft || k == key::kRight) answer = !answer;
    }
    pop_hint();
    ZWIN(h);
    // Each answer is written to the run log with the question text.
    log_answer(q, answer ? "Tak" : "Nie");
    return answer;
}

namespace kit_detail {
// Up/Down and Left/Right wrap around; PgUp/PgDn stop at the ends. Example: count 5, current 0, Up
// gives 4; current 3, PgDn with page 3 gives min(4, 6) = 4. With count <= 0, `current` is left
// unchanged.
bool navigate(int k, int& current, int count, int page) {
    if (count <= 0) return false;
    switch (k) {
        case key::kUp: case key::kLeft: current = current > 0 ? current - 1 : count - 1; return true;
        case key::kDown: case key::kRight: current = current + 1 < count ? current + 1 : 0; return true;
        case key::kHome: current = 0; return true;
        case key::kEnd: current = count - 1; return true;
        case key::kPgUp: current = std::max(0, current - page); return true;
        case key::kPgDn: current = std::min(count - 1, current + page); return true;
        default: return false;
    }
}
}  // namespace kit_detail

// Returns the 1-based number of the chosen option, or 0 on Esc or when there are no options. The
// unnamed parameters are not used.
int ALERT(const Value& title, const Value& options, int def, const Value&, const Value& lines,
          const Value&, const Value&, const Value&, const Value& caption) {
    State& st = state();
    std::vector<std::string> head = lines_of(title);
    std::vector<std::string> text = lines_of(lines);
    // A single non-array value becomes a one-option list.
    std::vector<std::string> opts = lines_of(options.is_array() ? options : Value(Array{options}));
    int count = static_cast<int>(opts.size());
    if (count == 0) return 0;
    std::string cap = text_of(caption);
    int opt_w = widest(opts) + 2;
    int inner_w = std::max({widest(head), widest(text), opt_w, static_cast<int>(cap.size()) + 2,
                            hint_width(kChoiceHint)}) + 4;
    // The fixed rows are the head lines, the text lines, a blank row before the text when there is
    // any, and a blank row before the list.
    int fixed = static_cast<int>(head.size() + text.size()) + (text.empty() ? 0 : 1) + 1;
    // The list is capped so the box fits the screen, but it keeps at least one row even when the
    // head and text leave no room.
    int visible = std::min(count, kScreenRows - 4 - fixed);
    visible = std::max(visible, 1);
    int set = st.current_set;
    Rect box = place_box(fixed + visible, inner_w, -1, -1);
    WindowHandle h = open_window(box, true, false, cap, set);
    const ColourSet& cs = colour_set(set);
    int y = box.top + 1;
    for (const auto& l : head) put_centred(y++, box.left + 1, box.right - 1, l, cs.bold);
    if (!text.empty()) ++y;
    for (const auto& l : text) put_centred(y++, box.left + 1, box.right - 1, l, cs.normal);
    ++y;
    int list_top = y;
    // Centres the `opt_w`-wide list inside the frame.
    int left = box.left + 1 + (box.right - box.left - 1 - opt_w) / 2;
    // A `def` of 0 or less selects the first option; one past `count` selects the last.
    int current = std::clamp(def, 1, count) - 1, first = 0;
    int result = 0;
    push_hint(kChoiceHint, box, cs.title);
    for (;;) {
        // Scrolls just enough to keep `current` inside the `visible` rows.
        if (current < first) first = current;
        if (current >= first + visible) first = current - visible + 1;
        for (int i = 0; i < visible; ++i) {
            int idx = first + i;
            // The leading space plus padding to `opt_w - 1` makes each row `opt_w` wide. Rows past
            // the last option are blank.
            std::string line = " " + pad_right(idx < count ? opts[idx] : "", opt_w - 1);
            st.screen.put(list_top + i, left, line, idx == current ? cs.selected : cs.option);
        }
        int k = wait_key();
        if (k == key::kEnter) { result = current + 1; break; }
        if (k == key::kEsc) { result = 0; break; }
        // Keys other than navigation keys are ignored.
        navigate(k, current, count, visible);
    }
    pop_hint();
    ZWIN(h);
    std::string asked;
    // The logged question is the trimmed head lines joined with " / ".
    for (const auto& l : head) asked += (asked.empty() ? "" : " / ") + alltrim(l);
    log_answer(asked, result ? alltrim(opts[static_cast<std::size_t>(result - 1)]) : std::string("Esc"));
    return result;
}

}  // namespace qaro
