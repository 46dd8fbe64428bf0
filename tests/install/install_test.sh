#!/usr/bin/env bash
# An installation into a temporary prefix: exactly the expected files, a valid desktop entry and
# AppStream file, a man page without warnings, and a command line that needs no display for
# --help and --version and starts nothing after a mistake.
# Usage: install_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrinth-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

expected="bin/tavrinth
share/applications/tavrinth.desktop
share/doc/tavrinth/copyright
share/doc/tavrinth/tavrinth-autostart.desktop"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/tavrinth.png"
done
expected+=$'\n'"share/icons/hicolor/scalable/apps/tavrinth.svg
share/man/man1/tavrinth.1
share/metainfo/org.tavrinth.Tavrinth.metainfo.xml"
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$actual" != "$expected" ]; then
  fail "installed files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") >&2
fi

# Each PNG is the size its folder names.
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/tavrinth.png"
  [ -f "$png" ] || continue
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$size $size" ] || fail "$png is $w by $h"
done

for entry in share/applications/tavrinth.desktop share/doc/tavrinth/tavrinth-autostart.desktop; do
  out=$(desktop-file-validate "$prefix/$entry" 2>&1) || fail "desktop-file-validate $entry: $out"
  [ -z "$out" ] || fail "desktop-file-validate $entry says: $out"
  grep -qx 'Exec=tavrinth' "$prefix/$entry" || fail "$entry does not run tavrinth"
  grep -qx 'Icon=tavrinth' "$prefix/$entry" || fail "$entry has not the installed icon"
done
grep -Eq '^Categories=.*(Utility|System);' "$prefix/share/applications/tavrinth.desktop" ||
  fail "the desktop entry is in neither Utility nor System"

metainfo="$prefix/share/metainfo/org.tavrinth.Tavrinth.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

man="$prefix/share/man/man1/tavrinth.1"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >"$work/man.txt") ||
  fail "man could not render the page"
[ -z "$warnings" ] || fail "man page warnings: $warnings"
for section in NAME SYNOPSIS OPTIONS FILES "WINDOW MANAGERS" "LOST WINDOWS" "EXIT STATUS"; do
  grep -q "^$section" "$work/man.txt" || fail "the man page has no $section section"
done
for word in --display --gather --help --version progl1.dat scrsve.dat backdrop.dat; do
  grep -q -- "$word" "$work/man.txt" || fail "the man page does not mention $word"
done

# The command line, with no display at all and with an empty settings folder: --help and
# --version answer, a mistake exits 2 before anything happens (no settings files laid down).
bin="$prefix/bin/tavrinth"
run() { # run <expected code> <args...>: stdout to $work/out, stderr to $work/err
  local want=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    "$bin" "$@" >"$work/out" 2>"$work/err" </dev/null
  local code=$?
  [ "$code" -eq "$want" ] || fail "tavrinth $* exited $code, not $want ($(cat "$work/err"))"
}
mkdir -p "$work/home" "$work/config"

run 0 --version
[ "$(cat "$work/out")" = "tavrinth $version" ] || fail "--version printed '$(cat "$work/out")'"
run 0 --help
head -n1 "$work/out" | grep -q '^Usage: tavrinth' || fail "--help printed no usage line first"
grep -q -- '--gather' "$work/out" || fail "--help does not list --gather"
[ -s "$work/err" ] && fail "--help wrote to stderr"

for bad in --bogus stray "--display"; do
  run 2 $bad
  [ -s "$work/out" ] && fail "'$bad' wrote to stdout"
  [ "$(wc -l <"$work/err")" -eq 2 ] || fail "'$bad' gave not two stderr lines: $(cat "$work/err")"
  grep -q "'$bad'" "$work/err" || grep -q "needs a display name" "$work/err" ||
    fail "the error does not name '$bad': $(cat "$work/err")"
  tail -n1 "$work/err" | grep -q '^Usage: tavrinth' || fail "'$bad' ends without the usage line"
done
# A display that cannot be opened is named; a Wayland session gets the hint.
run 1 --display :65000
grep -q '":65000"' "$work/err" || fail "--display was not used: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "more than one line without a display"
WAYLAND_DISPLAY=wayland-0 "$bin" --display :65000 >/dev/null 2>"$work/err"
grep -q 'Wayland' "$work/err" || fail "no Wayland hint: $(cat "$work/err")"
[ -z "$(ls -A "$work/config")" ] || fail "a run without a display wrote settings: $(ls -R "$work/config")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "install: every check passed"
