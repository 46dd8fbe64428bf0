#!/usr/bin/env bash
# Sets up, builds and runs Tavrinth: on $DISPLAY when there is one, otherwise on an embedded
# desktop (Xvfb, fluxbox, a tray and a few windows spread over several screens) that runs until
# interrupted; then the pager closes and gathers every window back onto the display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
# The build's output goes to a log, so that what the run prints last is its own: the screenshots.
mkdir -p build
log="$root/build/run-build.log"
echo "run: building, output in $log" >&2
if ! { cmake -S . -B build && cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tavrinth; } \
  >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "run: the build failed, see $log" >&2
  exit 1
fi

# Seed the settings folder as an installer would, but only while it holds no settings file at
# all: an empty start-up list, no screen saver and a wallpaper line "(None)" for each of the nine
# screens (what the program's own first start lays down); an existing setup is never touched.
# The program's folder: $XDG_CONFIG_HOME/tavrinth, or ~/.config/tavrinth when that is unset or
# not an absolute path.
config_home="$HOME/.config"
case "${XDG_CONFIG_HOME:-}" in /*) config_home=$XDG_CONFIG_HOME ;; esac
settings="$config_home/tavrinth"
if [ ! -e "$settings/progl1.dat" ] && [ ! -e "$settings/backdrop.dat" ] &&
  [ ! -e "$settings/scrsve.dat" ]; then
  mkdir -p "$settings"
  : >"$settings/progl1.dat"
  : >"$settings/scrsve.dat"
  for _ in 1 2 3 4 5 6 7 8 9; do printf '(None)\r\n'; done >"$settings/backdrop.dat"
  echo "run: seeded $settings" >&2
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/tavrinth"
fi

# --- no display: an embedded desktop ---
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrinth-run.XXXXXX")
pids=()
pager=""
shot=""
alive() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
stop() { # stop <pid> <tenths of a second>: asks it to end, kills it when it does not in time
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq "$2"); do alive "$1" || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true # reaped here, so the shell reports no "Killed" job
}
cleanup() {
  trap - EXIT
  trap '' INT TERM HUP # a second Ctrl+C must not leave windows parked
  if [ -n "$pager" ] && alive "$pager"; then
    echo "run: closing the pager, which brings every window back" >&2
    stop "$pager" 100
  fi
  # The desktop once more, with every window back on the display.
  local closed=""
  if [ -n "$pager" ] && import -window root "$root/build/tavrinth-closed.png" 2>/dev/null; then
    closed="$root/build/tavrinth-closed.png"
  fi
  # The rest in reverse order of starting, one at a time: the window manager ends while its
  # server still runs, and the server last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}" 30; done
  wait 2>/dev/null || true
  rm -rf "$work"
  # The pictures last, after everything else the run says.
  if [ -n "$shot" ]; then echo "$shot"; fi
  if [ -n "$closed" ]; then echo "$closed"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

wait_for() { # wait_for <tenths of a second> <command...>: polls until the command succeeds
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# 960 by 720 keeps the screen step at 1000 pixels.
# Every program of the desktop runs in a session of its own, so that Ctrl+C reaches only this
# script, which then closes the pager before it ends the desktop.
setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 960x720x24 3>"$work/display" \
  2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || { echo "run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
echo "run: embedded desktop on $DISPLAY" >&2
xsetroot -solid '#008080' 2>/dev/null || true

# fluxbox and trayer get a home of their own, so the user's configuration stays untouched; no
# wallpaper of fluxbox's own (the pager sets the desktop's) and no toolbar over the tray.
mkdir -p "$work/.fluxbox"
cat >"$work/.fluxbox/init" <<EOF
session.configVersion: 13
session.styleOverlay: $work/.fluxbox/overlay
session.screen0.toolbar.visible: false
session.screen0.workspaces: 1
EOF
echo "background: none" >"$work/.fluxbox/overlay"
HOME="$work" setsid fluxbox >"$work/fluxbox.log" 2>&1 &
pids+=($!)
wait_for 100 xprop -root _NET_SUPPORTING_WM_CHECK
HOME="$work" setsid trayer --edge bottom --align left --widthtype request --height 24 \
  --SetDockType true --transparent false >/dev/null 2>&1 &
pids+=($!)

# One window per screen shown here; each opens on the display and is then moved to its screen,
# one screen step (1000 pixels) per row and column away from the display.
open_on() { # open_on <screen> <x> <y> <title> <command...>: the title finds the window again
  local screen=$1 x=$2 y=$3 title=$4
  shift 4
  setsid "$@" -title "$title" >/dev/null 2>&1 &
  pids+=($!)
  # A search can fail while windows come and go (the manager making frames); try again.
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) || true
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    echo "run: $title did not appear" >&2
    return 0
  fi
  local dx=$((((screen - 1) % 3 - 1) * 1000)) dy=$((((screen - 1) / 3 - 1) * 1000))
  xdotool windowmove "$win" $((x + dx)) $((y + dy)) 2>/dev/null || true
}
open_on 5 60 60 "Logo" xlogo -geometry 220x180
open_on 5 320 120 "Calculator" xcalc
open_on 3 200 200 "Clock" xclock -geometry 180x180
open_on 7 150 100 "Eyes" xeyes -geometry 200x140
open_on 9 300 250 "Red logo" xlogo -geometry 160x160 -fg red

setsid "$root/build/tavrinth" &
pager=$!
pids+=("$pager")
# The pager is up once a window of its own is mapped.
if ! wait_for 150 xdotool search --onlyvisible --pid "$pager"; then
  echo "run: the pager did not appear" >&2
  exit 1
fi
sleep 1 # let the first census and the clock paint
if import -window root "$root/build/tavrinth-screenshot.png"; then
  shot="$root/build/tavrinth-screenshot.png"
  echo "run: screenshot $shot" >&2
fi
echo "run: Tavrinth runs on $DISPLAY (screens 3, 7 and 9 hold windows); Ctrl+C ends it" >&2

wait "$pager" || true
echo "run: the pager has ended" >&2
