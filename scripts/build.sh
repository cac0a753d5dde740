#!/usr/bin/env bash
# Configures and builds the booth into build/ (or $BUILD_DIR). BOOTH_WERROR=ON
# makes a warning in the project's own code fail the build. BOOTH_BUILD_TESTS=OFF
# builds only what the booth runs: the program and the libraries it loads, no
# tests, benchmarks or header check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# Unset, a folder keeps what it was configured with (scripts/sanitize.sh
# configures its folder without benchmarks).
options=()
if [ -n "${BOOTH_BUILD_TESTS:-}" ]; then
  options+=(-DBUILD_TESTING="$BOOTH_BUILD_TESTS" -DBOOTH_BUILD_BENCHMARKS="$BOOTH_BUILD_TESTS")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" "${options[@]+"${options[@]}"}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
