#!/usr/bin/env bash
# S3 protocol peer for the cloud tests: s3rver on loopback, fixed port, a
# fresh temporary data folder, the bucket "booth-test" and the key pair
# S3RVER/S3RVER. Usage: s3rver.sh start|stop
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
port="${BOOTH_S3RVER_PORT:-45681}"
state="${TMPDIR:-/tmp}/quorlenta-s3rver-$port"
bin="$root/tests/node_modules/.bin/s3rver"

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
      echo "s3rver: not installed (run npm ci in tests/); cloud tests will skip"; exit 0
    fi
    if [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
      echo "s3rver: already running on 127.0.0.1:$port"; exit 0
    fi
    rm -rf "$state"; mkdir -p "$state/data"
    nohup "$bin" --address 127.0.0.1 --port "$port" --directory "$state/data" \
      --configure-bucket booth-test --silent >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    if wait_listening; then
      echo "s3rver: listening on 127.0.0.1:$port"
    else
      echo "s3rver: did not start; see $state/log"; exit 1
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
