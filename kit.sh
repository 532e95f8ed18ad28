#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./kit.sh run PROGRAM [ARGS...]   set up, build and start a program
#   ./kit.sh test                    set up, check formatting, build and run every test
#   ./kit.sh bench                   set up, build the benchmarks and run them
#   ./kit.sh format                  reformat our sources in place
#   ./kit.sh fuzz [SECONDS]          set up, build the fuzz targets and run each for SECONDS (60)
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxxhash-dev
  libxcb1-dev fonts-dejavu-core xdg-utils qt6-translations-l10n)
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev libdeflate-dev zlib1g-dev clang-format xvfb xauth xclip
  openssl desktop-file-utils dpkg-dev file libglib2.0-bin libxml2-utils)
BENCH_PACKAGES=(jdupes fdupes rmlint time)
SANITIZE_PACKAGES=(clang libclang-rt-14-dev)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

sources() { git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h'; }

build() {
  cmake -S . -B build -G Ninja "$@" >/dev/null
  cmake --build build
}

# The second build, in build-sanitize/: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests of the engines and windows, and the fuzz targets. Any report ends its program with an error.
build_sanitized() {
  ensure_packages "${SANITIZE_PACKAGES[@]}"
  # -O1 and line tables only: a third of the compile time, and reports still name file and line.
  local flags="-O1 -gline-tables-only -DNDEBUG"
  cmake -S . -B build-sanitize -G Ninja -DKIT_TESTS=ON -DKIT_BENCH=OFF -DKIT_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  cmake --build build-sanitize
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1
}

# Every test once more in the sanitized build (the desktop files and the package are not code), each
# fuzz target over its corpus included.
sanitized_tests() {
  build_sanitized
  (cd build-sanitize && xvfb-run -a ctest --output-on-failure -j2 -E '^(desktop_entries|kit_integrate|deb_package)$')
}

# Each fuzz target for $1 seconds from its corpus; new inputs go to build-sanitize/fuzz-found/, faults to
# build-sanitize/fuzz-faults/. Prints the inputs each one tried.
run_fuzzers() {
  local seconds=$1 failed=() summary=()
  mkdir -p build-sanitize/fuzz-faults
  for target in build-sanitize/fuzz/fuzz_*; do
    local name=${target##*/fuzz_}
    local log=build-sanitize/fuzz-faults/$name.log
    mkdir -p "build-sanitize/fuzz-found/$name"
    echo "== $name: ${seconds} s"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build-sanitize/fuzz-faults/$name-" "build-sanitize/fuzz-found/$name" "fuzz/corpus/$name" \
      >"$log" 2>&1; then
      failed+=("$name")
      tail -n 40 "$log"
    fi
    summary+=("$(printf '%-14s %12s inputs' "$name" "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")")")
  done
  printf '%s\n' "${summary[@]}"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Faults found by: ${failed[*]} (inputs and logs in build-sanitize/fuzz-faults/)" >&2
    return 1
  fi
}

case "${1:-}" in
  run)
    [ $# -ge 2 ] || { echo "usage: $0 run PROGRAM [ARGS...]" >&2; exit 2; }
    ensure_packages "${BUILD_PACKAGES[@]}"
    build -DKIT_TESTS=OFF
    shift
    program=$1
    shift
    exec "build/bin/$program" "$@"
    ;;
  test)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    sources | xargs clang-format --dry-run -Werror
    build -DKIT_TESTS=ON -DKIT_BENCH=ON
    cd build && xvfb-run -a ctest --output-on-failure -j2
    cd .. && sanitized_tests
    ;;
  bench)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build -DKIT_TESTS=OFF -DKIT_BENCH=ON
    exec bench/run-all.sh "${@:2}"
    ;;
  fuzz)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build_sanitized
    run_fuzzers "${2:-60}"
    ;;
  format)
    sources | xargs clang-format -i
    ;;
  *)
    sed -n '2,7p' "$0" >&2
    exit 2
    ;;
esac
