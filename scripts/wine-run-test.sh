#!/usr/bin/env bash
# Checks that scripts/wine-run.sh --restart-unstarted starts a program again only when the
# program's own code never ran, and always passes the program's status on.
#   wine-run-test.sh TEST_PROGRAM UNMARKED_PROGRAM
# TEST_PROGRAM marks its start (the test program); UNMARKED_PROGRAM does not, so a failure of
# it looks exactly like a start that Wine never completed.
set -uo pipefail
run=$(dirname "$0")/wine-run.sh
tests=$1
unmarked=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LORVANE_WINE_RESTARTS=$work/restarts
failures=0

check() {  # what, expected status, expected restarts, status, stderr file
  local restarts
  restarts=$(grep -c "starting it again" "$5")
  if [ "$4" != "$2" ] || [ "$restarts" != "$3" ]; then
    echo "FAIL: $1: status $4 (want $2), restarts $restarts (want $3)"
    sed 's/^/    /' "$5"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

"$run" "$unmarked" -nosuchoption >/dev/null 2>"$work/plain"
plain=$?
"$run" --restart-unstarted "$unmarked" -nosuchoption >/dev/null 2>"$work/err"
check "a program that never marks is started three times" "$plain" 2 $? "$work/err"
if [ "$(grep -c -- "-nosuchoption" "$work/restarts")" != 2 ]; then
  echo "FAIL: the restarts file does not name both retries"; failures=$((failures + 1))
fi

# An impossible shard makes the test program fail after its code has run.
GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=5 \
  "$run" --restart-unstarted "$tests" >/dev/null 2>"$work/err"
check "a test program that fails is run once" 1 0 $? "$work/err"

"$run" --restart-unstarted "$tests" --gtest_filter=Percentile.TakesTheNearestRank \
  >/dev/null 2>"$work/err"
check "a test program that passes is run once" 0 0 $? "$work/err"

[ "$failures" = 0 ]
