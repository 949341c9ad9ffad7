#!/usr/bin/env bash
# Builds the compiler and runs the whole test suite: once in a normal build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

# The run-time tests assemble, link and simulate compiled programs.
if ! command -v sdas8051 >/dev/null 2>&1 || ! command -v sdld >/dev/null 2>&1 || ! command -v s51 >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing the 8051 toolchain (sdcc, sdcc-ucsim) ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sdcc sdcc-ucsim >/dev/null
  else
    echo "The run-time tests need the Debian packages sdcc and sdcc-ucsim (sdas8051, sdld, s51); install them first." >&2
    exit 1
  fi
fi

# The manual page tests render with groff; the package test reads the
# compiler's dynamic section with binutils.
if ! command -v groff >/dev/null 2>&1 || ! command -v readelf >/dev/null 2>&1 || ! command -v objdump >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing groff-base and binutils for the manual page and package tests ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq groff-base binutils >/dev/null
  else
    echo "The manual page and package tests need the Debian packages groff-base and binutils; install them first." >&2
    exit 1
  fi
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The normal build uses the flags a plain configure gets (Release), as in the
# README's first command.
echo "== normal build =="
run_suite "$root/build-test" -DCMAKE_BUILD_TYPE=Release
echo "== sanitizer build =="
run_suite "$root/build-sanitize" -DQUILLET_SANITIZE=ON

# The fuzz targets, a minute each from their seed corpora; any finding fails.
if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing clang and its sanitizer runtimes for the fuzz targets ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
  else
    echo "The fuzz targets need clang++ with libFuzzer (Debian: clang, libclang-rt-dev); install them first." >&2
    exit 1
  fi
fi
echo "== fuzz targets =="
QUILLET_FUZZ_BUILD="$root/build-fuzz" bash "$root/scripts/fuzz.sh" "${QUILLET_FUZZ_SECONDS:-60}"
