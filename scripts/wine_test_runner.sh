#!/usr/bin/env bash
# Runs a Windows test program under wine for ctest. Wine's own loader sometimes fails an
# assertion while the process exits ("Inconsistency detected by ld.so: dl-fini.c ..."), after
# the program has finished and reported: such a run counts by what the test program reported
# (its test list, or its tests passing). Nothing else is forgiven: a test that failed, crashed
# or reported nothing fails.
out=$(mktemp)
wine "$@" >"$out" 2>&1
rc=$?
# The loader's line is no output of the program's (it would read as a test name in a listing).
grep -v "^Inconsistency detected by ld.so" "$out"
if [ "$rc" != 0 ] && grep -q "^Inconsistency detected by ld.so" "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  listing=0
  for a in "$@"; do [ "$a" = "--gtest_list_tests" ] && listing=1; done
  if [ "$listing" = 1 ] || grep -q '^\[  PASSED  \]' "$out"; then
    echo "(wine's loader failed while the program exited; the program itself had finished)" >&2
    rc=0
  fi
fi
rm -f "$out"
exit "$rc"
