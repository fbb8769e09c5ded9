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
exec "$loader" "$@"
