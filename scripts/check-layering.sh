#!/usr/bin/env bash
# Keeps the layers honest: the engine and the settings core stay free of Qt and X11, and only the
# window-system backends, the tray and the X test fixtures speak xcb.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

files() { git ls-files -- "$@" 2>/dev/null | grep -E '\.(h|cpp)$'; }

# The engine proper and the two window-system files it is built on (the interface and the
# in-memory desktop) include neither; the rest of engine/winsys/ is platform code.
core=$(files engine | grep -v -E '^engine/winsys/' ; files engine/winsys/windowsystem.h engine/winsys/fakedesktop.h engine/winsys/fakedesktop.cpp)
hits=$(echo "$core" | xargs -r grep -n -E '#include *[<"](Q|xcb/|X11/)' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "engine includes Qt or X11:"; echo "$hits"; status=1
fi

# xcb only in engine/winsys/, trayicon/ and the X test code.
hits=$(files . | grep -v -E '^(engine/winsys/|trayicon/|tests/(xfixture|x11|trayicon|program)/|bench/)' |
       xargs -r grep -n -E '#include *<xcb/|\bxcb_[a-z_]+\(' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "xcb outside engine/winsys/ and trayicon/:"; echo "$hits"; status=1
fi

# The settings core (everything in settings/ but the Qt dialog) has no Qt.
hits=$(files settings | grep -v -E '^settings/(config|configdialogs)' |
       xargs -r grep -n -E '#include *[<"]Q' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "settings core includes Qt:"; echo "$hits"; status=1
fi

[ $status -eq 0 ] && echo "layering ok"
exit $status
