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

. "$here/xvfb.sh"
if ! start_xvfb; then
  echo "wine-desktop: Xvfb did not start" >&2
  exit 1
fi

# The explorer that holds this prefix's desktop on this server, while it lasts.
desktop_on_server() {
  local pid env
  for pid in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null); do
    env=$( { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null)
    if grep -qx "DISPLAY=:$display" <<<"$env" && grep -qx "WINEPREFIX=$prefix" <<<"$env"; then
      echo "$pid"
    fi
  done
}

# The program's output goes through a file: the desktop it starts inherits that output, and a
# desktop that hangs at its server's end (seen on fresh prefixes) must not keep ctest reading.
output=$(mktemp)
TAVRINTH_WINE_DISPLAY=":$display" "$here/wine-run.sh" "$prefix" "$@" >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
# The desktop ends with its server, but only a moment later: the next program must not join a
# desktop whose server has gone (its own end would then wait for it).
for _ in $(seq 100); do
  [ -z "$(desktop_on_server)" ] && break
  sleep 0.05
done
exit $status
