#!/usr/bin/env bash
# The Windows program as a user meets it, with programs nobody here wrote: Wine's notepad and
# winemine in a virtual desktop of 1280x1024 on an Xvfb of its own, tavrinth.exe started beside
# them, its buttons clicked with the pointer, and a picture of the desktop after each step:
# start, screen 3, home, screen 3 again, and a kill -9 of the program (its watcher puts the
# windows back). The pictures stay in OUT_DIR for a look.
#   smoke_test.sh PREFIX TAVRINTH_EXE OUT_DIR
set -uo pipefail
prefix=$1
program=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.png
export WINEPREFIX=$prefix WINEDEBUG=-all
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

. "$(dirname "$0")/../../scripts/xvfb.sh"
if ! start_xvfb; then
  echo "FAIL: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$display
pids=()
finish() {
  kill "${pids[@]}" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap finish EXIT

start() { wine explorer /desktop=Tavrinth,1280x1024 "$@" </dev/null >/dev/null 2>&1 & pids+=($!); }
shot() { import -window root "$out/$1.png" 2>/dev/null; }
# The pixels that differ from the start's picture where notepad and winemine stand (the
# pager, its clock and the taskbar lie outside it).
differs() {
  compare -metric AE -crop 960x720+0+0 "$out/1-start.png" "$out/$1.png" null: 2>&1 | cut -d' ' -f1
}

start notepad
sleep 4
start winemine
sleep 3
start "$(winepath -w "$program" 2>/dev/null)"
sleep 5
shot 1-start
# The pager stands at the work area's corner; its buttons' centres, from its top left.
px=1163 py=836
click() { xdotool mousemove $((px + $1)) $((py + $2)) sleep 0.1 click 1; sleep 2; }
click 88 19 && shot 2-screen3
click 54 49 && shot 3-home
click 88 19 && shot 4-screen3-again
# The program itself (its Windows path, not this script's arguments), as kill -9 does.
pkill -9 -f '^[A-Z]:.*tavrinth\.exe$' 2>/dev/null
sleep 5
shot 5-after-kill

away=$(differs 2-screen3)
[ "${away:-0}" -gt 100000 ] || fail "screen 3 left notepad and winemine in sight ($away pixels differ)"
for picture in 3-home 5-after-kill; do
  d=$(differs "$picture")
  [ "${d:-1}" = 0 ] || fail "$picture: $d pixels differ from the start where the windows stand"
done
echo "pictures in $out; where the windows stand, screen 3 differs from the start by $away pixels"
exit $((failures > 0))
