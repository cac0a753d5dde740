#!/usr/bin/env bash
# DynamoDB protocol peer for the cloud tests, on loopback only: dynalite with a
# fresh temporary data folder on an inner port, behind tests/sigv4gate.mjs on
# the public port, which checks every signature (key pair
# AKIAEXAMPLEDYNAMO001/dynamo-test-secret). Usage: dynalite.sh start|stop
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
port="${BOOTH_DYNALITE_PORT:-45682}"
inner=$((port + 10))
state="${TMPDIR:-/tmp}/quorlenta-dynalite-$port"
bin="$root/tests/node_modules/.bin/dynalite"

wait_listening() {
  for _ in $(seq 1 150); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

stop() {
  for f in "$state"/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  rm -rf "$state"
}

case "${1:-}" in
  start)
    if [ ! -x "$bin" ]; then
      echo "dynalite: not installed (run npm ci in tests/); cloud tests will skip"; exit 0
    fi
    if [ -f "$state/gate.pid" ] && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
      echo "dynalite: already running on 127.0.0.1:$port"; exit 0
    fi
    stop
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "dynalite: port $port is taken by another program"; exit 1
    fi
    mkdir -p "$state/data"
    nohup "$bin" --host 127.0.0.1 --port "$inner" --path "$state/data" \
      >"$state/peer.log" 2>&1 &
    echo $! >"$state/peer.pid"
    # exec: the recorded pid is node's own, so "stop" ends it.
    (cd "$root/tests" && exec nohup node sigv4gate.mjs "$port" "$inner" dynamodb \
        AKIAEXAMPLEDYNAMO001:dynamo-test-secret \
      >"$state/gate.log" 2>&1) &
    echo $! >"$state/gate.pid"
    if wait_listening "$inner" && wait_listening "$port" \
      && kill -0 "$(cat "$state/peer.pid")" 2>/dev/null \
      && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
      echo "dynalite: listening on 127.0.0.1:$port"
    else
      echo "dynalite: did not start; see $state"; cat "$state"/*.log; stop; exit 1
    fi
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
