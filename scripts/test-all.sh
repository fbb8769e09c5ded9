#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, the Windows x86-64
# build with its tests under Wine, the fuzz targets (their committed corpora, then 20 seconds
# of fuzzing each), and end-to-end runs of both clients against the real echo server on
# loopback. Exits non-zero if any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh || { echo "setup failed"; exit 1; }

# Start Wine's prefix once, before any timed test.
./scripts/wine-run.sh wineboot --init >/dev/null 2>&1 || true
# Starts of the test program that Wine never completed, tried again by scripts/wine-run.sh.
wine_restarts="${LORVANE_WINEPREFIX:-${HOME:-/tmp}/.cache/lorvane-wine}.restarts"
rm -f "$wine_restarts"

mkdir -p build
steps=()
declare -A result
failed=0

record() {  # name, status word, seconds
  steps+=("$1")
  result[$1]="$2 in $3 s"
  [ "$2" = passed ] || failed=1
}

for preset in debug asan tsan windows fuzz; do
  echo "=== ${preset}: configure, build, test"
  start=$SECONDS
  if cmake --preset "$preset" >"build/${preset}.log" 2>&1 &&
     cmake --build --preset "$preset" >>"build/${preset}.log" 2>&1; then
    if ctest --preset "$preset"; then
      record "$preset" passed $((SECONDS - start))
    else
      record "$preset" "FAILED (tests)" $((SECONDS - start))
    fi
  else
    tail -40 "build/${preset}.log"
    record "$preset" "FAILED (build, see build/${preset}.log)" $((SECONDS - start))
  fi
done

echo "=== fuzzing: each target for 20 s"
start=$SECONDS
if ./scripts/fuzz.sh --seconds 20; then
  record fuzzing passed $((SECONDS - start))
else
  record fuzzing FAILED $((SECONDS - start))
fi

echo "=== end-to-end: clients against lorvane-echo on loopback"
echo_server=build/debug/src/echo/lorvane-echo
for client in linux windows; do
  start=$SECONDS
  if [ "$client" = linux ]; then
    cmd=(build/debug/src/client/lorvane-diag)
  else
    cmd=(scripts/wine-run.sh build/windows/src/client/lorvane-diag.exe)
  fi
  if [ -x "$echo_server" ] && [ -e "${cmd[-1]}" ] && python3 scripts/e2e.py "$echo_server" "${cmd[@]}"; then
    record "e2e-$client" passed $((SECONDS - start))
  else
    record "e2e-$client" FAILED $((SECONDS - start))
  fi
done

echo
echo "=== Summary"
for step in "${steps[@]}"; do
  printf '  %-12s %s\n' "$step" "${result[$step]}"
done
if [ -s "$wine_restarts" ]; then
  echo "Wine ended the test program before its code ran $(wc -l <"$wine_restarts") time(s);"
  echo "each was started again:"
  sed 's/^/  /' "$wine_restarts"
fi
if [ "$failed" -ne 0 ]; then
  echo "Some builds or tests failed."
  exit 1
fi
echo "All builds and tests passed."
