#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Tavrinth and runs every test.
# With CI set, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
if [ -n "${CI:-}" ]; then
  werror=ON
fi

# The tests that drive real X servers, managers and clients (and Wine) can lose a race to a
# loaded machine; a case that fails is run once more, and the log keeps both runs, so a flaky
# case stays visible while a fault that holds still fails.
again=(--repeat until-pass:2)

# The full build: engine, settings, forms, xcb backend, tray; unit, ui and x11 tests.
cmake -S . -B build -DTAVRINTH_WERROR="$werror"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE wm "${again[@]}"
# The window-manager matrix: each case an X server, a manager, six clients and the program, most
# of the time waiting for them; half as many at once as there are cores, two at least.
wm_jobs=$((jobs / 2))
if [ "$wm_jobs" -lt 2 ]; then
  wm_jobs=2
fi
ctest --test-dir build --output-on-failure -j "$wm_jobs" -L wm "${again[@]}"

# clang-tidy's chosen checks (.clang-tidy) over the program's sources; only findings that
# scripts/tidy-baseline.txt does not list fail. (clang-format's check is the ctest test format.)
scripts/check-tidy.sh build

# The display-free core once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DTAVRINTH_WERROR="$werror" -DTAVRINTH_SANITIZE=ON \
  -DTAVRINTH_WITH_QT=OFF -DTAVRINTH_WITH_X11=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -L unit -j "$jobs"

# The Windows build: engine, settings core and Win32 backend cross-built with mingw-w64, their
# tests run under wine64 (label win32; the backend's on Xvfb in Wine's virtual desktop).
cmake -S . -B build-win32 --toolchain cmake/mingw-w64.cmake -DTAVRINTH_WERROR="$werror"
cmake --build build-win32 -j "$jobs"
ctest --test-dir build-win32 --output-on-failure -L win32 -j "$jobs" "${again[@]}"
# The same clang-tidy checks over the Windows sources, read for the cross compiler's target.
scripts/check-tidy.sh build-win32

# A short libFuzzer run of the settings reader, when clang can build one.
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
