#!/usr/bin/env bash
# Checks that every tracked C/C++ file is formatted as .clang-format says.
# Prints the diff clang-format would make and exits 1 when a file differs.
# CLANG_FORMAT names another clang-format binary (default: clang-format-14,
# the version the style is written for, else clang-format).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tool="${CLANG_FORMAT:-}"
if [ -z "$tool" ]; then
  if command -v clang-format-14 >/dev/null 2>&1; then tool=clang-format-14; else tool=clang-format; fi
fi
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "check-format: $tool not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

status=0
bad=0
while IFS= read -r -d '' file; do
  if ! "$tool" --style=file "$file" | diff -u --label "a/$file" --label "b/$file" "$file" -; then
    bad=$((bad + 1))
    status=1
  fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')

if [ "$status" -ne 0 ]; then
  echo "check-format: $bad file(s) not formatted; run $tool -i on them" >&2
fi
exit "$status"
