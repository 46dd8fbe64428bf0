#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows build's tests: wineboot's first start, and a virtual
# desktop of 1280x1024 for the programs named after the prefix, and the programs they start:
#   wine-prefix.sh PREFIX PROGRAM.exe...
# Windows moved off the display then go to the desktop's hidden part instead of the X server's
# (each such move costs Wine 2 s without a desktop window of its own). The marker file is
# written last.
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
# Only the programs that show windows get the desktop (their children inherit it): console test
# programs running at the same time without a display must not be the ones that open it.
for program in "${@:2}"; do
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\Explorer" /v Desktop /d Tavrinth /f \
    >/dev/null 2>&1
done
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Tavrinth /d 1280x1024 /f >/dev/null 2>&1
wineserver -w
# The first program that shows a window in a prefix waits for Wine to build its font cache and
# the desktop's folders (tens of seconds on a busy machine): done once here, on a server of its
# own, instead of in the first test's time.
"$(dirname "$0")/wine-desktop.sh" "$prefix" explorer /desktop=Tavrinth,1280x1024 cmd /c exit \
  >/dev/null 2>&1 || true
wineserver -w
touch "$prefix/.tavrinth-ready"
