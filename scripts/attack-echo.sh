#!/usr/bin/env bash
# Attacks lorvane-echo (default limits) over loopback with lorvane-loadgen while a full
# lorvane-diag run (100 TCP and 100 UDP packets at 10 per second, from 127.0.0.1) or a
# well-behaved UDP client measures what is left for users. Prints the figures as a Markdown
# table for docs/robustness.md. Linux only (ss, /proc); every 127.x.y.z is local there, so
# the attackers use their own /24 networks (127.1.0.0/24, 127.2.0.0/24, ...).
#
# Usage: scripts/attack-echo.sh [preset, default release] [seconds per UDP attack, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-release}
seconds=${2:-10}
tcp_port=29180
udp_port=29181

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
bin=build/$preset/src
log=$(mktemp)
out=$(mktemp -d)
pid=""
attack_pid=""

stop_all() {
  for p in $attack_pid $pid; do
    kill -TERM "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  attack_pid=""
  pid=""
}
trap 'stop_all; rm -rf "$log" "$out"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_server() {
  "$bin/echo/lorvane-echo" --listen=127.0.0.1 --tcp-port="$tcp_port" --udp-port="$udp_port" \
    "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    grep -q "listening on" "$log" && return 0
    sleep 0.05
  done
  cat "$log" >&2
  exit 1
}

stop_server() {
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

# The server's resident memory, in KiB.
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }

# Bytes the kernel holds for the server's side of its connections (receive and send queues
# as ss reports them: skmem r and w).
kernel_bytes() {
  ss -tmnH state established "( sport = :$tcp_port )" |
    awk '{ if (match($0, /skmem:\(r[0-9]+/)) r += substr($0, RSTART + 8, RLENGTH - 8);
           if (match($0, /,w[0-9]+/)) w += substr($0, RSTART + 2, RLENGTH - 2) }
         END { print r + w + 0 }'
}

open_connections() { ss -tnH state established "( sport = :$tcp_port )" | wc -l; }

# A whole diagnostic from 127.0.0.1: TCP and UDP loss as "tcp_loss udp_loss tcp_received".
diagnose() {
  "$bin/client/lorvane-diag" -server 127.0.0.1 -tcp-port "$tcp_port" -udp-port "$udp_port" \
    -no-icmp -json 2>/dev/null |
    python3 -c 'import json, sys; d = json.load(sys.stdin); t, u = d["tcp"], d["udp"]
print(t["loss_percent"], u["loss_percent"], t["received"])'
}

counter_line() { grep -E "^(TCP|UDP):" "$log" | tr '\n' ' '; }

# One TCP attack: loadgen in the background, the diagnostic once the attack has settled.
tcp_attack() {
  local name=$1
  shift
  start_server
  "$bin/loadgen/lorvane-loadgen" --server=127.0.0.1 --tcp-port="$tcp_port" --seconds=600 "$@" \
    >"$out/attack" 2>&1 &
  attack_pid=$!
  sleep 8
  local open_before kernel rss_kib diag
  open_before=$(open_connections)
  kernel=$(kernel_bytes)
  rss_kib=$(rss)
  diag=$(diagnose)
  kill -TERM "$attack_pid" 2>/dev/null || true
  wait "$attack_pid" 2>/dev/null || true
  attack_pid=""
  stop_server
  read -r tcp_loss udp_loss tcp_received <<<"$diag"
  echo "| $name | $open_before | $((kernel / 1024)) KiB | $((rss_kib / 1024)) MiB | $tcp_received of 100 ($tcp_loss %) | $udp_loss % | $(counter_line | sed -E 's/.*refused ([0-9]+) over the per-address limit, ([0-9]+) over the per-network limit, ([0-9]+) over the total limit; ([0-9]+) closed to make room.*closed ([0-9]+) idle, ([0-9]+) not reading.*/address \1, network \2, total \3; evicted \4; idle \5, not reading \6/') |"
}

udp_attack() {
  local name=$1
  shift
  start_server
  local r
  r=$("$bin/loadgen/lorvane-loadgen" --server=127.0.0.1 --udp-port="$udp_port" --clients=1 --rate=10 \
        --seconds="$seconds" --first-source=127.0.0.2 "$@" | grep '^result ')
  local rss_kib
  rss_kib=$(rss)
  stop_server
  field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$r"; }
  echo "| $name | $(field flood_sent) sent in $(field sending_s) s | $(field flood_kbit) kbit/s | $(field loss_pct) % of $(field sent) | $((rss_kib / 1024)) MiB | $(counter_line | sed -E 's/.*UDP: ([0-9]+) probes echoed \(([0-9]+) bytes\).* ([0-9]+) over the per-address rate, ([0-9]+) over the global rate.*/\1 echoed (\2 bytes); \3 over the per-address rate, \4 over the global rate/') |"
}

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), preset $preset" >&2
echo
echo "### TCP"
echo
echo "| attack (from 127.1.0.0/24 up) | server-side connections | kernel queues, server side | server memory | lorvane-diag TCP | lorvane-diag UDP | what the server refused / closed |"
echo "|---|---|---|---|---|---|---|"
tcp_attack "16 addresses × 256 idle connections, one /24" --tcp-attack=hold --networks=1 --addresses=16 --connections=256
tcp_attack "64 /24s × 4 addresses × 64 idle connections (16,384)" --tcp-attack=hold --networks=64 --addresses=4 --connections=64
tcp_attack "64 /24s × 4 × 64, one byte per 5 s each" --tcp-attack=drip --drip=5 --networks=64 --addresses=4 --connections=64
tcp_attack "16 /24s × 4 × 16 never reading (1,024)" --tcp-attack=noread --networks=16 --addresses=4 --connections=16
echo
echo "### UDP (well-behaved client: 127.0.0.2, 10 probes per second for ${seconds} s)"
echo
echo "| attack | offered | answered to the attackers | client loss | server memory | server counters |"
echo "|---|---|---|---|---|---|"
udp_attack "12 sources (127.0.2.1–12) × 4,800 probes/s of 64 bytes" --flood-probes=57600 --flood-sources=12 --flood-source=127.0.2.1
udp_attack "one forged victim, 10,000 probes/s of 1,500 bytes" --flood-probes=10000 --flood-size=1500 --flood-source=127.0.2.1
udp_attack "40 sources × 500 probes/s of 1,500 bytes" --flood-probes=20000 --flood-size=1500 --flood-sources=40 --flood-source=127.0.2.1
