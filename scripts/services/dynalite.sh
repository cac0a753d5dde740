#!/usr/bin/env bash
# DynamoDB protocol peer for the cloud tests, on loopback only: dynalite with a
# fresh temporary data folder, behind the signature gate (key pair
# AKIAEXAMPLEDYNAMO001/dynamo-test-secret). Usage: dynalite.sh start|stop
set -euo pipefail
name=dynalite
port="${BOOTH_DYNALITE_PORT:-45682}"
bin="$(cd "$(dirname "$0")/../.." && pwd)/tests/node_modules/.bin/dynalite"
service=dynamodb
keypair=AKIAEXAMPLEDYNAMO001:dynamo-test-secret
peer_args=(--host 127.0.0.1 --port INNER --path DATA)
source "$(dirname "$0")/lib/gated-peer.sh"
gated_peer_main "$@"
