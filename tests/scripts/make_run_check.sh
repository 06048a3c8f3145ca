#!/bin/sh
# `make run` builds the programs it runs (tarvex-cli measuring tarvex-sim)
# and nothing else; `make test` builds everything; `make package` configures
# a build without tests and benchmarks. Checked on the commands make would
# run (make -n runs nothing).
set -eu
src=$1
run=$(make -s -n -C "$src" run BUILD=/nonexistent)
builds=$(printf '%s\n' "$run" | grep 'cmake --build' || true)
[ -n "$builds" ] || { echo "make run builds nothing"; exit 1; }
if printf '%s\n' "$builds" | grep -v -q -- '--target tarvex-cli tarvex-sim$'; then
  echo "make run builds more than tarvex-cli and tarvex-sim:"; printf '%s\n' "$builds"; exit 1
fi
make -s -n -C "$src" test BUILD=/nonexistent | grep 'cmake --build' | grep -q -v -- '--target' ||
  { echo "make test does not build everything"; exit 1; }
package=$(make -s -n -C "$src" package RELEASE_BUILD=/nonexistent | grep 'cmake -S' || true)
for option in TARVEX_BUILD_TESTS=OFF TARVEX_BUILD_BENCH=OFF CMAKE_INSTALL_PREFIX=/usr; do
  printf '%s\n' "$package" | grep -q -- "-D$option" || { echo "make package does not configure -D$option: $package"; exit 1; }
done
