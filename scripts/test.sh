#!/usr/bin/env bash
# Installs what is missing, builds, starts the helper services the tests need,
# runs every test through ctest and stops the services again. Arguments go to
# ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
# The test peers (tests/package.json): installed once, and again only when the
# lock file changes, so a run on an installed machine needs no network. npm
# keeps its own copy of the lock file in node_modules after an install.
peers="$root/tests"
if [ -f "$peers/package.json" ] && { [ ! -f "$peers/node_modules/.package-lock.json" ] \
     || [ "$peers/package-lock.json" -nt "$peers/node_modules/.package-lock.json" ] \
     || [ "$peers/package.json" -nt "$peers/node_modules/.package-lock.json" ]; }; then
  (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Tests need no debug information; a plain optimised build is faster to make.
# A compiler warning in the project's own code fails the run (BOOTH_WERROR=OFF
# in the environment builds anyway). The build includes the header check
# (target header_check): each library header compiled on its own, so a missing
# include fails here.
BUILD_TYPE="${BUILD_TYPE:-Release}" BOOTH_WERROR="${BOOTH_WERROR:-ON}" bash "$root/scripts/build.sh"

# Formatting: a C or C++ file that .clang-format would change fails the run
# (scripts/check-format.sh prints the diff). The tests run either way.
format_status=0
bash "$root/scripts/check-format.sh" || format_status=$?

# qmllint over every QML document: a warning that qml/qmllint-allow.txt does
# not explain fails the run. The tests run either way, so one run shows both.
lint_status=0
BUILD_DIR="$build" python3 "$root/scripts/qmllint.py" || lint_status=$?

# Helper services: each scripts/services/NAME.sh takes "start" or "stop".
started=()
stop_services() {
  for svc in "${started[@]+"${started[@]}"}"; do bash "$svc" stop || true; done
}
trap stop_services EXIT
for svc in "$root"/scripts/services/*.sh; do
  [ -f "$svc" ] || continue
  BOOTH_BUILD_DIR="$build" bash "$svc" start
  started+=("$svc")
done

# Most tests spend their time waiting for events, so a machine with few cores
# still runs eight at once (with four on two cores, the short tests left the
# cores two-thirds idle once the long page tests were done); with more cores,
# one per core.
jobs="$(nproc)"
[ "$jobs" -ge 8 ] || jobs=8
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@"
[ "$lint_status" -eq 0 ] || exit "$lint_status"
exit "$format_status"
