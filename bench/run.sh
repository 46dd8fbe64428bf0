#!/usr/bin/env bash
# Builds the program and the benchmark, then runs the benchmark on private Xvfb servers; its
# arguments go to tavrinth_bench (docs/performance.md lists them). Never uses $DISPLAY.
#     bench/run.sh                                   # everything, about ten minutes
#     bench/run.sh --counts 100 --managers fvwm      # one part
#     bench/run.sh --counts 1000 --managers fvwm --switches 2 --idle-counts 0 \
#         --wrap "valgrind --tool=callgrind --callgrind-out-file=/tmp/tavrinth.%p.cg" \
#         --settle-ms 20000 --gap-ms 5000            # a profile of the program's switch
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build --target tavrinth_bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec build/tavrinth_bench "$@"
