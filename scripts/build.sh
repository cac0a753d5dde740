#!/usr/bin/env bash
# Configures and builds the booth into build/ (or $BUILD_DIR). BOOTH_WERROR=ON
# makes a warning in the project's own code fail the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
