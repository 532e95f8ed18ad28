#!/usr/bin/env bash
# The Windows part of kit.sh:
#   build     cross-build every program for 64-bit Windows into build-win/, with what it needs beside it
#   qt        build the Windows Qt from Debian's qt6-base source into the cache (about 70 minutes on 2 cores);
#             qt TARGET... builds only those of its targets (say Core) and installs nothing: a check of the
#             source, its adjustments and the configuration
#   wanted    exits 0 when the test command will run the Windows part: a Windows Qt is found and
#             KIT_WINDOWS is not 0
#   test      build, then run the Windows tests under Wine (skipped with one line when KIT_WINDOWS=0
#             or no Windows Qt is found)
# The Windows Qt is looked for in $KIT_WINDOWS_QT (an unpacked tree or its .tar.xz), else in
# ../shared/qt6-mingw-6.4.2.tar.xz beside the checkout's folder; it is unpacked into $KIT_CACHE (default
# ~/.cache/kit) and never into the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 nsis googletest
  libxxhash-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n xvfb xauth dpkg-dev)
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
  elif [ -x "$CACHE/qt6-mingw/bin/qt-cmake" ]; then
    echo "$CACHE/qt6-mingw"  # built from source by the qt command
  fi
}

# Debian's qt6-base source, cross-built for Windows with the two changes its Windows
# platform plugin needs there: the tablet sources Debian drops are switched off, and the
# dynamic-GL branch is kept out of a build without OpenGL.
build_qt() {
  local work="$CACHE/qt6-base-src" sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee /etc/apt/sources.list.d/kit-deb-src.sources >/dev/null
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        "${sudo[@]}" tee /etc/apt/sources.list.d/kit-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -q
  fi
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -q qt6-base >/dev/null)
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  local platforms="$src/src/plugins/platforms"
  sed -i 's/QT_CONFIG(tabletevent)/0/g' "$platforms/windows/qwindowscontext.cpp" \
    "$platforms/windows/qwindowspointerhandler.cpp" "$platforms/windows/qwindowspointerhandler.h"
  sed -i 's/CONDITION QT_FEATURE_tabletevent/CONDITION FALSE/' "$platforms/windows/CMakeLists.txt" \
    "$platforms/direct2d/CMakeLists.txt"
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$platforms/windows/qwindowswindow.cpp"
  # A newer source that no longer has these lines would fail much later, in the plugin's build.
  for adjusted in "windows/qwindowswindow.cpp:QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)" \
    "windows/CMakeLists.txt:CONDITION FALSE" "direct2d/CMakeLists.txt:CONDITION FALSE"; do
    grep -qF "${adjusted#*:}" "$platforms/${adjusted%%:*}" ||
      { echo "qt6-base source: ${adjusted%%:*} did not take its adjustment" >&2; exit 1; }
  done
  local features=()
  for f in sql opengl dbus printsupport openssl icu vulkan; do features+=("-DFEATURE_$f=OFF"); done
  for f in zlib pcre2 harfbuzz freetype png jpeg doubleconversion; do features+=("-DFEATURE_system_$f=OFF"); done
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CACHE/qt6-mingw" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${features[@]}" "${CMAKE_EXTRA[@]}"
  if [ $# -gt 0 ]; then
    cmake --build "$work/build" --target "$@"
    echo "Built $*; nothing installed (the source and build stay in $work)"
    return
  fi
  cmake --build "$work/build"
  rm -rf "$CACHE/qt6-mingw"
  cmake --install "$work/build"
  rm -rf "$work"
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
  qt)
    build_qt "${@:2}"
    ;;
  build)
    qt=$(find_windows_qt)
    [ -n "$qt" ] || { echo "No Windows Qt: set KIT_WINDOWS_QT to an unpacked Qt for MinGW or its .tar.xz" >&2; exit 1; }
    build "$qt"
    ;;
  wanted)
    [ "${KIT_WINDOWS:-1}" != 0 ] && [ -n "$(find_windows_qt)" ]
    ;;
  test)
    if [ "${KIT_WINDOWS:-1}" = 0 ]; then
      echo "Windows part skipped: KIT_WINDOWS=0"
      exit 0
    fi
    qt=$(find_windows_qt)
    if [ -z "$qt" ]; then
      echo "Windows part skipped: no Windows Qt here (set KIT_WINDOWS_QT, or build one with ./kit.sh windows-qt)"
      exit 0
    fi
    start=$(date +%s)
    build "$qt"
    # One Wine server for the whole run: each test program then starts in a second, not in ten.
    export WINEPREFIX="${KIT_WINEPREFIX:-$(pwd)/build-win/wineprefix}" WINEDEBUG=-all LC_ALL=C.UTF-8
    xvfb-run -a sh -c '/usr/lib/wine/wineserver -p; build-win/wine-run.sh cmd /c exit 0 &&
      cd build-win && ctest --output-on-failure; status=$?; /usr/lib/wine/wineserver -k; exit $status'
    echo "Windows part took $(($(date +%s) - start)) s"
    ;;
  *)
    sed -n '2,/^set /{/^#/p}' "$0" >&2
    exit 2
    ;;
esac
