#!/bin/sh
# A disabled GoogleTest case says why: the line above its TEST is a comment.
set -eu
cd "$1"
missing=$(git ls-files '*.cpp' | xargs awk '
  FNR == 1 { previous = "" }
  /^TEST(_F|_P)?\(.*DISABLED_/ && previous !~ /^[[:space:]]*\/\// { print FILENAME ":" FNR ": " $0 }
  { previous = $0 }')
[ -z "$missing" ] || { echo "disabled without a comment saying why:"; echo "$missing"; exit 1; }
