#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them for a bounded
# time from a copy of its seed corpus; fails on any finding.
#
#   scripts/fuzz.sh [seconds-per-target] [workers-per-target]
#
# Defaults: 60 seconds, one worker.  The build goes to build-fuzz (or
# $QUILLET_FUZZ_BUILD); corpora and findings go to a scratch directory, which
# is removed after a clean run and kept, with the findings, otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
workers=${2:-1}
build=${QUILLET_FUZZ_BUILD:-$root/build-fuzz}
targets=(run_fuzzer options_fuzzer scanner_fuzzer check_fuzzer)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh needs clang++ with libFuzzer (Debian: clang, libclang-rt-dev)" >&2
  exit 1
fi

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF -DQUILLET_CHECKS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-fuzz.XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
for target in "${targets[@]}"; do
  work=$scratch/$target
  mkdir -p "$work/corpus" "$work/findings"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  # The example programs seed the targets that read a program.
  case "$target" in
    run_fuzzer | scanner_fuzzer | check_fuzzer) cp "$root/examples/"*.bas "$work/corpus/" ;;
  esac
  # Inputs of any length from the start: the limits worth reaching lie at
  # 255, 512 and 1023 characters, beyond the seeds.
  args=(-max_total_time="$seconds" -max_len=8192 -len_control=0 -timeout=10 -rss_limit_mb=2048
        -dict="$root/fuzz/basic.dict" -artifact_prefix="$work/findings/" -print_final_stats=1)
  if [ "$workers" -gt 1 ]; then
    args+=(-fork="$workers")
  fi
  echo "== $target: $seconds s"
  if ! "$build/fuzz/$target" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 \
     || [ -n "$(ls -A "$work/findings")" ]; then
    echo "FINDING in $target; log and inputs: $work" >&2
    grep -E 'ERROR|property failed|SUMMARY' "$work/log" | head -20 >&2 || true
    status=1
  fi
  grep -E '^#[0-9]+.*(DONE|cov:)' "$work/log" | tail -1 || true
  echo "corpus: $(ls "$work/corpus" | wc -l) inputs"
done

if [ "$status" = 0 ]; then
  rm -rf "$scratch"
else
  echo "findings kept in $scratch" >&2
fi
exit "$status"
