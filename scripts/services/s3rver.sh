#!/usr/bin/env bash
# S3 protocol peer for the cloud tests, on loopback only: s3rver with a fresh
# temporary data folder and the bucket "booth-test" on an inner port, behind
# tests/sigv4gate.mjs on the public port, which checks every signature
# (key pair S3RVER/S3RVER). Usage: s3rver.sh start|stop
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
port="${BOOTH_S3RVER_PORT:-45681}"
inner=$((port + 10))
state="${TMPDIR:-/tmp}/quorlenta-s3rver-$port"
bin="$root/tests/node_modules/.bin/s3rver"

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
      echo "s3rver: not installed (run npm ci in tests/); cloud tests will skip"; exit 0
    fi
    if [ -f "$state/gate.pid" ] && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
      echo "s3rver: already running on 127.0.0.1:$port"; exit 0
    fi
    stop
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "s3rver: port $port is taken by another program"; exit 1
    fi
    mkdir -p "$state/data"
    nohup "$bin" --address 127.0.0.1 --port "$inner" --directory "$state/data" \
      --configure-bucket booth-test --silent >"$state/peer.log" 2>&1 &
    echo $! >"$state/peer.pid"
    # exec: the recorded pid is node's own, so "stop" ends it.
    (cd "$root/tests" && exec nohup node sigv4gate.mjs "$port" "$inner" s3 S3RVER:S3RVER \
      >"$state/gate.log" 2>&1) &
    echo $! >"$state/gate.pid"
    if wait_listening "$inner" && wait_listening "$port" \
      && kill -0 "$(cat "$state/peer.pid")" 2>/dev/null \
      && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
      echo "s3rver: listening on 127.0.0.1:$port"
    else
      echo "s3rver: did not start; see $state"; cat "$state"/*.log; stop; exit 1
    fi
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop"; exit 2 ;;
esac
