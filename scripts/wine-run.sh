#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, without dialogs or debug noise.
#
#   wine-run.sh [--restart-unstarted] PROGRAM [ARGUMENTS...]
#
# --restart-unstarted is for programs that leave the file named in LORVANE_STARTED_MARKER as
# soon as their own code runs (the test program does). Now and then Wine ends a program with a
# failure status and no word before any of its code has run. Such a start is tried again, at
# most twice; each retry is said on standard error and added to "$WINEPREFIX.restarts" (or
# LORVANE_WINE_RESTARTS), so that the test run can report how often it happened.
set -euo pipefail
restart_unstarted=0
if [ "${1:-}" = --restart-unstarted ]; then
  restart_unstarted=1
  shift
fi
# Debian's wine64 keeps its loader in Wine's library folder rather than on PATH.
loader=""
for candidate in /usr/lib/wine/wine64 /usr/bin/wine64 /usr/bin/wine; do
  if [ -x "$candidate" ]; then loader=$candidate; break; fi
done
if [ -z "$loader" ]; then
  echo "wine-run: Wine is not installed (run scripts/setup-debian.sh)" >&2
  exit 127
fi
export WINEPREFIX="${LORVANE_WINEPREFIX:-${HOME:-/tmp}/.cache/lorvane-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$(dirname "$WINEPREFIX")"

# The Wine server and the services Wine starts with it (services.exe, winedevice.exe, ...)
# outlive the program. Started by the program they would inherit its output, and a caller
# that reads that output to its end (CTest) would wait until they quit. So they are started
# here, away from our output: the server kept for a minute of idleness, which the gaps of a
# test run never reach, and the services by a wineboot. The lock keeps a second caller from
# starting a program before the services are up.
start_wine_server() {
  local server="" candidate
  for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver /usr/bin/wineserver; do
    if [ -x "$candidate" ]; then server=$candidate; break; fi
  done
  [ -n "$server" ] || return 0
  exec 9>"$WINEPREFIX.lock"
  flock 9
  # 0 when this call started the server, 2 when one runs already.
  if "$server" -p60 </dev/null >/dev/null 2>&1; then
    "$loader" wineboot </dev/null >/dev/null 2>&1 || true
  fi
  flock -u 9
  exec 9>&-
}

start_wine_server
if [ "$restart_unstarted" = 0 ]; then
  exec "$loader" "$@"
fi

marker_dir=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-started.XXXXXX")
trap 'rm -rf "$marker_dir"' EXIT
# Wine's drive Z: is the Unix root.
export LORVANE_STARTED_MARKER="Z:$marker_dir/started"
for attempt in 1 2 3; do
  began=$(date +%s%N)
  status=0
  "$loader" "$@" || status=$?
  if [ "$status" = 0 ] || [ -e "$marker_dir/started" ] || [ "$attempt" = 3 ]; then
    exit "$status"
  fi
  took_ms=$(( ($(date +%s%N) - began) / 1000000 ))
  what="status $status after $took_ms ms, before the program's own code ran"
  echo "wine-run: Wine ended the program with $what; starting it again" >&2
  echo "$(date -u +%FT%TZ) $what: $*" >>"${LORVANE_WINE_RESTARTS:-$WINEPREFIX.restarts}"
  start_wine_server
done
