#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source file of the program that the build
# compiles, tests excluded, and fails on a finding that scripts/tidy-baseline.txt does not list.
# The baseline holds the findings that are known and not fixed yet, one "file: message" a line
# (no line numbers, so an edit elsewhere in the file does not move them); it should only shrink.
#
#     scripts/check-tidy.sh [BUILD_DIR]     (default build; needs its compile_commands.json)
#
# A build tree of the mingw-w64 cross compiler (build-win32) is read as Windows code: clang is
# told the target and the cross compiler's own C++ and Windows headers.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
baseline=scripts/tidy-baseline.txt

tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "check-tidy: run-clang-tidy not found (scripts/setup.sh installs clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no $build/compile_commands.json; configure the build first" >&2
  exit 1
fi

# The project's own translation units: not the tests, not what the build generates.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, sys
entries, root = json.load(open(sys.argv[1])), sys.argv[2] + "/"
for f in sorted({e["file"] for e in entries}):
    rel = f[len(root):] if f.startswith(root) else None
    if rel and not rel.startswith("tests/") and rel.split("/")[0] in (
            "engine", "settings", "pager", "qtboxes", "scaling", "trayicon", "bench"):
        print(f)
PY
)

cross=()
if grep -q -m1 'w64-mingw32' "$build/compile_commands.json"; then
  gcc_include=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ 2>/dev/null | head -n1)
  if [ -z "$gcc_include" ]; then
    echo "check-tidy: the mingw-w64 C++ headers are missing (scripts/setup.sh installs them)" >&2
    exit 1
  fi
  cross=(-extra-arg=--target=x86_64-w64-mingw32 "-extra-arg=-isystem$gcc_include"
    "-extra-arg=-isystem$gcc_include/x86_64-w64-mingw32"
    -extra-arg=-isystem/usr/x86_64-w64-mingw32/include)
fi

jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$tidy" -p "$build" -j "$jobs" -quiet "${cross[@]}" \
  -header-filter="^$root/(engine|settings|pager|qtboxes|scaling|trayicon|bench)/" \
  "${sources[@]}" >"$log" 2>&1

# Each finding once (a header's is reported by every file that includes it), as "file: message".
findings=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' |
  sed -E "s|^$root/||; s|^([^:]+):[0-9]+:[0-9]+: (warning\|error): |\1: |" | sort -u)
known=$(grep -v -E '^(#|$)' "$baseline" 2>/dev/null | sort -u)

new=$(comm -23 <(printf '%s\n' "$findings" | sed '/^$/d') <(printf '%s\n' "$known" | sed '/^$/d'))
gone=$(comm -13 <(printf '%s\n' "$findings" | sed '/^$/d') <(printf '%s\n' "$known" | sed '/^$/d'))
count=$(printf '%s\n' "$findings" | sed '/^$/d' | wc -l)

if [ -n "$gone" ]; then
  echo "check-tidy: fixed, remove from $baseline:"; echo "$gone"
fi
if [ -n "$new" ]; then
  echo "check-tidy: new findings (fix them; the full report follows):"; echo "$new"
  sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -E '^(clang-tidy|[0-9]+ warnings? generated|Suppressed|Use -header-filter)' 
  exit 1
fi
echo "check-tidy: ${#sources[@]} files, $count findings, all in the baseline"
