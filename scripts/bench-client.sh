#!/usr/bin/env bash
# The client benchmark: lorvane-diag (UDP and TCP) against lorvane-echo, beside the system
# ping, irtt (its own client and server) and a minimal blocking UDP ping-pong, all on
# loopback. Measures in alternating rounds: round trips on plain loopback; errors against the
# ground truth of an impairing relay (lorvane-relay); the sending schedule as the relay's
# kernel time stamps see it at 10, 50 and 100 packets per second; CPU time and peak memory of
# one complete run. Prints Markdown tables for docs/benchmarks.md. Linux only.
#
# Usage: scripts/bench-client.sh [--quick] [--rounds=N] [--count=N] [--raw=FILE]
#   --quick      one round (about 3 minutes) instead of three (about 8)
#   --rounds=N   rounds to run (1 to 10)
#   --count=N    packets per run (default 100)
#   --raw=FILE   also write every measurement as JSON
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v irtt >/dev/null; then
  echo "bench-client: installing irtt (Debian package)" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install \
    -y -qq --no-install-recommends irtt >/dev/null
  # The package enables a server on every address at boot; the benchmark starts its own.
  if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now irtt.service >/dev/null 2>&1 || true
  fi
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec python3 scripts/bench_client.py build/release "$@"
