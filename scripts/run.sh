#!/usr/bin/env bash
# Installs what is missing, builds and starts the booth. Without a display the
# window runs under Xvfb (or offscreen when Xvfb is missing). The booth is built
# optimised and without its tests and benchmarks, in a folder of its own
# (build-booth/, or $BOOTH_RUN_BUILD_DIR), so it never rebuilds the test
# command's build/ with other settings.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BOOTH_RUN_BUILD_DIR:-$root/build-booth}"
bash "$root/scripts/install-deps.sh"
BUILD_DIR="$build" BUILD_TYPE=Release BOOTH_BUILD_TESTS=OFF bash "$root/scripts/build.sh"
program="$build/app/quorlenta"
# A demo booth prints to the simulated spooler unless told otherwise.
export BOOTH_PRINT_BACKEND="${BOOTH_PRINT_BACKEND:-simulated}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
  fi
  export QT_QPA_PLATFORM=offscreen
fi
exec "$program" "$@"
