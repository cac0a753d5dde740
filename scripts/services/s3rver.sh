#!/usr/bin/env bash
# S3 protocol peer for the cloud tests, on loopback only: s3rver with a fresh
# temporary data folder and the bucket "booth-test", behind the signature gate
# (key pair S3RVER/S3RVER). Usage: s3rver.sh start|stop
set -euo pipefail
name=s3rver
port="${BOOTH_S3RVER_PORT:-45681}"
bin="$(cd "$(dirname "$0")/../.." && pwd)/tests/node_modules/.bin/s3rver"
service=s3
keypair=S3RVER:S3RVER
peer_args=(--address 127.0.0.1 --port INNER --directory DATA --configure-bucket booth-test
           --silent)
source "$(dirname "$0")/lib/gated-peer.sh"
gated_peer_main "$@"
