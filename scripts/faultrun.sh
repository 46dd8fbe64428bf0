#!/usr/bin/env bash
# The fault run of the switch records on a private Xvfb (1280x1024) under one window manager:
#   1. fast clicks: 500 windows (half home, a quarter each on screens 3 and 7), random pager
#      buttons every 50 to 100 ms for 20 s, then home: every window where it started;
#   2. kill -9 of the program alone just after a click home from screen 3: the watcher puts
#      every window back;
#   3. the same with its watcher killed too, then --gather: every window shown on the display,
#      and the user's number of desktops;
#   4. planted records: a place of one pixel, one of the largest size and one of 1000 values on
#      home windows, a maximized state on another, and a 6 MB switch record on the root: the
#      start is not held up, and after a trip to screen 3 and back and a close every window is
#      where it started.
# Usage: scripts/faultrun.sh BUILD_DIR [fluxbox|openbox] [WINDOWS]. Prints one line per step and
# exits 1 when any step found a window misplaced or lost.
set -uo pipefail
build=$(cd "${1:?usage: faultrun.sh BUILD_DIR [fluxbox|openbox] [WINDOWS]}" && pwd)
manager=${2:-fluxbox}
count=${3:-500}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tavrinth-faultrun.XXXXXX)
export HOME=$work/home
mkdir -p "$HOME" "$work/config/tavrinth"
: >"$work/config/tavrinth/progl1.dat"
for _ in 1 2 3 4 5 6 7 8 9; do printf '(None)\r\n'; done >"$work/config/tavrinth/backdrop.dat"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
cc -O1 -o "$work/manywindows" "$here/faultrun/manywindows.c" -lxcb || exit 2
mw=$work/manywindows
failed=0
pids=()
pager_pid=0
cleanup() {
  # With SIGKILL, the last started first: a manager whose server has gone may not end on SIGTERM.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -KILL "${pids[$i]}" 2>/dev/null; done
  [ "$pager_pid" != 0 ] && kill -KILL "$pager_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for n in $(seq 70 99); do [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
case "$manager" in
  openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
  *) fluxbox >/dev/null 2>&1 & ;;
esac
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
users=$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $3}')

UNIT=2000 "$mw" open "$count" "$work/start" &
pids+=($!)
for _ in $(seq 1200); do [ -s "$work/start" ] && break; sleep 0.5; done
[ -s "$work/start" ] || { echo "the windows did not settle"; exit 2; }

px=0
py=0
# Starts the program and waits for its pager (112 pixels wide); sets pager_pid, px and py.
start_pager() {
  "$build/tavrinth" 2>>"$work/stderr" &
  pager_pid=$!
  local started=$SECONDS
  px=""
  while [ -z "$px" ] && [ $((SECONDS - started)) -lt 180 ]; do
    sleep 0.5
    for w in $(xdotool search --all --onlyvisible --pid "$pager_pid" 2>/dev/null); do
      if xwininfo -id "$w" | grep -q 'Width: 112$'; then
        px=$(xwininfo -id "$w" | awk '/Absolute upper-left X/ {print $4}')
        py=$(xwininfo -id "$w" | awk '/Absolute upper-left Y/ {print $4}')
      fi
    done
  done
  sleep 1
}
# The centre of button k of the pager, as "x y".
button() {
  local col=$(( ($1 - 1) % 3 )) row=$(( ($1 - 1) / 3 )) tops=(3 33 64)
  echo "$((px + 1 + 36 * col + 16)) $((py + 1 + ${tops[$row]} + 15))"
}
click() { xdotool mousemove $(button "$1") click 1; }
watcher_of() { ps -o pid=,comm= --ppid "$1" | awk '$2 == "tavrinth-watch" {print $1}'; }
report() {  # step name, check mode
  local out
  if out=$("$mw" "$2" "$work/start" 2>&1); then
    echo "$1: $(echo "$out" | tail -1)"
  else
    echo "$1: FAILED: $out"
    failed=1
  fi
}
desktops_back() {
  local now
  for _ in $(seq 40); do
    now=$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $3}')
    [ "$now" = "$users" ] && { echo "  desktops: $now of the user's $users"; return; }
    sleep 0.1
  done
  echo "  desktops: FAILED: $now of the user's $users"
  failed=1
}

# 1. Fast clicks.
start_pager
moves=()
previous=5
for _ in $(seq 260); do
  k=$((RANDOM % 9 + 1)); [ "$k" = "$previous" ] && k=$((k % 9 + 1)); previous=$k
  moves+=(mousemove $(button "$k") click 1 sleep "0.0$((50 + RANDOM % 50))")
done
xdotool "${moves[@]}"
click 5
sleep 8
report "fast clicks, $count windows, $manager, then home" check

# 2. and 3. kill -9 while the pager goes home from screen 3 (the first with the pager of the
# fast clicks).
kill_step() {  # name, watcher too (0/1), start a pager first (0/1)
  [ "$3" = 1 ] && start_pager
  click 3
  sleep 4
  local watcher; watcher=$(watcher_of "$pager_pid")
  click 5
  sleep 0.05
  [ "$2" = 1 ] && [ -n "$watcher" ] && kill -KILL "$watcher"
  kill -KILL "$pager_pid"; wait "$pager_pid" 2>/dev/null
  sleep 3
  if [ "$2" = 1 ]; then
    "$build/tavrinth" --gather 2>>"$work/stderr"
    report "$1" mapped
    # A window that a manager keeps across the display's edge is gathered by a screen's step
    # and may stay across another edge: this count is of such windows too.
    report "  on the display" shown
  else
    report "$1" check
  fi
  desktops_back
}
kill_step "kill -9 of the program on the way home" 0 0
kill_step "kill -9 of both on the way home, then --gather" 1 1

# 4. Planted records. The windows now lie where the gather left them: that is the start now.
"$mw" snap "$work/start"
ids=($(awk '{print $1}' "$work/start"))
"$mw" place "${ids[0]}" 0 0 1 1 1
"$mw" place "${ids[2]}" 100 50 0x7fffffff 0x7fffffff 0
"$mw" place "${ids[4]}" $(seq 1000)
PROPERTY=_TAVRINTH_MAXIMIZED "$mw" place "${ids[6]}" 3
# The root's 6 MB switch record: 260000 moves of one window, kept by a window that is gone.
"$mw" huge "${ids[8]}" 260000
started=$SECONDS
start_pager
echo "planted records: pager after $((SECONDS - started)) s"
click 3; sleep 3; click 5; sleep 3
report "planted records, a trip to 3 and back" check
kill -TERM "$pager_pid"; wait "$pager_pid" 2>/dev/null
report "  after the close" check
grep -h '^tavrinth: ignored' "$work/stderr" | sort | uniq -c | sed 's/^/  /'
exit $failed
