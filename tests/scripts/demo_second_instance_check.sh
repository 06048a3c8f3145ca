#!/bin/bash
# The desktop demo (scripts/run-demo with a display, here Xvfb) while another
# Tarvex of the same user runs: the second start says which process holds
# the lock, and run-demo reports that the program ended and what it said.
# The second start waits in its message box; the check closes it by ending
# the process. Exit status 77 (skipped) without Xvfb.
set -eu
src=$1
build=$2
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb (Debian package xvfb)"; exit 77; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
unset WAYLAND_DISPLAY TARVEX_DEMO

Xvfb -displayfd 3 -screen 0 800x600x24 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIPPED: Xvfb did not start"; exit 77; }
display=:$(cat "$work/display")

# The first instance, waiting in its connection dialog.
QT_QPA_PLATFORM=offscreen "$build/bin/tarvex" >/dev/null 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 100); do ls "$work"/tarvex-*.lock >/dev/null 2>&1 && break; sleep 0.1; done

DISPLAY=$display TARVEX_DEMO_DIR=$work/runs "$src/scripts/run-demo" "$build" >"$work/demo.out" 2>&1 &
demo=$!
pids+=("$demo")
for _ in $(seq 300); do grep -q 'already running' "$work/demo.out" && break; sleep 0.1; done
second=$(pgrep -P "$demo" -x tarvex || true)
[ -n "$second" ] || { echo "the second start did not come up:"; cat "$work/demo.out"; exit 1; }
kill "$second"
status=0
wait "$demo" || status=$?

expect() {
  grep -q -F -- "$1" "$work/demo.out" || { echo "run-demo did not say: $1"; cat "$work/demo.out"; exit 1; }
}
expect "tarvex: Tarvex is already running for this user (process $first)."
expect "run-demo: the desktop program ended after "
expect "The console demo needs no window: TARVEX_DEMO=console make run"
[ "$status" -ne 0 ] || { echo "run-demo ended with status 0"; exit 1; }
