#!/usr/bin/env bash
# Keeps the layers honest: nothing under engine/ includes Qt, the engine outside its X11 backend,
# the settings core and the pager model stay free of X11 too, only the X11 backend, the tray and
# the X test code speak xcb, only the Win32 backend, the Win32 front end (pager/win32/) and the
# settings' Windows file include windows.h, and no folder includes one above it.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

# Tracked files and new ones not yet added (ignored ones, such as build trees, left out).
files() { git ls-files --cached --others --exclude-standard -- "$@" 2>/dev/null | grep -E '\.(h|cpp)$'; }

# No Qt anywhere under engine/, the X11 backend included: the program hands it what needs a
# toolkit.
hits=$(files engine | xargs -r grep -n -E '#include *[<"]Q' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "engine includes Qt:"; echo "$hits"; status=1
fi

# X11 only in the backend, engine/winsys/xcb/: the engine proper, the interface and the
# in-memory desktop include none of it.
hits=$(files engine | grep -v -E '^engine/winsys/xcb/' |
       xargs -r grep -n -E '#include *[<"](xcb/|X11/)' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "engine outside engine/winsys/xcb/ includes X11:"; echo "$hits"; status=1
fi

# xcb only in engine/winsys/xcb/, trayicon/ and the X test code.
hits=$(files . | grep -v -E '^(engine/winsys/xcb/|trayicon/|tests/(xfixture|x11|trayicon|program|wm)/|bench/)' |
       xargs -r grep -n -E '#include *<xcb/|\bxcb_[a-z_]+\(' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "xcb outside engine/winsys/xcb/ and trayicon/:"; echo "$hits"; status=1
fi

# Win32 only in its backend, engine/winsys/win32/, the program's Win32 front end, pager/win32/,
# the settings core's Windows file and their Windows tests.
hits=$(files . | grep -v -E '^(engine/winsys/win32/|pager/win32/|settings/atomicfile_win32\.cpp|tests/win32/|tests/settings/settingsfile_win32_test\.cpp)' |
       xargs -r grep -n -i -E '#include *[<"](windows|winuser|winbase|shellapi|shlobj)\.h' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "windows.h outside engine/winsys/win32/, pager/win32/ and settings/atomicfile_win32.cpp:"; echo "$hits"; status=1
fi

# The settings core (everything in settings/ but the Qt dialog) has no Qt.
hits=$(files settings | grep -v -E '^settings/(config|configdialogs)' |
       xargs -r grep -n -E '#include *[<"]Q' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "settings core includes Qt:"; echo "$hits"; status=1
fi

# The pager model (pager/core/) is plain C++ for any front end: no Qt, no X11, and of the
# project only the engine, the settings core and itself.
hits=$(files pager/core | xargs -r grep -n -E '#include *[<"](Q|xcb/|X11/)' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "pager/core includes a toolkit or X11:"; echo "$hits"; status=1
fi
hits=$(files pager/core | xargs -r grep -n -E '#include *"[a-z0-9_]+/' 2>/dev/null |
       grep -v -E '#include *"(engine/|pager/core/|settings/)' |
       cat - <(files pager/core | xargs -r grep -n -E '#include *"settings/config' 2>/dev/null) |
       grep -v '^$')
if [ -n "$hits" ]; then
  echo "pager/core includes more than the engine and the settings core:"; echo "$hits"; status=1
fi

# The Win32 front end is native: no Qt, no X11.
hits=$(files pager/win32 | xargs -r grep -n -E '#include *[<"](Q|xcb/|X11/)' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "pager/win32 includes Qt or X11:"; echo "$hits"; status=1
fi

# Which of the project's folders each folder may include: the arrows point down only, so the
# settings never reach into the pager, nor the engine into anything above it.
allowed() {
  case "$1" in
    engine) echo "engine" ;;
    qtboxes) echo "engine qtboxes" ;;
    scaling) echo "scaling" ;;
    settings) echo "engine qtboxes scaling settings" ;;
    trayicon) echo "engine trayicon" ;;
    bench) echo "bench engine tests" ;;  # the X server fixture of the tests
    *) echo "*" ;;  # pager/ (the program on top) and tests/ may include any
  esac
}
for dir in engine qtboxes scaling settings trayicon bench; do
  ok=$(allowed "$dir")
  hits=$(files "$dir" | xargs -r grep -n -E '#include *"[a-z0-9_]+/' 2>/dev/null |
         while IFS= read -r hit; do
           target=$(printf '%s' "$hit" | sed -E 's/.*#include *"([a-z0-9_]+)\/.*/\1/')
           case " $ok " in *" $target "*) ;; *) printf '%s\n' "$hit" ;; esac
         done)
  if [ -n "$hits" ]; then
    echo "$dir/ includes a folder above it (it may include: $ok):"; echo "$hits"; status=1
  fi
done

[ $status -eq 0 ] && echo "layering ok"
exit $status
