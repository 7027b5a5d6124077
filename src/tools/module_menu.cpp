/*
 * Shows the module choice as a menu that is reopened after each key. WYBIERZ_MOD builds the item
 * lines from the catalogue with PRZYG_OPIS and shows them through MENU, with KLAW_MEN registered
 * as the key handler that decides which keys close a showing. Enter or Ins toggles an item's mark
 * and rebuilds the lines. The marked items' letters are returned in catalogue order, or "" when
 * the menu is left with Esc.
 */
#include "tools/module_menu.h"

#include "screen/kit.h"

namespace qaro {

namespace {

constexpr int kMenuColours = 38;
constexpr std::size_t kItemWidth = 20;
constexpr const char* kHandlerName = "klaw_men()";
// Letters that close the menu so that it reopens on the same item; D and d stay with the menu.
constexpr std::string_view kClosingLetters = "ABCEFGHIJKLMNOPQRSTUVWXYZabcefghijklmnopqrstuvwxyz";

Value as_items(const std::vector<std::string>& lines) { return Value(Array(lines.begin(), lines.end())); }

}  // namespace

// Built once from the catalogue's menu texts and kept for later calls.
const std::vector<std::string>& module_menu_items() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v;
        for (const auto& m : kSelectableModules) v.emplace_back(m.menu_text);
        return v;
    }();
    return items;
}

// A mark list shorter than the items leaves the rest unmarked; each name is padded to 20 columns
// so the mark column lines up.
std::vector<std::string> PRZYG_OPIS(const std::vector<std::string>& opis, const std::vector<bool>& wybor) {
    std::vector<std::string> lines;
    lines.reserve(opis.size());
    for (std::size_t i = 0; i < opis.size(); ++i) {
        const bool marked = i < wybor.size() && wybor[i];
        lines.push_back(pad_right(" " + P(opis[i]), kItemWidth) + " \xB3 " + (marked ? KODY_RAMEK("*") : " ") + " ");
    }
    return lines;
}

// Every closing key first queues a zero key via KEYBOARD. Then the function returns 1, returns 0
// for Esc, or returns 2 for any other key.
int KLAW_MEN() {
    const int k = LASTKEY();
    // Only codes 1 to 255 are tested as letters, so extended key codes never match through the
    // char cast.
    const bool letter = k > 0 && k < 256 && kClosingLetters.find(static_cast<char>(k)) != std::string_view::npos;
    if (k == key::kCtrlW || K_CLOSE(k) || k == key::kEnter || k == key::kIns || letter) {
        KEYBOARD(std::string(1, '\0'));
        return 1;
    }
    if (k == key::kEsc) {
        KEYBOARD(std::string(1, '\0'));
        return 0;
    }
    return 2;
}

std::string WYBIERZ_MOD(WindowHandle okno) {
    register_key_handler(kHandlerName, KLAW_MEN);
    const auto& items = module_menu_items();
    const int count = static_cast<int>(items.size());

    const int previous_set = K_SET_ZESTAW(kMenuColours);
    K_NORM();
    std::vector<bool> marks(items.size(), false);
    std::vector<std::string> lines = PRZYG_OPIS(items, marks);
    // Items are numbered from 1, as MENU returns them.
    int current = 1;
    STATLINE("Enter/Ins-Wybor,Ctrl+W/Ctrl+Enter-Zatwierdzenie,Esc-Wyjscie,\x18\x19-Poruszanie");

    for (;;) {
        MenuOptions options;
        options.window = &okno;   // made by the first showing, reused by the next ones
        options.handler_name = kHandlerName;
        options.title = "Wybo`r instalowanych modul`o`w";
        options.colour_set = K_SPEC_MEN(0, 36);
        options.hint = "Ins-Zaznacz/Odznacz";
        options.end_keys = {key::kIns};
        const int chosen = MENU(as_items(lines), -1, -1, current, options);
        const int k = LASTKEY();
        // A chosen value of 0 or a closing key ends the loop; the marks made so far stay.
        if (chosen == 0 || k == key::kEsc || k == key::kCtrlW || K_CLOSE(k)) break;
        if (chosen >= 1 && chosen <= count) {
            current = chosen;   // a letter key reopens the menu on the item it closed on
            if (k == key::kIns || k == key::kEnter) {
                marks[static_cast<std::size_t>(chosen - 1)] = !marks[static_cast<std::size_t>(chosen - 1)];
                lines = PRZYG_OPIS(items, marks);
                // After a toggle the cursor moves to the next item, wrapping below: toggling item
                // 7 gives 8, which becomes 1.
                current = chosen + 1;
            }
        }
        if (current > count) current = 1;
    }

    ZWIN(okno);
    K_SET_ZESTAW(previous_set);
    STATLINE(-1);
    // LASTKEY still holds the key that ended the loop, so leaving with Esc discards every mark.
    if (LASTKEY() == key::kEsc) return "";
    std::string letters;
    // Item i matches letter i of kModuleLetters, as the catalogue's static_assert checks, so marks
    // on items 1 and 3 give "PK".
    for (int i = 0; i < count; ++i)
        if (marks[static_cast<std::size_t>(i)]) letters += kModuleLetters[static_cast<std::size_t>(i)];
    return letters;
}

}  // namespace qaro
