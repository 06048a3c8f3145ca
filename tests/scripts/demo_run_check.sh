#!/bin/sh
# The console demo (scripts/run-demo without a display), run twice into a
# folder of its own: each run keeps a folder with only its measurement files
# (the printed output lies in log/), earlier runs stay, and every command it
# suggests at the end works on the files it wrote.
set -eu
src=$1
build=$2
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
export TARVEX_DEMO=console TARVEX_DEMO_DIR="$runs" TARVEX_DEMO_DURATION=0:00:10
"$src/scripts/run-demo" "$build" >"$runs/first.out" 2>&1 || { cat "$runs/first.out"; exit 1; }
"$src/scripts/run-demo" "$build" >"$runs/second.out" 2>&1 || { cat "$runs/second.out"; exit 1; }

folders=$(find "$runs" -mindepth 1 -maxdepth 1 -type d | sort)
[ "$(printf '%s\n' "$folders" | wc -l)" -eq 2 ] || { echo "expected two run folders:"; ls -la "$runs"; exit 1; }
for run in $folders; do
  top=$(cd "$run" && ls)
  others=$(printf '%s\n' "$top" | grep -v -e '^tarvex_.*_ch[1-4]_[0-9]*kHz\.txt$' -e '^log$' || true)
  [ -z "$others" ] || { echo "$run holds more than measurement files: $others"; exit 1; }
  [ "$(printf '%s\n' "$top" | grep -c '\.txt$')" -eq 4 ] || { echo "$run: not four measurement files"; exit 1; }
  [ -s "$run/log/results.txt" ] || { echo "$run: no results table in log/"; exit 1; }
done

# The suggested commands of the second run, run as printed.
second=$(printf '%s\n' "$folders" | tail -n 1)
steps=$(sed -n '/^Try next on them/,$p' "$runs/second.out" | sed -n 's/^  //p')
printf '%s\n' "$steps" | grep -q "^run=$second\$" || { echo "the suggestions name another folder:"; cat "$runs/second.out"; exit 1; }
for command in analyse report plot flow; do
  printf '%s\n' "$steps" | grep -q "tarvex-cli $command " || { echo "no $command suggested"; exit 1; }
done
status=0
bash -c "set -e; $(printf '%s\n' "$steps" | sed 's/$/ >\/dev\/null || [ $? -le 1 ]/')" || status=$?
[ "$status" -eq 0 ] || { echo "a suggested command failed:"; printf '%s\n' "$steps"; exit 1; }
for made in report.pdf end-graph.png flow-channel1.png; do
  [ -s "$second/$made" ] || { echo "the suggested commands wrote no $made"; exit 1; }
done
