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

# The VS Code extension is packed with npm tools from the npm registry
# (into the build folder), and its grammar tested with them.
if ! command -v npm >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing nodejs and npm for the VS Code extension ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null
  else
    echo "The VS Code extension needs the Debian packages nodejs and npm; install them first." >&2
    exit 1
  fi
fi

# The language server is tested through Neovim's built-in LSP client.
if ! command -v nvim >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing neovim for the language server's client test ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq neovim >/dev/null
  else
    echo "The language server's client test needs the Debian package neovim; it is skipped without it." >&2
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

# The Windows build: quillet.exe cross-compiled with mingw-w64, then the tests
# that run the program (tables of options, paths, the demo, line ends) run it
# under wine with '/' as its switch character.  Where the packages cannot be
# had or wine cannot run, the stage says so and is skipped.
windows_skip() {
  echo "== Windows build: SKIPPED: $1 =="
}

windows_stage() {
  echo "== Windows build (mingw-w64, tests under wine) =="
  if ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
      echo "Installing the Windows cross compiler and wine (g++-mingw-w64-x86-64, wine) ..."
      if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64 wine >/dev/null; }; then
        windows_skip "the packages g++-mingw-w64-x86-64 and wine could not be installed"
        return 0
      fi
    else
      windows_skip "needs the Debian packages g++-mingw-w64-x86-64 and wine (installed when run as root)"
      return 0
    fi
  fi
  local dir="$root/build-windows"
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local exe="$dir/quillet.exe"
  # Linked statically: the only DLLs it loads are the system's own.
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | api-ms-win-*) ;;
      *) echo "quillet.exe needs $dll beside it; it should be linked statically" >&2; return 1 ;;
    esac
  done

  # A prefix of our own (wine refuses one that another user owns), quiet, and
  # without the Mono and Gecko installers that a new prefix would offer.
  export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if ! timeout 300 wineboot -i >/dev/null 2>&1; then
    windows_skip "wine could not set up its prefix (wineboot -i failed or timed out)"
    return 0
  fi
  local banner
  banner=$(cd "$dir" && timeout 120 wine "$exe" 2>/dev/null | tr -d '\r' | head -n 1) || true
  if [ "$banner" != "Quillet Version 1.2" ]; then
    windows_skip "wine does not run quillet.exe here (it printed: '$banner')"
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    return 0
  fi

  local status=0
  export QUILLET_TEST_LAUNCHER=wine QUILLET_TEST_EXECUTABLE="$exe" QUILLET_TEST_SYSTEM=windows
  run_under_wine "$root/build-test/tests/driver_tests" 'ExecutableTest.*' || status=1
  run_under_wine "$root/build-test/tests/parser_tests" '*DemoRun.*:*FaultyRun*' || status=1
  unset QUILLET_TEST_LAUNCHER QUILLET_TEST_EXECUTABLE QUILLET_TEST_SYSTEM
  # quillet-run drives quillet.exe: its options and libraries given with '/',
  # the programs then assembled and run on the simulator.
  local programs="$root/tests/run/programs"
  run_with_windows_compiler origin "$programs/origin.bas" "$programs/origin.expect" -c 0x0100 -d 0x2000 || status=1
  run_with_windows_compiler calls "$programs/calls.bas" "$programs/calls.expect" -l "$programs/routines.asm" || status=1
  run_with_windows_compiler example_sum "$root/examples/sum.bas" "$root/tests/run/example_sum.expect" || status=1
  check_like_native "$dir/quillet-check.exe" "$root/build-test/quillet-check" || status=1
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  return $status
}

run_with_windows_compiler() {
  local name=$1
  shift
  if timeout 300 python3 "$root/tests/run/check_output.py" --runner "$root/tools/quillet-run" \
      --quillet "$root/build-windows/quillet.exe" --work "$root/build-windows/run/$name" "$@"; then
    echo "quillet-run with quillet.exe: $name passed"
  else
    echo "quillet-run with quillet.exe: $name FAILED" >&2
    return 1
  fi
}

# quillet-check.exe says what the native checker says, with the same exit
# status, on every program the suite and the examples hold.
check_like_native() {
  local windows=$1 native=$2 program folder name count=0 failed=0 ours theirs
  for program in "$root"/examples/*.bas "$root"/tests/run/programs/*.bas "$root"/fuzz/corpus/run_fuzzer/*.bas; do
    folder=$(dirname "$program") name=$(basename "$program")
    theirs=$(cd "$folder" && "$native" "$name" 2>&1; echo "exit $?")
    ours=$(cd "$folder" && timeout 120 wine "$windows" "$name" 2>&1 | tr -d '\r'; echo "exit ${PIPESTATUS[0]}")
    # wine's own fault (its server gone under the client) is no answer of
    # the checker's: that program is run once more.
    if grep -q '^wine client error' <<<"$ours"; then
      ours=$(cd "$folder" && timeout 120 wine "$windows" "$name" 2>&1 | tr -d '\r'; echo "exit ${PIPESTATUS[0]}")
    fi
    count=$((count + 1))
    if [ "$ours" != "$theirs" ]; then
      echo "quillet-check.exe differs from the native checker on $program:" >&2
      diff <(printf '%s\n' "$theirs") <(printf '%s\n' "$ours") >&2 || true
      failed=1
    fi
  done
  [ "$count" -gt 0 ] || { echo "no program for quillet-check.exe" >&2; return 1; }
  [ "$failed" = 0 ] && echo "quillet-check.exe agrees with the native checker on $count programs"
}

# Runs the tests of one test program that `filter` selects; at least one must run.
run_under_wine() {
  local program=$1 filter=$2 log
  log=$(timeout 1200 "$program" --gtest_filter="$filter" 2>&1) || { echo "$log"; return 1; }
  if ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' <<<"$log"; then
    echo "$log"
    echo "no test selected by $filter" >&2
    return 1
  fi
  grep -E '^\[  PASSED  \]' <<<"$log" | sed "s|^|$(basename "$program") under wine: |"
}

# The normal build uses the flags a plain configure gets (Release), as in the
# README's first command, and packs the VS Code extension into the package.
echo "== normal build =="
run_suite "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DQUILLET_CHECKS=ON -DQUILLET_VSIX=ON
windows_stage
echo "== sanitizer build =="
run_suite "$root/build-sanitize" -DQUILLET_SANITIZE=ON -DQUILLET_CHECKS=ON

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
