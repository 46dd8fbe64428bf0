#!/usr/bin/env bash
# The Debian package: built with cpack from the build tree, then read back with dpkg-deb.
# Usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrinth-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1); then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/tavrinth_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; made: $(ls "$work")" >&2
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrinth ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
field Maintainer | grep -Eq '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer '$(field Maintainer)'"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description has no long text"
depends=$(field Depends)
# Found by the library scan, and the platform plugin it cannot find.
for package in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libc6 qt6-qpa-plugins; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I"

dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | LC_ALL=C sort >"$work/files"
for path in ./usr/bin/tavrinth ./usr/share/applications/tavrinth.desktop \
  ./usr/share/doc/tavrinth/copyright ./usr/share/doc/tavrinth/tavrinth-autostart.desktop \
  ./usr/share/icons/hicolor/scalable/apps/tavrinth.svg \
  ./usr/share/icons/hicolor/48x48/apps/tavrinth.png ./usr/share/man/man1/tavrinth.1 \
  ./usr/share/metainfo/org.tavrinth.Tavrinth.metainfo.xml; do
  grep -qx -- "$path" "$work/files" || fail "the package lacks $path"
done
[ "$(wc -l <"$work/files")" -eq 15 ] || fail "the package holds $(wc -l <"$work/files") files, not 15"
dpkg-deb -x "$deb" "$work/root"
grep -q 'MIT License' "$work/root/usr/share/doc/tavrinth/copyright" || fail "copyright is no MIT licence"
grep -q 'The Tavrinth developers' "$work/root/usr/share/doc/tavrinth/copyright" || fail "no copyright holder"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "package: every check passed"
