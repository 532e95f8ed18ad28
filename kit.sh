#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./kit.sh run PROGRAM [ARGS...]   set up, build and start a program
#   ./kit.sh test                    set up, check formatting, build and run every test
#   ./kit.sh bench                   set up, build the benchmarks and run them
#   ./kit.sh format                  reformat our sources in place
#   ./kit.sh windows                 cross-build the programs for 64-bit Windows into build-win/
#   ./kit.sh windows-qt              build the Windows Qt that needs from source (about 70 minutes)
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxxhash-dev
  libxcb1-dev fonts-dejavu-core xdg-utils qt6-translations-l10n)
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev libdeflate-dev zlib1g-dev clang-format xvfb xauth xclip
  openssl desktop-file-utils dpkg-dev file libglib2.0-bin libxml2-utils)
BENCH_PACKAGES=(jdupes fdupes rmlint time)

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

# The Windows side lives in windows/kit-windows.sh; these calls are all kit.sh knows of it.
windows_part() { "$(pwd)/windows/kit-windows.sh" "$@"; }
windows_setup() {
  local packages
  mapfile -t packages < <(windows_part packages)
  ensure_packages "${packages[@]}"
}

case "${1:-}" in
  windows | windows-qt)
    windows_setup
    if [ "$1" = windows ]; then windows_part build; else windows_part qt; fi
    ;;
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
    (cd build && xvfb-run -a ctest --output-on-failure -j2)
    [ "${KIT_WINDOWS:-0}" != 1 ] || windows_setup
    windows_part test
    ;;
  bench)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build -DKIT_TESTS=OFF -DKIT_BENCH=ON
    exec bench/run-all.sh "${@:2}"
    ;;
  format)
    sources | xargs clang-format -i
    ;;
  *)
    sed -n '2,8p' "$0" >&2
    exit 2
    ;;
esac
