#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows build's tests: wineboot's first start, and a virtual
# desktop of 1280x1024 for every program, so that windows moved off the display go to the
# desktop's hidden part instead of the X server's (each such move costs Wine 2 s without a
# desktop window of its own). The marker file is written last.
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.tavrinth-ready"
