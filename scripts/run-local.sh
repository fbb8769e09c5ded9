#!/usr/bin/env bash
# The main job on one machine: installs what is missing, builds the release programs,
# and runs a diagnostic against this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

./build/release/src/client/lorvane-diag -server 127.0.0.1 "$@"
