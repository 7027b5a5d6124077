/*
 * Keeps up to eight distinct function pointers in a fixed array, in the order added;
 * run_fatal_handlers calls them newest first, and flush_and_exit flushes stdout and stderr before
 * std::exit.
 */
#include "host/fatal_handlers.h"

#include <cstdio>
#include <cstdlib>

namespace qaro {

namespace {
constexpr int kMaxHandlers = 8;
void (*g_fatal_handlers[kMaxHandlers])() = {};
int g_handler_count = 0;
}  // namespace

bool add_fatal_handler(void (*handler)()) {
    for (int i = 0; i < g_handler_count; ++i)
        if (g_fatal_handlers[i] == handler) return false;
    if (g_handler_count == kMaxHandlers) return false;
    g_fatal_handlers[g_handler_count++] = handler;
    // True only when the count has just gone from zero to one.
    return g_handler_count == 1;
}

void run_fatal_handlers() {
    for (int i = g_handler_count - 1; i >= 0; --i) g_fatal_handlers[i]();
}

void flush_and_exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace qaro
