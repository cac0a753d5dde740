# Shared by the loopback protocol peers of the cloud tests: the peer on an
# inner port behind tests/sigv4gate.mjs on the public port, which checks every
# signature. The caller sets: name, port, bin (the peer's executable), service
# (s3 or dynamodb), keypair (id:secret) and peer_args (an array, with INNER and
# DATA standing for the inner port and the data folder), then calls
# gated_peer_main "$@".
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
inner=$((port + 10))
state="${TMPDIR:-/tmp}/quorlenta-$name-$port"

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

start() {
  if [ ! -x "$bin" ]; then
    echo "$name: not installed (run npm ci in tests/); cloud tests will skip"; exit 0
  fi
  if [ -f "$state/gate.pid" ] && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
    echo "$name: already running on 127.0.0.1:$port"; exit 0
  fi
  stop
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "$name: port $port is taken by another program"; exit 1
  fi
  mkdir -p "$state/data"
  local args=()
  for a in "${peer_args[@]}"; do
    a="${a//INNER/$inner}"
    args+=("${a//DATA/$state/data}")
  done
  nohup "$bin" "${args[@]}" >"$state/peer.log" 2>&1 &
  echo $! >"$state/peer.pid"
  # exec: the recorded pid is node's own, so "stop" ends it.
  (cd "$root/tests" && exec nohup node sigv4gate.mjs "$port" "$inner" "$service" "$keypair" \
    >"$state/gate.log" 2>&1) &
  echo $! >"$state/gate.pid"
  if wait_listening "$inner" && wait_listening "$port" \
    && kill -0 "$(cat "$state/peer.pid")" 2>/dev/null \
    && kill -0 "$(cat "$state/gate.pid")" 2>/dev/null; then
    echo "$name: listening on 127.0.0.1:$port"
  else
    echo "$name: did not start; see $state"; cat "$state"/*.log; stop; exit 1
  fi
}

gated_peer_main() {
  case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop"; exit 2 ;;
  esac
}
