#!/bin/sh
# `cmake --install` into a prefix that is then moved elsewhere: the programs
# still find their data (nothing of the build is compiled in), and the
# installed files pass the same smoke test as the Debian package in CI.
set -eu
src=$1
build=$2
version=$3
sanitized=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" --strip >"$work/install.out" || { cat "$work/install.out"; exit 1; }
mv "$work/first" "$work/moved"
# AddressSanitizer keeps each compiled file's absolute path in its metadata of
# globals (no prefix map reaches it); such builds are for tests, never shipped,
# so only the source tree's data paths are looked for there.
if [ "$sanitized" = 1 ]; then
  found=$(grep -rlF -e "$src/resources" "$work/moved" || true)
else
  found=$(grep -rlF -e "$build/" -e "$src/resources" "$work/moved" || true)
fi
[ -z "$found" ] || { echo "installed files name the build or source tree: $found"; exit 1; }
[ -n "$(find "$work/moved" -path '*/tarvex/libsorvel.so')" ] || { echo "libsorvel.so not installed"; exit 1; }
"$src/scripts/smoke-installed" "$work/moved" "$version"
