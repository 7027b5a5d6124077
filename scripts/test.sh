#!/usr/bin/env bash
# Sets up, builds (both cores) and runs every test: the unit and scenario tests, the same unit
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=${JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

echo "== build and test (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"
ctest --test-dir build -j"$JOBS" --output-on-failure

echo "== build and test with sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQARO_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$JOBS"
# The crash and undo sweeps stop a run at every operation in the build above; here, where each
# operation costs many times more, they stop it at 300 points spread evenly over the run (and
# around the copy's completion), which is enough to find a memory error on any of their paths.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QARO_CRASH_POINTS=300 \
  ctest --test-dir build-asan -j"$JOBS" --output-on-failure -E 'Tmux|Terminal'

echo "== Windows build (MinGW-w64) and its tests under wine"
bash scripts/build_windows.sh
# A wine prefix of the build's own, headless; the scenario tests define their drive letters in it.
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
[ -d "$WINEPREFIX/dosdevices" ] || wineboot --init >/dev/null 2>&1 || true
# One wine server for the whole run: a server that exits between two tests can drop a test that
# connects while it goes ("wine client error: recvmsg: Connection reset by peer").
# (wineboot may have left its own server running: end it first, and wait until it is gone.)
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p || true
win_status=0
ctest --test-dir build-win -j"$JOBS" --output-on-failure || win_status=$?
[ "$win_status" != 0 ] || bash tests/windows_console/check.sh || win_status=$?
wineserver -k 2>/dev/null || true
[ "$win_status" = 0 ] || exit "$win_status"

echo "== fuzz targets (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQARO_FUZZ=ON -DQARO_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$JOBS"
fuzzers=$(find build-fuzz/bin -maxdepth 1 -name 'fuzz_*' -type f -executable | sort)
nf=0
for f in $fuzzers; do
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "-- $name"
  "$f" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1 \
    || { tail -50 "$work.log"; echo "$name FAILED"; exit 1; }
  grep -E '^Done [0-9]+ runs' "$work.log" | tail -1 || true
  rm -rf "$work" "$work.log"
  nf=$((nf + 1))
done
echo "fuzz: $nf targets ran clean"
