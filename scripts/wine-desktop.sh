#!/usr/bin/env bash
# Runs a Windows test program that shows windows: an Xvfb of its own, on which Wine's virtual
# desktop (scripts/wine-prefix.sh gave the program one of 1280x1024) holds every window, then
# the program through scripts/wine-run.sh. The server ends with the program, and the desktop
# with the server.
#   wine-desktop.sh PREFIX PROGRAM.exe ARGS...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
shift

fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
display=$(head -n1 "$fdfile")
rm -f "$fdfile"
if [ -z "$display" ]; then
  echo "wine-desktop: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi

TAVRINTH_WINE_DISPLAY=":$display" "$here/wine-run.sh" "$prefix" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
