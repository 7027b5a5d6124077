// EDYT_OPIS (scrollable text with an optional question) and READFILE.
#include <algorithm>

#include "dos/file_system.h"
#include "screen/kit_state.h"

namespace qaro {

using namespace kit_detail;

namespace {

constexpr const char* kViewerHint = "\x18\x19,PgUp/PgDn-Przegla`danie,Enter/Esc/Ctrl+W-Koniec";

// Text to display lines: CR LF or LF ends a line, tabs go to the next multiple of 8, the DOS
// end-of-file byte ends the text, long lines wrap at `width`.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
    // Wraps by character count, not at word boundaries.
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        out.push_back(cur);
        cur.clear();
    };
    for (char c : text) {
        if (c == '\x1A') break;
        if (c == '\r') continue;
        if (c == '\n') { flush(); continue; }
        if (c == '\t') {
            // Pads to the next multiple of 8 but not past `width`. Example: "abc" gets 5 spaces
            // and becomes 8 wide.
            do cur.push_back(' ');
            while (cur.size() % 8 != 0 && cur.size() < width);
        } else {
            cur.push_back(c);
        }
        // A line that reaches `width` is ended here. A newline right after a full line therefore
        // adds an empty line.
        if (cur.size() >= width) flush();
    }
    // Keeps a last line without a newline. Text ending in a newline adds no empty line.
    if (!cur.empty()) flush();
    return out;
}

}  // namespace

// Returns true when there is no question, otherwise the DECYZJA answer, which starts on "Nie". The
// unnamed parameters are not used.
bool EDYT_OPIS(const Value& text, const Value& title, const Value&, bool, bool, bool, int width,
               const Value& question, const Value& lines) {
    State& st = state();
    // The width is held within 20..kScreenCols. The text area is 4 narrower: the frame plus one
    // space on each side.
    width = std::clamp(width, 20, kScreenCols);
    int left = (kScreenCols - width) / 2;
    Rect box{0, left, kScreenRows - 3, left + width - 1};
    int set = st.current_set;
    const ColourSet& cs = colour_set(set);
    WindowHandle h = open_window(box, false, true, text_of(title), set);
    // The box runs from row 0 to kScreenRows - 3, and `visible` is its inner row count.
    int text_w = width - 4, visible = box.bottom - box.top - 1;
    std::vector<std::string> body = wrap_text(P(text.is_text() ? text.text() : std::string()),
                                              static_cast<std::size_t>(text_w));
    int count = static_cast<int>(body.size());
    // The last scroll position that still fills the view; 0 when the text fits.
    int max_first = std::max(0, count - visible);
    int first = 0;
    push_hint(kViewerHint, box, cs.title);
    for (;;) {
        for (int i = 0; i < visible; ++i) {
            int idx = first + i;
            st.screen.put(box.top + 1 + i, box.left + 2,
                          pad_right(idx < count ? body[idx] : "", static_cast<std::size_t>(text_w)), cs.normal);
        }
        // Arrows in the right frame show that more text lies above or below.
        st.screen.set_cell(box.top + 1, box.right, {static_cast<unsigned char>(first > 0 ? 0x18 : 0xBA), cs.frame});
        st.screen.set_cell(box.bottom - 1, box.right,
                           {static_cast<unsigned char>(first < max_first ? 0x19 : 0xBA), cs.frame});
        int k = wait_key();
        // Any of these four keys closes the viewer. Scrolling stops at the ends and does not wrap.
        if (k == key::kEnter || k == key::kEsc || k == key::kCtrlW || k == key::kCtrlEnter) break;
        switch (k) {
            case key::kUp: first = std::max(0, first - 1); break;
            case key::kDown: first = std::min(max_first, first + 1); break;
            case key::kPgUp: first = std::max(0, first - visible); break;
            case key::kPgDn: first = std::min(max_first, first + visible); break;
            case key::kHome: first = 0; break;
            case key::kEnd: first = max_first; break;
            default: break;
        }
    }
    pop_hint();
    bool answer = true;
    // The question is asked over the still-open viewer, which is closed afterwards.
    if (question.is_text() && !question.text().empty()) answer = DECYZJA(false, question, Value(), Value(), lines);
    ZWIN(h);
    return answer;
}

// `text` is left unchanged when the name is not a file or the read fails.
bool READFILE(std::string_view name, std::string& text) {
    std::string content;
    if (!fs().is_file(name) || !fs().read_all(name, content)) return false;
    text = std::move(content);
    return true;
}

}  // namespace qaro
