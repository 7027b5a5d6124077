#!/usr/bin/env bash
# Demo: sets up, builds, installs the previous version of the suite (26.10) from a sample CD into
# a drive sandbox (C: and D: are directories under the demo directory), then updates it from the
# current version's CD (27.10): the update migrates the sample company's tables. The installed
# version is shown before and after, and the same records of a few tables side by side. In a
# terminal the update runs interactively (system directory C:\QARO); without one it runs the
# unattended form on a key script.
#
#   QARO_DEMO_DIR=DIR   the demo's directory (default /tmp/qaro-demo); it must be new, empty or
#                       one an earlier demo made, since the demo starts it afresh.
set -euo pipefail
start_dir=$(pwd)
cd "$(dirname "$0")/.."
repo=$(pwd)
demo=${QARO_DEMO_DIR:-/tmp/qaro-demo}
case "$demo" in /*) ;; *) demo="$start_dir/$demo" ;; esac
demo=${demo%/}
marker="$demo/.qaro-demo"
if [ -e "$demo" ] && [ ! -e "$marker" ] && [ -n "$(ls -A "$demo" 2>/dev/null || echo x)" ]; then
  echo "demo: $demo holds files the demo did not make; give QARO_DEMO_DIR a new or empty directory" >&2
  exit 2
fi

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target qarovor qarotool
tool="$repo/build/bin/qarotool"
qarovor="$repo/build/bin/qarovor"
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

rm -rf "$demo"
mkdir -p "$demo/c" "$demo/d"
touch "$marker"
drives="C=$demo/c;D=$demo/d"
export QARO_DRIVES="$drives"
sys="$demo/c/QARO"

# The version the installed system carries: the version tail of its qaropl configuration header,
# which every installation replaces with the CD's own.
installed_version() {
  [ -f "$sys/qaropl.xpf" ] || { echo "none"; return; }
  "$tool" xpf "$sys/qaropl.xpf" | sed -n 's/.*deciphered ".*\/wer\. *\([^"]*\)".*/\1/p' | head -1 || true
}
# The installer's title as the screens of a run showed it.
title_of() {
  if [ -f "$1" ]; then grep -o 'Instalacja systemu »qaroVORANTA«/wersja [0-9.]*' "$1" | head -1 || true; fi
}
# The tables the demo compares, as JSON Lines listings in $demo/$1/.
snapshot() {
  mkdir -p "$demo/$1"
  local t
  for t in kadry/MAIN_2.DBF FIRMA.ARC/ARCHIW.DBF bank/KONTRAHE.DBF; do
    [ -f "$sys/$t" ] || continue
    "$tool" dbf "$sys/$t" --json > "$demo/$1/$(basename "$t").jsonl" 2>/dev/null || true
  done
}
compare() {
  local b="$demo/before" a="$demo/after"
  echo "-- kadry\\MAIN_2.DBF: employees' bank accounts (four parts become one field)"
  "$python" scripts/demo_tables.py records "$b/MAIN_2.DBF.jsonl" "$a/MAIN_2.DBF.jsonl" NR_PRAC \
    NR_PRAC:Nr KONTO2 KONTO3 KONTO4 KONTO5 '|' NR_PRAC:Nr KONTO2
  echo "-- bank\\KONTRAHE.DBF: counterparties (TLX becomes TELEX, KONTO is widened)"
  "$python" scripts/demo_tables.py structure "$b/KONTRAHE.DBF.jsonl" "$a/KONTRAHE.DBF.jsonl"
  "$python" scripts/demo_tables.py records "$b/KONTRAHE.DBF.jsonl" "$a/KONTRAHE.DBF.jsonl" NR_KONTR \
    NR_KONTR:Nr NAZWA TLX '|' NR_KONTR:Nr NAZWA TELEX
  echo "-- FIRMA.ARC\\ARCHIW.DBF: the payroll archive (longer retention, new fields)"
  "$python" scripts/demo_tables.py structure "$b/ARCHIW.DBF.jsonl" "$a/ARCHIW.DBF.jsonl"
  "$python" scripts/demo_tables.py records "$b/ARCHIW.DBF.jsonl" "$a/ARCHIW.DBF.jsonl" NR_PRAC+SK_PLAC+ROK+MIES_BIEZ \
    NR_PRAC:Nr SK_PLAC:Skl ROK MIES_BIEZ:Mc SUMA '|' NR_PRAC:Nr SK_PLAC:Skl ROK SUMA NR_BIEZ NR_KL
}

echo "== 1. qaroVORANTA 26.10 installed from its CD (unattended)"
"$tool" sample-medium "$demo/d" --old
printf '%s\n' '"Biuro Rachunkowe"' ENTER ENTER > "$demo/keys-install.txt"
status=0
(cd "$demo/d" && QARO_KEYS="$demo/keys-install.txt" QARO_SCREEN="$demo/screen-install.txt" \
  "$qarovor" K B 'C:\QARO' '' PBK) || status=$?
echo "qarovor ended with exit code $status (1 = completed)"
echo "the installer's title: $(title_of "$demo/screen-install.txt")"
echo "installed version: $(installed_version)"
snapshot before
old_version=$(installed_version)

echo
echo "== 2. the update from the current version's CD (27.10)"
rm -rf "$demo/d" && mkdir -p "$demo/d"
"$tool" sample-medium "$demo/d"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  echo "Starting the installer from the new CD (D:). In the directory entry type C:\\QARO"
  echo "(or press F2 to find it), then answer its questions. Press Enter to start."
  read -r _
  (cd "$demo/d" && QARO_SCREEN="$demo/screen-update.txt" "$qarovor") || status=$?
else
  # Enter at every question of the update: the retention period and the template question get
  # their offered answers, every message is acknowledged.
  for _ in $(seq 1 20); do echo ENTER; done > "$demo/keys-update.txt"
  (cd "$demo/d" && QARO_KEYS="$demo/keys-update.txt" QARO_SCREEN="$demo/screen-update.txt" \
    "$qarovor" K B 'C:\QARO' '' PBK) || status=$?
  echo "(unattended update; its screens are in $demo/screen-update.txt)"
fi
echo "qarovor ended with exit code $status (1 = completed, 5 = completed with warnings, 2 = aborted)"
title=$(title_of "$demo/screen-update.txt")
[ -z "$title" ] || echo "the installer's title: $title"
echo "installed version: $old_version before the update, $(installed_version) after it"
snapshot after

echo
case "$status" in
1) echo "== the same records before and after the update" ;;
5) echo "== the update completed with warnings (the installer's last line names them): the same"
   echo "   records before and after it" ;;
2) echo "== the update was stopped (exit code 2): a stopped migration is undone from the copy"
   echo "   taken before it, and the installer's last line says whether the data was restored;"
   echo "   the tables as the run left them" ;;
*) echo "== the update did not complete (exit code $status): the tables as that run left them"
   echo "   The data from before it can be put back with:"
   echo "   QARO_DRIVES=\"$drives\" $tool restore 'C:\\QARO'" ;;
esac
compare

echo
echo "== the installed system C:\\QARO, files per directory"
echo "   (without _VOR_KOP\\, the copy of the system from before the update)"
"$python" scripts/demo_tables.py tree "$sys" _VOR_KOP
echo
echo "== its version header (qaropl.xpf, which every installation replaces) and"
echo "   installation record (EXE\\wersja.xpf)"
"$tool" xpf "$sys/qaropl.xpf" | sed -n 's/.*deciphered /pikheader /p' || true
"$tool" xpf "$sys/EXE/wersja.xpf"
echo
echo "The demo installation lives in $demo; remove it with:"
echo "  rm -rf $demo"
echo "To run the installer again by hand from the current version's CD in D: (in the"
echo "directory entry type C:\\QARO, or press F2):"
echo "  cd $demo/d && QARO_DRIVES=\"$drives\" $qarovor"
echo "Unattended: the same with the arguments K B 'C:\\QARO' '' PBK. An update keeps"
echo "the system as it was before in C:\\QARO\\_VOR_KOP\\; this puts it back:"
echo "  QARO_DRIVES=\"$drives\" $tool restore 'C:\\QARO'"
