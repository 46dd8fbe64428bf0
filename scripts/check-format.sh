#!/usr/bin/env bash
# Fails when a C++ source or header of the project (tests included) differs from what
# clang-format makes of it with .clang-format; run `clang-format -i FILE` on the files it names.
set -uo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format not found (scripts/setup.sh installs it)" >&2
  exit 1
fi
# Tracked files and new ones not yet added (ignored ones, such as build trees, left out).
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
  while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-format: the files above differ from .clang-format" >&2
  exit 1
fi
echo "format ok (${#sources[@]} files)"
