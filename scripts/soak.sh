#!/usr/bin/env bash
# The server's soak: scripts/soak.sh [SECONDS] (default 120). Version checks under wrk with
# concurrent sign-ups and registrations against the velmora-server program, killed and restarted
# on the same store; memory and open files sampled. Exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
./scripts/install-deps.sh
./scripts/build.sh default
build/bin/velmora-soak --seconds "$seconds" --server build/bin/velmora-server
