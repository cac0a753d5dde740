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

# Shows the diff clang-format would make to one file; fails when there is one.
show_diff() {
  "$tool" --style=file "$1" | diff -u --label "a/$1" --label "b/$1" "$1" -
}

# One clang-format process checks a batch of files (starting one per file took
# longer than the checking); only a batch it finds fault with is gone through
# file by file for the diffs.
status=0
bad=0
batch=()
check_batch() {
  [ ${#batch[@]} -gt 0 ] || return 0
  if ! "$tool" --style=file --dry-run --Werror "${batch[@]}" >/dev/null 2>&1; then
    for file in "${batch[@]}"; do
      if ! show_diff "$file"; then
        bad=$((bad + 1))
        status=1
      fi
    done
  fi
  batch=()
}
while IFS= read -r -d '' file; do
  batch+=("$file")
  [ ${#batch[@]} -lt 64 ] || check_batch
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
check_batch

if [ "$status" -ne 0 ]; then
  echo "check-format: $bad file(s) not formatted; run $tool -i on them" >&2
fi
exit "$status"
