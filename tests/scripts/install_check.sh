#!/bin/sh
# `cmake --install` into a prefix that is then moved elsewhere: the programs
# still find their data (nothing of the build is compiled in), and the
# installed files pass the same smoke test as the Debian package in CI.
set -eu
src=$1
build=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" --strip >"$work/install.out" || { cat "$work/install.out"; exit 1; }
mv "$work/first" "$work/moved"
found=$(grep -rlF -e "$build/" -e "$src/resources" "$work/moved" || true)
[ -z "$found" ] || { echo "installed files name the build or source tree: $found"; exit 1; }
[ -n "$(find "$work/moved" -path '*/tarvex/libsorvel.so')" ] || { echo "libsorvel.so not installed"; exit 1; }
"$src/scripts/smoke-installed" "$work/moved" "$version"
