/*
 * Helpers for the conversion's screen output: message_window hands its text to KOM3, and
 * clear_keys_and_wait clears the keyboard and then calls INKEY(0).
 */
#include "xinstal/conversion_messages.h"

#include "screen/kit.h"

namespace qaro {

void message_window(const std::string& text) { KOM3(Value(text), 0, 0, 3); }

void clear_keys_and_wait() {
    CLEAR_KEYBOARD();
    INKEY(0);
}

}  // namespace qaro
