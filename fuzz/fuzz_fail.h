// A fuzz target's failed check. It says where, then traps: the programs under test put their own
// handler on SIGABRT (to restore the terminal), which would keep libFuzzer from writing the
// input that failed; SIGILL is left to libFuzzer.
#pragma once

#include <cstdio>

[[noreturn]] inline void fuzz_fail(const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s:%d\n", file, line);
    std::fflush(stderr);
    __builtin_trap();
}

#define FUZZ_FAIL() fuzz_fail(__FILE__, __LINE__)
