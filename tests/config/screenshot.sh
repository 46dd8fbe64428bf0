#!/usr/bin/env bash
# Shows the configuration dialog under its own Xvfb and fluxbox, with sample settings, and saves
# what the user sees. Usage: tests/config/screenshot.sh <build dir> <out.png> [misc]
set -euo pipefail
build=$1
out=$2
page=${3:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Our own server on a free display; never the caller's $DISPLAY.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
export HOME=$work  # fluxbox writes its first-run settings here
unset QT_QPA_PLATFORM
# A plain background: without it fluxbox greets the first run with a wallpaper warning box.
mkdir -p "$work/.fluxbox"
printf 'background: none\n' >"$work/.fluxbox/overlay"
printf 'session.styleOverlay: %s/.fluxbox/overlay\n' "$work" >"$work/.fluxbox/init"
fluxbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

printf 'C:\\APPS\\EDIT.EXE /n\r\n/usr/bin/xterm -geometry 80x24\r\n/usr/bin/xclock \r\n' \
  >"$work/progl1.dat"
printf '/usr/lib/xscreensaver/flurry\r\n' >"$work/scrsve.dat"
"$build/config_preview" "$work" $page &
pids+=($!)
for _ in $(seq 50); do
  xwininfo -root -tree | grep -q '"Tavrinth Configuration"' && break
  sleep 0.1
done
sleep 1
import -window root -crop 450x345+288+160 "$out"
