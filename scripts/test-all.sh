#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, and the
# Windows x86-64 build with its tests under Wine. Exits non-zero if any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh || { echo "setup failed"; exit 1; }

# Start Wine's prefix once, before any timed test.
./scripts/wine-run.sh wineboot --init >/dev/null 2>&1 || true

mkdir -p build
presets=(debug asan tsan windows)
declare -A result
failed=0
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure, build, test"
  start=$SECONDS
  if cmake --preset "$preset" >"build/${preset}.log" 2>&1 &&
     cmake --build --preset "$preset" >>"build/${preset}.log" 2>&1; then
    if ctest --preset "$preset"; then
      result[$preset]="passed"
    else
      result[$preset]="FAILED (tests)"
      failed=1
    fi
  else
    tail -40 "build/${preset}.log"
    result[$preset]="FAILED (build, see build/${preset}.log)"
    failed=1
  fi
  result[$preset]+=" in $((SECONDS - start)) s"
done

echo
echo "=== Summary"
for preset in "${presets[@]}"; do
  printf '  %-8s %s\n' "$preset" "${result[$preset]}"
done
if [ "$failed" -ne 0 ]; then
  echo "Some builds or tests failed."
  exit 1
fi
echo "All builds and tests passed."
