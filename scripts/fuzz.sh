#!/usr/bin/env bash
# A short libFuzzer run of the settings-file reader against its whole-file reference.
# Builds with clang in its own folder (build-fuzz); does nothing where clang++ is missing.
# FUZZ_SECONDS sets the run's length (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found, skipping the fuzz run"
  exit 0
fi

out=build-fuzz
mkdir -p "$out/corpus"
# A few starting points at the window's edges; libFuzzer grows the corpus from them.
printf '\000one\rtwo\nthree\r\nfour' >"$out/corpus/seed-ends"
{ printf '\000x\n'; head -c 4093 /dev/zero | tr '\0' 'p'; printf '\r\nq'; } >"$out/corpus/seed-split"
{ printf '\000'; for _ in $(seq 1100); do printf 'abc\r'; done; } >"$out/corpus/seed-cr"

# A clang without the libFuzzer runtime cannot build the target: say so rather than fail.
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
  >"$out/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$out/probe.cpp" -o "$out/probe" 2>/dev/null; then
  echo "fuzz.sh: clang++ cannot link libFuzzer here, skipping the fuzz run"
  exit 0
fi

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. tests/fuzz/reader_fuzz.cpp tests/settings/referencereader.cpp settings/linereader.cpp \
  engine/lines.cpp -o "$out/reader_fuzz"

if ! "$out/reader_fuzz" -max_total_time="${FUZZ_SECONDS:-20}" -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" >"$out/fuzz.log" 2>&1; then
  tail -n 60 "$out/fuzz.log" >&2
  echo "fuzz.sh: the reader fuzz run failed; the input that failed is named above" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$out/fuzz.log" || true
