#!/usr/bin/env bash
# DynamoDB protocol peer for the cloud tests: dynalite on loopback, fixed
# port and a fresh temporary data folder. Usage: dynalite.sh start|stop
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
port="${BOOTH_DYNALITE_PORT:-45682}"
state="${TMPDIR:-/tmp}/quorlenta-dynalite-$port"
bin="$root/tests/node_modules/.bin/dynalite"

wait_listening() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

case "${1:-}" in
  start)
    if [ ! -x "$bin" ]; then
      echo "dynalite: not installed (run npm ci in tests/); cloud tests will skip"; exit 0
    fi
    if [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
      echo "dynalite: already running on 127.0.0.1:$port"; exit 0
    fi
    rm -rf "$state"; mkdir -p "$state/data"
    nohup "$bin" --host 127.0.0.1 --port "$port" --path "$state/data" \
      >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    if wait_listening; then
      echo "dynalite: listening on 127.0.0.1:$port"
    else
      echo "dynalite: did not start; see $state/log"; exit 1
    fi
    ;;
  stop)
    if [ -f "$state/pid" ]; then
      kill "$(cat "$state/pid")" 2>/dev/null || true
    fi
    rm -rf "$state"
    ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
