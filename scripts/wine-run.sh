#!/usr/bin/env bash
# Runs a Windows test program under wine64 in the given prefix (scripts/wine-prefix.sh made it):
#   wine-run.sh PREFIX PROGRAM.exe ARGS...
# Programs that show windows need a display: TAVRINTH_WINE_DISPLAY names the X server that
# holds the prefix's virtual desktop; without it the program runs with no display at all.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
# Wine names files on the Unix side in the locale's encoding: without a UTF-8 locale (a bare
# machine has none set) a file name outside ASCII cannot be made at all.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
if [ -n "${TAVRINTH_WINE_DISPLAY:-}" ]; then
  export DISPLAY=$TAVRINTH_WINE_DISPLAY
else
  unset DISPLAY
fi
exec wine "$@"
