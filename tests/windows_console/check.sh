#!/usr/bin/env bash
# The Windows console backend in a real console: qarovor.exe under wine in a tmux pane (wine
# gives a program on a terminal a Win32 console). Draws the first dialog with its frame, moves
# with the arrows, shows the licence on Enter, gives up on Esc and ends with exit code 2 and the
# screen handed back. Needs build-win (scripts/build_windows.sh), the Linux qarotool for the
# sample CD, tmux and a WINEPREFIX.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
QAROTOOL=${QAROTOOL:-$ROOT/build/bin/qarotool}
work=$(mktemp -d)
session="qaro-wincon-$$"
cleanup() { tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
"$QAROTOOL" sample-medium "$work/cd" >/dev/null

# Waits until the pane shows $1 (at most 60 s).
wait_for() {
  for _ in $(seq 1 120); do
    tmux capture-pane -t "$session" -p | grep -qF -- "$1" && return 0
    sleep 0.5
  done
  echo "windows console: \"$1\" never appeared; the screen was:" >&2
  tmux capture-pane -t "$session" -p >&2
  exit 1
}

tmux new-session -d -s "$session" -x 100 -y 30 \
  "cd '$work/cd' && wine '$ROOT/build-win/bin/qarovor.exe'; echo \"EXIT=\$?\"; sleep 60"
wait_for "Standard polskich znakow"
wait_for "┌"   # the frame in box-drawing characters
tmux send-keys -t "$session" Up
sleep 0.5
tmux send-keys -t "$session" Enter
wait_for "Warunki licencji"
tmux send-keys -t "$session" Enter
sleep 1
tmux send-keys -t "$session" Escape
wait_for "przerwana"   # Latin 2 chosen: the Polish letters come through as well
wait_for "została"
tmux send-keys -t "$session" Space
wait_for "EXIT=2"
echo "windows console: frame, arrows, Enter, Esc and Polish letters shown; exit code 2"
