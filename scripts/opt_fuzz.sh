#!/usr/bin/env bash
# The longer differential run of quillet-opt on s51: random programs, each
# run as compiled and as optimised on the same input; fails on any program
# whose output, final variables or stop differ, or whose optimised run takes
# more cycles; the first quarter also as optimised for the debugger (--debug).
#
#   scripts/opt_fuzz.sh [programs] [first-seed] [jobs]
#
# Defaults: 600 programs from seed 1000, one job per core. Needs a built
# compiler (build/quillet, or $QUILLET) and sdas8051, sdld and s51. The work
# folder (kept when something fails) is a scratch directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-600}
seed=${2:-1000}
jobs=${3:-$(nproc)}
quillet=${QUILLET:-$root/build/quillet}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-opt-fuzz.XXXXXX")
if python3 "$root/tests/opt/differential_test.py" --tools "$root/tools" --quillet "$quillet" \
     --source "$root" --work "$work" --random "$count" --seed "$seed" --jobs "$jobs" --no-fixed \
     --debug-random $((count / 4)); then
  rm -rf "$work"
else
  echo "the failing programs and their runs are in $work" >&2
  exit 1
fi
