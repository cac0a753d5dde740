#!/usr/bin/env bash
# Builds the booth and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ (or $SANITIZE_BUILD_DIR), then
# runs the test command there: helper services, every test through ctest.
# Any sanitizer report fails the test it comes from. Extra arguments go to
# ctest, e.g. `bash scripts/sanitize.sh -R tst_sessionmedia`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"

bash "$root/scripts/install-deps.sh"
# The sanitizer switch stays in the folder's cache, so the test command's own
# configure step keeps it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOOTH_SANITIZE=ON \
  -DBOOTH_BUILD_BENCHMARKS=OFF >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# Warnings are the plain build's business: instrumented code can draw
# different ones from the compiler, which should not stop the run here.
BUILD_DIR="$build" BUILD_TYPE=Release BOOTH_WERROR="${BOOTH_WERROR:-OFF}" \
  bash "$root/scripts/test.sh" "$@"

# Fuzzing: libFuzzer targets for the parsers of outside input (HTTP requests,
# ".cube" tables, layout side files, key.json), built by clang with the same
# sanitizers in a folder of their own and each run briefly from its seed corpus
# (tests/fuzz/corpus/<name>, copied so the run adds nothing to the tree).
fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOOTH_SANITIZE=ON \
  -DBOOTH_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz_build" -j"${FUZZ_JOBS:-3}" \
  --target fuzz_httprequest fuzz_cube fuzz_sidefile fuzz_keyjson
for target in httprequest cube sidefile keyjson; do
  corpus="$(mktemp -d)"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  echo "fuzz_$target: ${FUZZ_SECONDS:-30} s"
  "$fuzz_build/tests/fuzz/fuzz_$target" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
  rm -rf "$corpus"
done
