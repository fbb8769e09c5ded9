#!/usr/bin/env bash
# Benchmarks lorvane-echo (release build) with lorvane-loadgen over loopback and prints the
# figures as Markdown tables for docs/benchmarks.md. The server is pinned to CPU 0 and the
# load generator to CPU 1, so "one core" means the server's own. Linux only (taskset, /proc).
#
#   1. 1,000 clients at 10 probes per second each, spread over 10 source addresses (100
#      clients behind each NAT address), with the server's default limits.
#   2. The ceiling: the offered rate climbs step by step with the rate limits lifted; each
#      step reports echoes per second, loss, round trips and the server's CPU time. Echoes
#      per CPU-second (answers the server counted / CPU time it used) is its ceiling on one
#      core, whether or not the one-threaded load generator kept up with the step's rate.
#   3. A well-behaved client (127.0.0.2, 10 per second, as lorvane-diag sends) while one
#      source (127.0.0.9) floods the server with junk and with probes far above its limit.
#   4. The server against its floor: lorvane-floor-echo, a minimal batched echo server
#      (recvmmsg/sendmmsg, 64 datagrams a call, no limits), and lorvane-echo with its limits
#      lifted, in alternating rounds under the same saturating load (120,000 probes per
#      second offered); echoes per CPU-second, loss and round trips of each.
#
# Usage: scripts/bench-echo.sh [seconds per step, default 10] [floor: only section 4]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
only_floor=${2:-}
tcp_port=29080
udp_port=29081

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release/src
ticks=$(getconf CLK_TCK)
log=$(mktemp)
pid=""

stop_server() {
  if [ -n "$pid" ]; then
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
trap 'stop_server; rm -f "$log"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_server() {
  start_program "$bin/echo/lorvane-echo" --listen=127.0.0.1 --tcp-port="$tcp_port" \
    --udp-port="$udp_port" "$@"
}

start_program() {
  taskset -c 0 "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$log" && return 0
    sleep 0.05
  done
  cat "$log" >&2
  exit 1
}

# The server's user + system CPU time so far, in seconds.
cpu_seconds() {
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); print ($12 + $13) / t }' "/proc/$pid/stat"
}

loadgen() {
  taskset -c 1 "$bin/loadgen/lorvane-loadgen" --udp-port="$udp_port" "$@" | tee /dev/stderr |
    grep '^result '
}

# Probes the server says it answered, from the counters it prints when it stops.
server_echoed() { sed -n 's/^UDP: \([0-9]*\) probes echoed.*/\1/p' "$log"; }

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
echo

lifted=(--udp-kbit=1000000000 --udp-burst=100000000 --udp-kbit-per-address=1000000000
        --udp-burst-per-address=100000000)

# Section 4: one saturating step against one server. Sets $row (a table row without its
# last cell) and $per_cpu (the server's echoes per CPU-second).
floor_step() {
  local name=$1
  shift
  start_program "$@"
  local before after r
  before=$(cpu_seconds)
  r=$(loadgen --clients=1000 --rate=120 --seconds="$seconds")
  after=$(cpu_seconds)
  stop_server
  local answered
  answered=$(server_echoed)
  per_cpu=$(awk -v n="$answered" -v a="$after" -v b="$before" \
    'BEGIN { c = a - b; printf "%.0f", (c > 0 ? n / c : 0) }')
  row=$(awk -v name="$name" -v n="$answered" -v sent="$(field sent "$r")" \
      -v loss="$(field loss_pct "$r")" -v p50="$(field p50_ms "$r")" -v p99="$(field p99_ms "$r")" \
      -v a="$after" -v b="$before" -v e="$per_cpu" 'BEGIN {
    printf "| %s | %d | %.2f %% | %s %% | %s ms | %s ms | %.1f s | %d |", name, sent, 100 * n / sent, loss, p50, p99, a - b, e
  }')
}

floor_section() {
  echo "### Against its own floor (120,000 probes per second offered, limits lifted)"
  echo
  echo "| round: server | sent | answered by the server | loss | p50 | p99 | server CPU time | echoes per CPU-second | ÷ floor's |"
  echo "|---|---|---|---|---|---|---|---|---|"
  local round server order floor_row floor_rate echo_row echo_rate
  for round in 1 2; do
    order="floor echo"
    [ "$round" = 2 ] && order="echo floor"  # alternate which server goes first
    for server in $order; do
      if [ "$server" = floor ]; then
        floor_step "$round: lorvane-floor-echo (batch 64)" "$bin/bench/lorvane-floor-echo" \
          --port="$udp_port" --batch=64 --max-seconds=600
        floor_row=$row
        floor_rate=$per_cpu
      else
        floor_step "$round: lorvane-echo" "$bin/echo/lorvane-echo" --listen=127.0.0.1 \
          --tcp-port="$tcp_port" --udp-port="$udp_port" "${lifted[@]}"
        echo_row=$row
        echo_rate=$per_cpu
      fi
    done
    echo "$floor_row 1.00 |"
    echo "$echo_row $(awk -v e="$echo_rate" -v f="$floor_rate" 'BEGIN { printf "%.2f", (f > 0 ? e / f : 0) }') |"
  done
  echo
}

if [ "$only_floor" = floor ]; then
  floor_section
  exit 0
fi

echo "### 1,000 clients at 10 per second, default limits"
echo
echo "| offered | echoes/s | loss | p50 | p99 | max | server CPU (of one core) |"
echo "|---|---|---|---|---|---|---|"
start_server
before=$(cpu_seconds)
r=$(loadgen --clients=1000 --rate=10 --seconds="$seconds" --sources=10 --first-source=127.0.1.1)
after=$(cpu_seconds)
stop_server
cpu=$(awk -v a="$after" -v b="$before" -v s="$seconds" 'BEGIN { printf "%.1f %%", 100 * (a - b) / s }')
echo "| 10,000/s | $(field eps "$r") | $(field loss_pct "$r") % | $(field p50_ms "$r") ms | $(field p99_ms "$r") ms | $(field max_ms "$r") ms | $cpu |"
echo

echo "### Ceiling on one core (rate limits lifted)"
echo
echo "| offered | sending took | echoes/s | loss | answered by the server | p50 | p99 | server CPU time | echoes per CPU-second |"
echo "|---|---|---|---|---|---|---|---|---|"
for total in 20000 40000 60000 80000 100000 130000 160000 200000 250000; do
  start_server "${lifted[@]}"
  before=$(cpu_seconds)
  r=$(loadgen --clients=1000 --rate=$((total / 1000)) --seconds="$seconds")
  after=$(cpu_seconds)
  stop_server
  answered=$(server_echoed)
  eps=$(field eps "$r")
  loss=$(field loss_pct "$r")
  awk -v t="$total" -v e="$eps" -v l="$loss" -v p50="$(field p50_ms "$r")" \
      -v p99="$(field p99_ms "$r")" -v a="$after" -v b="$before" -v s="$seconds" \
      -v n="$answered" -v sent="$(field sent "$r")" -v took="$(field sending_s "$r")" 'BEGIN {
    cpu = a - b
    printf "| %d/s | %s s | %d | %s %% | %.2f %% | %s ms | %s ms | %.1f s | %.0f |\n", t, took, e, l, 100 * n / sent, p50, p99, cpu, (cpu > 0 ? n / cpu : 0)
  }'
  if awk -v l="$loss" 'BEGIN { exit !(l > 5) }'; then break; fi
done
echo

echo "### A well-behaved client beside a flooding source, default limits"
echo
echo "| flood from 127.0.0.9 | client from 127.0.0.2 | client loss | client p99 | flood probes answered |"
echo "|---|---|---|---|---|"
for flood in 10000 50000 100000; do
  start_server
  r=$(loadgen --clients=1 --rate=10 --seconds="$seconds" --first-source=127.0.0.2 \
        --flood-junk="$flood" --flood-probes="$flood" --flood-source=127.0.0.9)
  stop_server
  echo "| ${flood}/s junk + ${flood}/s probes | $(field sent "$r") probes at 10/s | $(field loss_pct "$r") % | $(field p99_ms "$r") ms | $(field flood_answered "$r") of $((flood * seconds)) |"
done
echo

floor_section
