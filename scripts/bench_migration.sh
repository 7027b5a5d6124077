#!/usr/bin/env bash
# The migration benchmark: a synthetic company (bench/bench_company.cpp: 500 employees, a payroll
# archive of 300,000 records, every structure file differing from its installed table; the packed
# payroll input of bench/bench_company_payroll_input.cpp, 30 slots per employee) is
# migrated by `qarotool migrate` and copied by `cp -r` in the same run; prints both times, the
# migration's peak memory and the ratio. The copy of the system that every update takes first
# (bench/bench_snapshot.cpp) is timed on its own against the same `cp -r` (target <= 1.2x), the
# whole update, copy included, against it too (target <= 4x), `qarotool restore`, which puts the
# migrated company back as it was by the same restore that undoes a stopped migration, against it
# as well (target <= 1.5x), and a stopped migration (place\DANE_WE.DBF held by another
# program) and undone at once: its rollback is timed from the run log's line that begins it to the run's end.
# Usage: scripts/bench_migration.sh [EMPLOYEES [ARCHIVE_RECORDS [ARCHIVE_WIDTH]]]
# (ARCHIVE_WIDTH: the width of the archive's WARTOSCI, 480 by default; 144, the previous version's
# width, makes the migration widen the whole archive: its output is then 4.4 times its input.)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
BUILD_DIR=${BUILD_DIR:-build-bench}
employees=${1:-500}
archive=${2:-300000}
width=${3:-480}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARO_BENCH=ON -DQARO_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target qarotool bench_company bench_company_payroll_input bench_snapshot -j2 >/dev/null
work=$(mktemp -d /tmp/qaro-bench-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/c"
"$BUILD_DIR/bin/bench_company" "$work/c/FIRMA" --employees "$employees" --archive "$archive" --archive-width "$width"
for hook in "$BUILD_DIR"/bin/bench_company_*; do
  # Further parts of the company (e.g. the packed payroll input) from their own generators.
  [ -x "$hook" ] && "$hook" "$work/c/FIRMA" --employees "$employees"
done
du -sh "$work/c/FIRMA" | awk '{print "company size " $1}'
sync

start=$(date +%s.%N)
cp -r "$work/c/FIRMA" "$work/c/COPY"
sync
end=$(date +%s.%N)
cp_s=$(echo "$end - $start" | bc -l)
rm -rf "$work/c/COPY"

# The copy of the system before the update, alone (removed again afterwards).
snap_s=$("$BUILD_DIR/bin/bench_snapshot" "$work/c/FIRMA")
sync

# Answers: the archive's retention lengthened to ten years (the second period offered for a
# three-year archive), then Esc for every other question.
printf '%s\n' DOWN ENTER ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC > "$work/keys.txt"
start=$(date +%s.%N)
(cd "$work" && QARO_DRIVES="C=$work/c" QARO_KEYS="$work/keys.txt" \
  /usr/bin/time -f '%M' -o "$work/rss" "$repo/$BUILD_DIR/bin/qarotool" migrate 'C:\FIRMA' > "$work/migrate.log")
sync
end=$(date +%s.%N)
mig_s=$(echo "$end - $start" | bc -l)
peak_mib=$(echo "$(cat "$work/rss") / 1024" | bc -l)
echo "tables touched $(grep -c 'rebuilt\|copied\|changed' "$work/migrate.log" || true)"
# qarotool migrate takes the copy of the system first: its time is the whole update's. The
# migration alone is that time less the copy's, timed on its own above.
alone_s=$(echo "$mig_s - $snap_s" | bc -l)
# The company put back from the copy the update took (the files renamed back out of the copy).
start=$(date +%s.%N)
(cd "$work" && QARO_DRIVES="C=$work/c" "$repo/$BUILD_DIR/bin/qarotool" restore 'C:\FIRMA' > "$work/restore.log")
sync
end=$(date +%s.%N)
restore_s=$(echo "$end - $start" | bc -l)
# The same migration again, stopped: another program holds place\DANE_WE.DBF. The migration now
# looks at every catalog table before it writes anything, so it stops early and its undoing has
# little to put back; `qarotool restore` above is the measure of a full undoing. The
# in-use question is answered "Przerwij" (DOWN ENTER), and the migration is undone at once from its copy. The
# holder lets the table go when the run log says the undoing began; until then the undoing's own
# in-use question is answered "Ponow".
held_dbf=$(find "$work/c/FIRMA" -maxdepth 2 -ipath '*/place/dane_we.dbf' | head -1)
{ printf '%s\n' DOWN ENTER; for _ in $(seq 5000); do echo ENTER; done; } > "$work/stopped-keys.txt"
: > "$work/stopped.run.log"
python3 -c 'import fcntl, os, sys, time
f = open(sys.argv[1], "r+b"); fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while b"undoing the update" not in open(sys.argv[3], "rb").read(): time.sleep(0.01)
open(sys.argv[4], "w").write("%.6f" % time.time())' \
  "$held_dbf" "$work/held" "$work/stopped.run.log" "$work/undo-start" &
holder=$!
while [ ! -e "$work/held" ]; do sleep 0.05; done
start=$(date +%s.%N)
(cd "$work" && QARO_DRIVES="C=$work/c" QARO_KEYS="$work/stopped-keys.txt" QARO_LOG="$work/stopped.run.log" \
  "$repo/$BUILD_DIR/bin/qarotool" migrate 'C:\FIRMA' > "$work/stopped.log" 2> "$work/stopped.err") || true
sync
end=$(date +%s.%N)
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
grep -q 'was restored as it was before the update' "$work/stopped.err" ||
  { echo "the stopped migration was not undone:" >&2; cat "$work/stopped.err" >&2; exit 1; }
stopped_s=$(echo "$end - $start" | bc -l)
undo_s=$(echo "$end - $(cat "$work/undo-start")" | bc -l)
printf 'snapshot ratio %.2f (copy of the system %.2f s, cp -r %.2f s; target <= 1.2)\n' \
  "$(echo "$snap_s / $cp_s" | bc -l)" "$snap_s" "$cp_s"
printf 'whole update ratio %.2f (copy and migration %.2f s, cp -r %.2f s; target <= 4)\n' \
  "$(echo "$mig_s / $cp_s" | bc -l)" "$mig_s" "$cp_s"
printf 'restore ratio %.2f (qarotool restore %.2f s, cp -r %.2f s; target <= 1.5)\n' \
  "$(echo "$restore_s / $cp_s" | bc -l)" "$restore_s" "$cp_s"
printf 'rollback ratio %.2f (stopped migration undone: %.2f s of its %.2f s run, cp -r %.2f s; target <= 1.5)\n' \
  "$(echo "$undo_s / $cp_s" | bc -l)" "$undo_s" "$stopped_s" "$cp_s"
printf 'ratio %.2f (migration %.2f s, cp -r %.2f s, peak %.1f MiB; target <= 3, 64 MiB)\n' \
  "$(echo "$alone_s / $cp_s" | bc -l)" "$alone_s" "$cp_s" "$peak_mib"
