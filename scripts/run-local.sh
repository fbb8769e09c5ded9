#!/usr/bin/env bash
# The main job on one machine: installs what is missing, builds the release programs (only
# what changed), starts lorvane-echo on loopback, runs a diagnostic against it with the full
# console report, and stops the server however the script ends. Extra arguments go to
# lorvane-diag.
#
# The server listens on 127.0.0.1 only, on ports 28080/TCP and 28081/UDP: below Linux's
# ephemeral range (32768-60999), so no outgoing connection can be holding them, and apart
# from a production lorvane-echo on this machine (38080/38081).
set -euo pipefail
cd "$(dirname "$0")/.."

tcp_port=28080
udp_port=28081

./scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

bin=build/release/src
log=$(mktemp)
echo_pid=""
stop_server() {
  if [ -n "$echo_pid" ]; then
    kill -TERM "$echo_pid" 2>/dev/null || true
    wait "$echo_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$bin/echo/lorvane-echo" --listen=127.0.0.1 --tcp-port="$tcp_port" --udp-port="$udp_port" \
  >"$log" 2>&1 &
echo_pid=$!

# Wait for its start line; if it exits instead (a port in use), show why.
for _ in $(seq 100); do
  grep -q "listening on" "$log" && break
  if ! kill -0 "$echo_pid" 2>/dev/null; then
    cat "$log" >&2
    echo_pid=""
    exit 1
  fi
  sleep 0.05
done
if ! grep -q "listening on" "$log"; then
  echo "run-local: lorvane-echo did not start" >&2
  cat "$log" >&2
  exit 1
fi

"$bin/client/lorvane-diag" -server 127.0.0.1 -tcp-port "$tcp_port" -udp-port "$udp_port" "$@"
