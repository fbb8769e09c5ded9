#!/usr/bin/env bash
# Runs the fuzz targets longer than the test command does: 10 minutes each unless told
# otherwise, all targets unless some are named. The inputs they find stay in
# build/fuzz/corpus/ and make later runs, the test command's too, start further on.
#
#   scripts/fuzz-long.sh [--seconds N | --runs N] [TARGET...]
#
# For example `scripts/fuzz-long.sh --runs 1000000 ping_windows ping_posix`. Findings and
# figures as with scripts/fuzz.sh, which does the work.
exec "$(dirname "$0")/fuzz.sh" --seconds 600 "$@"
