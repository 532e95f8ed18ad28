#!/usr/bin/env bash
# The Windows part of kit.sh:
#   build     cross-build every program for 64-bit Windows into build-win/, with what it needs beside it
#   test      with KIT_WINDOWS=1: build, then run the Windows tests under Wine (skipped with one line when
#             KIT_WINDOWS is not 1 or no Windows Qt is found)
# The Windows Qt is looked for in $KIT_WINDOWS_QT (an unpacked tree or its .tar.xz), else in
# ../shared/qt6-mingw-6.4.2.tar.xz beside the checkout's folder; it is unpacked into $KIT_CACHE (default
# ~/.cache/kit) and never into the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis googletest
  libxxhash-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n zip xvfb xauth)
CACHE=${KIT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kit}

# Prints the unpacked Windows Qt's folder, or nothing when there is none to be had.
find_windows_qt() {
  local source=${KIT_WINDOWS_QT:-}
  if [ -z "$source" ]; then
    source="$(cd .. && pwd)/../shared/qt6-mingw-6.4.2.tar.xz"
    [ -f "$source" ] || source="$(cd .. && pwd)/shared/qt6-mingw-6.4.2.tar.xz"
  fi
  if [ -d "$source" ] && [ -x "$source/bin/qt-cmake" ]; then
    echo "$source"
  elif [ -f "$source" ]; then
    if [ ! -x "$CACHE/qt6-mingw/bin/qt-cmake" ] || [ "$source" -nt "$CACHE/qt6-mingw/.unpacked" ]; then
      rm -rf "$CACHE/qt6-mingw"
      mkdir -p "$CACHE"
      tar -xJf "$source" -C "$CACHE"
      touch "$CACHE/qt6-mingw/.unpacked"
    fi
    echo "$CACHE/qt6-mingw"
  fi
}

build() {
  local qt=$1
  "$qt/bin/qt-cmake" -S . -B build-win -G Ninja -DQT_CHAINLOAD_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_WIN_TESTS=ON "${CMAKE_EXTRA[@]}" >/dev/null
  cmake --build build-win
}

CMAKE_EXTRA=()
if command -v ccache >/dev/null; then
  CMAKE_EXTRA=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

case "${1:-}" in
  packages)
    printf '%s\n' "${WINDOWS_PACKAGES[@]}"
    ;;
  build)
    qt=$(find_windows_qt)
    [ -n "$qt" ] || { echo "No Windows Qt: set KIT_WINDOWS_QT to an unpacked Qt for MinGW or its .tar.xz" >&2; exit 1; }
    build "$qt"
    ;;
  test)
    if [ "${KIT_WINDOWS:-0}" != 1 ]; then
      echo "Windows part skipped: set KIT_WINDOWS=1 to cross-build and test under Wine"
      exit 0
    fi
    qt=$(find_windows_qt)
    if [ -z "$qt" ]; then
      echo "Windows part skipped: no Windows Qt here (set KIT_WINDOWS_QT)"
      exit 0
    fi
    start=$(date +%s)
    build "$qt"
    # One Wine server for the whole run: each test program then starts in a second, not in ten.
    export WINEPREFIX="${KIT_WINEPREFIX:-$(pwd)/build-win/wineprefix}" WINEDEBUG=-all
    xvfb-run -a sh -c '/usr/lib/wine/wineserver -p; build-win/wine-run.sh cmd /c exit 0 &&
      cd build-win && ctest --output-on-failure; status=$?; /usr/lib/wine/wineserver -k; exit $status'
    echo "Windows part took $(($(date +%s) - start)) s"
    ;;
  *)
    sed -n '2,7p' "$0" >&2
    exit 2
    ;;
esac
