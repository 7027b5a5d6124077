#!/usr/bin/env bash
# Demo: sets up, builds, installs the previous version of the suite (26.10) from a sample CD into
# a drive sandbox (C: and D: are directories under /tmp/qaro-demo), then updates it from the
# current version's CD (27.10): the update migrates the sample company's tables. Tables are shown
# before and after the update. In a terminal the update runs interactively (system directory
# C:\QARO); without one it runs the unattended form on a key script.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target qarovor qarotool
tool="$repo/build/bin/qarotool"
demo=/tmp/qaro-demo
rm -rf "$demo"
mkdir -p "$demo/c" "$demo/d"
export QARO_DRIVES="C=$demo/c;D=$demo/d"
sys="$demo/c/QARO"

show_tables() {
  for t in place.dbn kadry/MAIN_2.DBF FIRMA.ARC/ARCHIW.DBF SLOWNIK.DBF; do
    [ -f "$sys/$t" ] || continue
    echo "-- $t"
    # Through a file: a pipe into head would end qarotool with SIGPIPE, which pipefail reports.
    "$tool" dbf "$sys/$t" > "$demo/listing.txt"
    head -12 "$demo/listing.txt" | cut -c1-150
  done
}

echo "== 1. the previous version (26.10) installed from its CD, unattended"
"$tool" sample-medium "$demo/d" --old
printf '%s\n' '"Biuro Rachunkowe"' ENTER ENTER > "$demo/keys-install.txt"
status=0
(cd "$demo/d" && QARO_KEYS="$demo/keys-install.txt" QARO_SCREEN="$demo/screen-install.txt" \
  "$repo/build/bin/qarovor" K B 'C:\QARO' '' PBK) || status=$?
echo "qarovor ended with exit code $status (1 = completed)"
echo "== the sample company's tables before the update"
show_tables

echo "== 2. the update from the current version's CD (27.10)"
rm -rf "$demo/d" && mkdir -p "$demo/d"
"$tool" sample-medium "$demo/d"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  echo "Starting the installer from the new CD (D:). Choose the system directory C:\\QARO to update it."
  echo "Press Enter to start."
  read -r _
  (cd "$demo/d" && "$repo/build/bin/qarovor") || status=$?
else
  # Enter at every question of the update: the retention period and the template question get
  # their offered answers, every message is acknowledged.
  for _ in $(seq 1 20); do echo ENTER; done > "$demo/keys-update.txt"
  (cd "$demo/d" && QARO_KEYS="$demo/keys-update.txt" QARO_SCREEN="$demo/screen-update.txt" \
    "$repo/build/bin/qarovor" K B 'C:\QARO' '' PBK) || status=$?
  echo "(unattended update; its screens are in $demo/screen-update.txt)"
fi
echo "qarovor ended with exit code $status (1 = completed, 2 = aborted)"
echo "== the same tables after the update"
show_tables
echo "== the installed system C:\\QARO"
(cd "$demo/c" && find QARO | sort | sed -n 1,80p)
echo "== its Master configuration header and installation record"
"$tool" xpf "$sys/master.xpf"
"$tool" xpf "$sys/EXE/wersja.xpf"
echo
echo "The demo installation lives in $demo (remove it with: rm -rf $demo). The system directory is C:\\QARO."
