#!/bin/bash
# Runs a program on a display and an accessibility bus of its own, then the AT-SPI reader.
#   atspi_session.sh PROGRAM-AND-ARGS... -- READER-ARGS...
set -u
prog=()
while [[ $# -gt 0 && "$1" != "--" ]]; do prog+=("$1"); shift; done
shift
dispfile=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x800x24 5>"$dispfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s "$dispfile" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$dispfile")"
rm -f "$dispfile"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
sleep 0.5
"${prog[@]}" >/dev/null 2>&1 &
app=$!
timeout 40 /usr/bin/python3 "$(dirname "$0")/atspi_table.py" "$@"
rc=$?
kill "$app" "$bus" "$xvfb" 2>/dev/null
wait 2>/dev/null
exit $rc
