#!/usr/bin/env bash
# The Windows zip: made with cpack from the cross build tree, then read back with unzip.
# Usage: zip_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrinth-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! (cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1); then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G ZIP" >&2
  exit 1
fi
zip="$work/tavrinth-$version-win64.zip"
if [ ! -f "$zip" ]; then
  echo "FAIL: no $zip; made: $(ls "$work")" >&2
  exit 1
fi

# One folder, the program beside its watcher (it starts the watcher from its own folder).
unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/files"
expected=$(printf '%s\n' LICENSE.txt README.md tavrinth-watch.exe tavrinth.exe |
  sed "s|^|tavrinth-$version-win64/|")
[ "$(cat "$work/files")" = "$expected" ] || fail "the zip holds: $(tr '\n' ' ' <"$work/files")"

unzip -q "$zip" -d "$work/root"
dir="$work/root/tavrinth-$version-win64"
for exe in tavrinth.exe tavrinth-watch.exe; do
  file "$dir/$exe" | grep -q 'PE32+ executable (GUI\|PE32+ executable (console' ||
    fail "$exe is no 64-bit Windows program: $(file -b "$dir/$exe")"
  # Stripped, and linked with the compiler's run time: no DLL of mingw's beside it.
  size=$(stat -c %s "$dir/$exe")
  [ "$size" -lt 4000000 ] || fail "$exe is $size bytes: not stripped"
  if x86_64-w64-mingw32-objdump -p "$dir/$exe" | grep -E 'DLL Name: (libstdc|libgcc|libwinpthread)' >&2; then
    fail "$exe needs a run-time DLL"
  fi
done
file "$dir/tavrinth.exe" | grep -q '(GUI)' || fail "tavrinth.exe opens a console"
# The manifest asks for per-monitor DPI awareness and the version 6 common controls.
grep -q 'PerMonitorV2' "$dir/tavrinth.exe" || fail "tavrinth.exe carries no DPI-aware manifest"
grep -q 'Microsoft.Windows.Common-Controls' "$dir/tavrinth.exe" || fail "no common controls 6"
grep -q 'MIT License' "$dir/LICENSE.txt" || fail "LICENSE.txt is no MIT licence"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "zip ok"
