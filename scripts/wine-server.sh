#!/usr/bin/env bash
# Keeps one Wine server, with the prefix's system programs (services, devices, rpcss), running
# for a whole run of the Windows tests, their output on /dev/null:
#   wine-server.sh start|stop PREFIX
# Without it every test program starts them itself, and they inherit its output: ctest then
# waits for them to end (about 3 s after the test, each time), and a desktop that hangs at its
# server's end keeps them, and the test, waiting until its time is up.
set -uo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all
unset DISPLAY
case "$action" in
  start)
    wineserver -p </dev/null >/dev/null 2>&1
    # The system programs, started once by a program of their own.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    ;;
  *)
    echo "usage: wine-server.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
exit 0
