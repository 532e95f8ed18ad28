#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./kit.sh run PROGRAM [ARGS...]   set up, build and start a program
#   ./kit.sh test                    set up, check formatting, build and run every test, and prove that
#                                    the package lists below hold everything the builds read
#   ./kit.sh bench                   set up, build the benchmarks and run them
#   ./kit.sh format                  reformat our sources in place
#   ./kit.sh install [PREFIX]        build in build-install/ and install to PREFIX (/usr/local)
#   ./kit.sh uninstall               remove exactly the files that those installs wrote, and the folders
#                                    they made once empty
#   ./kit.sh package                 build in build-deb/ and write the Debian package there
#   ./kit.sh windows                 cross-build the programs for 64-bit Windows into build-win/
#   ./kit.sh windows-qt [TARGET...]  build the Windows Qt that needs from source (about 70 minutes)
#   ./kit.sh fuzz [SECONDS]          set up, build the fuzz targets and run each for SECONDS (60)
#   ./kit.sh soak [BATCHES]          set up, build the finders' soak and run each finder through BATCHES (300)
#   ./kit.sh soak-sanitized [BATCHES]  the same in the sanitized build, BATCHES (40) each
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxxhash-dev
  libxcb1-dev fonts-dejavu-core xdg-utils qt6-translations-l10n scdoc)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev libdeflate-dev zlib1g-dev clang-format xvfb xauth
  xclip openssl desktop-file-utils dpkg-dev file libglib2.0-bin gvfs dbus e2fsprogs libxml2-utils groff-base man-db
  lintian appstream at-spi2-core gir1.2-atspi-2.0 python3-gi btrfs-progs python3 acl)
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

# Our C++ sources, NUL-separated: what git tracks or would, or in a copy
# without git (a downloaded archive) every one outside the build folders.
sources() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h'
  else
    find . \( -path './build' -o -path './build-*' -o -path './.git' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0
  fi
}

# as_owner_of PATH COMMAND...: runs COMMAND through sudo when PATH (or the
# folder it would be made in) is not writable for us.
as_owner_of() {
  local dir=$1
  shift
  while [ ! -e "$dir" ]; do dir=$(dirname "$dir"); done
  if [ -w "$dir" ]; then "$@"; else sudo "$@"; fi
}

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

# The second build, in build-sanitize/: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests of the engines and windows, and the fuzz targets. Any report ends its program with an error.
# The finders' soak is built there too (KIT_SOAK); `cmake --build` arguments pick targets.
build_sanitized() {
  ensure_packages "${SANITIZE_PACKAGES[@]}"
  # -O1 and line tables only: a third of the compile time, and reports still name file and line.
  local flags="-O1 -gline-tables-only -DNDEBUG"
  cmake -S . -B build-sanitize -G Ninja -DKIT_TESTS=ON -DKIT_BENCH=OFF -DKIT_FUZZ=ON -DKIT_SOAK=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  cmake --build build-sanitize "$@"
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

# The test command's parts. Each runs to its end whatever the others did; failed_parts names those that failed.
failed_parts=()
run_part() {
  local name=$1 status
  shift
  echo "== $name"
  # In a subshell of its own, so that the first failing step ends this part only.
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  [ $status -eq 0 ] || failed_parts+=("$name")
}

check_formatting() { sources | xargs -0 -r clang-format --dry-run -Werror; }

linux_tests() {
  build -DKIT_TESTS=ON -DKIT_BENCH=ON
  (cd build && xvfb-run -a ctest --output-on-failure -j2)
}

windows_tests() {
  if windows_part wanted; then windows_setup; fi
  windows_part test
}

# Each build of this run read only files of packages that kit.sh installs for it, so that a package
# missing from the lists shows here and not first on a fresh machine.
package_proof() {
  local status=0 windows_packages
  cmake/check-packages.sh build "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || status=1
  if [ -f build-win/build.ninja ] && windows_part wanted; then
    mapfile -t windows_packages < <(windows_part packages)
    cmake/check-packages.sh build-win "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${windows_packages[@]}" ||
      status=1
  fi
  if [ -f build-sanitize/build.ninja ]; then
    cmake/check-packages.sh build-sanitize "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZE_PACKAGES[@]}" ||
      status=1
  fi
  return $status
}

# The folders (PREFIX and those above or below it) that installing build-install/ to PREFIX would make:
# found by installing into a scratch folder first.
folders_install_makes() {
  local prefix=$1 stage
  stage=$(mktemp -d)
  DESTDIR=$stage cmake --install build-install >/dev/null
  (cd "$stage$prefix" && find . -type d) | while IFS= read -r folder; do
    folder=${prefix%/}${folder#.}
    [ -e "${folder:=/}" ] || printf '%s\n' "$folder"
  done
  rm -rf "$stage"
  local parent=$prefix
  while [ ! -e "$parent" ]; do
    printf '%s\n' "$parent"
    parent=$(dirname "$parent")
  done
}

case "${1:-}" in
  windows | windows-qt)
    windows_setup
    if [ "$1" = windows ]; then windows_part build; else windows_part qt "${@:2}"; fi
    ;;
  run)
    [ $# -ge 2 ] || { echo "usage: $0 run PROGRAM [ARGS...]" >&2; exit 2; }
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
      echo "$2 needs a display: run it in a desktop session, or headless as xvfb-run -a $0 run $2 ... (package xvfb)" >&2
      exit 1
    fi
    ensure_packages "${BUILD_PACKAGES[@]}"
    build -DKIT_TESTS=OFF
    shift
    program=$1
    shift
    exec "build/bin/$program" "$@"
    ;;
  test)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    run_part formatting check_formatting
    run_part "Linux build and tests" linux_tests
    run_part "Windows part" windows_tests
    run_part "sanitized build and tests" sanitized_tests
    run_part "package proof" package_proof
    if [ ${#failed_parts[@]} -gt 0 ]; then
      echo "Failed parts of ./kit.sh test:" >&2
      printf '  %s\n' "${failed_parts[@]}" >&2
      exit 1
    fi
    echo "Every part passed."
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
  soak)
    ensure_packages "${BUILD_PACKAGES[@]}"
    cmake -S . -B build -G Ninja -DKIT_SOAK=ON >/dev/null
    cmake --build build --target finder-soak
    exec bench/soak.sh "${2:-300}"
    ;;
  soak-sanitized)
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build_sanitized --target finder-soak
    BUILD_DIR=build-sanitize exec bench/soak.sh "${2:-40}"
    ;;
  format)
    sources | xargs -0 -r clang-format -i
    ;;
  install)
    prefix=$(realpath -m "${2:-/usr/local}")
    ensure_packages "${BUILD_PACKAGES[@]}"
    cmake -S . -B build-install -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_BENCH=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build build-install
    made=$(folders_install_makes "$prefix")
    as_owner_of "$prefix" cmake --install build-install
    # Kept apart from install_manifest.txt, which any later install or cpack run
    # rewrites, and added to what earlier installs (perhaps elsewhere) wrote.
    sort -u -o build-install/installed-files.txt build-install/install_manifest.txt \
      $(test -f build-install/installed-files.txt && echo build-install/installed-files.txt)
    touch build-install/made-folders.txt
    printf '%s\n' "$made" | sed '/^$/d' |
      LC_ALL=C sort -u -o build-install/made-folders.txt - build-install/made-folders.txt
    echo "Installed to $prefix; ./kit.sh uninstall removes it again."
    ;;
  uninstall)
    list=build-install/installed-files.txt
    [ -f "$list" ] || { echo "Nothing to uninstall: $list is missing." >&2; exit 1; }
    while IFS= read -r file; do
      [ -e "$file" ] || [ -L "$file" ] || continue
      # A file that a Debian package has since put there is the package's.
      if dpkg-query -S "$file" >/dev/null 2>&1; then
        echo "Kept $file: it belongs to $(dpkg-query -S "$file" | cut -d: -f1)"
        continue
      fi
      as_owner_of "$(dirname "$file")" rm -f -- "$file"
    done <"$list"
    rm -f "$list"
    # The folders an install made go too, deepest first, once empty; one that holds anything now
    # (or that a Debian package has since taken over) stays.
    if [ -f build-install/made-folders.txt ]; then
      LC_ALL=C sort -r build-install/made-folders.txt | while IFS= read -r folder; do
        [ -d "$folder" ] && [ ! -L "$folder" ] && [ -z "$(ls -A -- "$folder")" ] || continue
        dpkg-query -S "$folder" >/dev/null 2>&1 && continue
        as_owner_of "$(dirname "$folder")" rmdir -- "$folder"
      done
      rm -f build-install/made-folders.txt
    fi
    echo "Removed the files that ./kit.sh install wrote."
    ;;
  package)
    ensure_packages "${BUILD_PACKAGES[@]}" dpkg-dev file
    cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=OFF -DKIT_BENCH=OFF >/dev/null
    cmake --build build-deb
    (cd build-deb && cpack -G DEB >/dev/null)
    ls build-deb/*.deb
    ;;
  *)
    sed -n '2,/^set /{/^#/p}' "$0" >&2
    exit 2
    ;;
esac
