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
# The Wine server, and the Wine services it starts, outlive the program. Started here by the
# program they would inherit its output, and a caller that reads it to the end (CTest) would
# wait until they quit. So the server is started first, away from our output, and kept for a
# minute of idleness, which a test run's gaps never reach. Does nothing when it runs already.
for server in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver /usr/bin/wineserver; do
  if [ -x "$server" ]; then
    "$server" -p60 </dev/null >/dev/null 2>&1 || true
    break
  fi
done
exec "$loader" "$@"
