#!/bin/sh
# The desktop program's command line is checked before it needs a display:
# a usage error or a missing (or silent) display is one line on stderr and
# exit 2, never Qt's abort.
set -u
tarvex=$1/tarvex
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
check() {
  expected=$1
  shift
  err=$("$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" != 2 ] || [ "$err" != "$expected" ]; then
    echo "$*: exit $status, said:"
    printf '%s\n' "$err"
    echo "expected exit 2 and: $expected"
    failed=1
  fi
}
help="tarvex --help lists the options"
check "tarvex: unknown option --no-such-option; $help" "$tarvex" --no-such-option
check "tarvex: unknown option -x; $help" "$tarvex" /GPIB0::20::INSTR -x
check "tarvex: unexpected argument \"extra\" (a resource is given as /RESOURCE); $help" "$tarvex" extra
check "tarvex: -c takes s (-c s); $help" "$tarvex" -c x
check "tarvex: -m takes ri (-m ri); $help" "$tarvex" /GPIB0::20::INSTR -m
no_display="tarvex: no display: set DISPLAY or use tarvex-cli"
check "$no_display" "$tarvex"
check "$no_display" "$tarvex" /GPIB0::20::INSTR -c s -m ri
check "$no_display" env QT_QPA_PLATFORM=xcb "$tarvex"
# A display that is named but has no server: Qt gives up while it starts.
check "$no_display" env DISPLAY=:79 "$tarvex"
exit $failed
