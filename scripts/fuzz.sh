#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, clang 19 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time or number of inputs.
#
#   scripts/fuzz.sh [--seconds N | --runs N] [TARGET...]
#
# Targets are the folders of src/fuzz/corpus/ (options, config_json, ping_windows, ...); with
# none named, all of them run, one after another, for 20 seconds each unless told otherwise.
# Each starts from its committed corpus, src/fuzz/corpus/<target>/, and from the inputs that
# earlier runs on this machine found (build/fuzz/corpus/<target>/, where new ones are added).
# A finding (sanitizer report, broken property, leak, time-out, runaway memory) is saved to
# build/fuzz/findings/<target>/ and makes the script exit with status 1 after the other
# targets have run. Figures for each target go to build/fuzz/logs/<target>.log.
set -uo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=20)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for dir in src/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for t in "${targets[@]}"; do
  [ -d "src/fuzz/corpus/$t" ] || { echo "fuzz.sh: no target '$t' (see src/fuzz/corpus/)" >&2; exit 2; }
done

mkdir -p build
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >build/fuzz-build.log 2>&1; then
  tail -40 build/fuzz-build.log
  echo "fuzz.sh: the build failed, see build/fuzz-build.log" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for t in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$t"
  findings="build/fuzz/findings/$t"
  log="build/fuzz/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # -timeout: seconds one input may take before it counts as a finding (hangs are faults).
  "build/fuzz/src/fuzz/${t}_fuzz" "${limit[@]}" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "src/fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corp=$(grep -Eo 'corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-14s %s inputs in %s s (%s per second), corpus %s inputs of %s in all, no findings\n' \
      "$t" "$runs" "$seconds" "$speed" "${corp%/*}" "${corp#*/}"
  else
    echo "$t: FINDING after ${runs:-?} inputs (status $status):"
    grep -E 'ERROR: |SUMMARY: |runtime error|property broken|Test unit written' "$log" | head -8 | sed 's/^/    /'
    echo "    reproduce: build/fuzz/src/fuzz/${t}_fuzz <the file written above>"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in build/fuzz/findings/, logs in build/fuzz/logs/)"
  exit 1
fi
echo "No findings."
