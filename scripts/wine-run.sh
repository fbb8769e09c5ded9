#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, without dialogs or debug noise.
# Debian's wine64 keeps its loader in Wine's library folder rather than on PATH.
set -euo pipefail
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
server=""
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver /usr/bin/wineserver; do
  if [ -x "$candidate" ]; then server=$candidate; break; fi
done
if [ -n "$server" ]; then
  exec 9>"$WINEPREFIX.lock"
  flock 9
  # 0 when this call started the server, 2 when one runs already.
  if "$server" -p60 </dev/null >/dev/null 2>&1; then
    "$loader" wineboot </dev/null >/dev/null 2>&1 || true
  fi
  flock -u 9
  exec 9>&-
fi
exec "$loader" "$@"
