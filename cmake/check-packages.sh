#!/usr/bin/env bash
# check-packages.sh BUILD_DIR PACKAGE...
#
# Proves that a build needs no package beyond those named: every header the compilers read (ninja's
# dependency log) and every library on the link lines that belongs to a Debian package must belong to
# one of PACKAGE... or to a package they depend on, however deeply (recommends and suggests do not
# count: kit.sh installs without them). A machine that happens to have more installed would otherwise
# hide a missing install step. Files that no package owns (the build's own, a Qt unpacked elsewhere)
# are not asked about. Prints each package that is read but not covered, with a file of it.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,/^set /{/^#/p}' "$0" >&2; exit 2; }
dir=$1
shift
[ -f "$dir/build.ninja" ] || { echo "check-packages: $dir holds no ninja build" >&2; exit 2; }

# Every absolute file the build read, one a line, as the build names it (dots and doubled slashes
# taken out; symbolic links are kept, since a development package owns the link, not its target).
read_files() {
  # -n: only read the logs (ninja would otherwise compact them, perhaps under a build that runs meanwhile).
  ninja -n -C "$dir" -t deps | awk '/^    \// { print $1 }'
  # Link lines: those ninja runs and those it passes in response files.
  {
    ninja -n -C "$dir" -t commands
    find "$dir" -maxdepth 2 -name '*.ninja' -exec grep -h 'LINK_LIBRARIES = \|LINK_FLAGS = \|rspfile_content = ' {} +
  } | tr ' ,' '\n\n' | awk -v compiler="$(compiler)" '
    /^\/.*(\.a|\.so|\.so\.[0-9.]+|\.o|\.obj|\.lib)$/ { print; next }
    /^-l[^ ]+$/ && compiler != "" { libs[substr($0, 3)] = 1 }
    END {
      for (name in libs) {
        for (i = 1; i <= 2; i++) {
          file = ""
          command = compiler " -print-file-name=lib" name (i == 1 ? ".so" : ".a")
          command | getline file
          close(command)
          if (file ~ /^\//) { print file; break }
        }
      }
    }'
}

# The C++ compiler the build was configured with, to find what -lNAME means.
compiler() {
  sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$dir"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null | head -1
}

normalised() {
  awk '{
    n = split($0, part, "/"); depth = 0
    for (i = 2; i <= n; i++) {
      if (part[i] == "" || part[i] == ".") continue
      if (part[i] == "..") { if (depth > 0) depth--; continue }
      kept[++depth] = part[i]
    }
    path = ""
    for (i = 1; i <= depth; i++) path = path "/" kept[i]
    print (path == "" ? "/" : path)
  }' | sort -u
}

# owners: for each path on stdin, "path<TAB>package" for every package whose file list holds it
# (also as the other spelling of a merged /usr: dpkg knows /lib/x, the build may read /usr/lib/x).
owners() {
  awk -F '\t' 'FNR == NR {
      want[$0] = $0
      if ($0 ~ /^\/usr\/(lib|lib32|lib64|bin|sbin)\//) want[substr($0, 5)] = $0
      else if ($0 ~ /^\/(lib|lib32|lib64|bin|sbin)\//) want["/usr" $0] = $0
      next
    }
    ($0 in want) {
      package = FILENAME
      sub(/^.*\//, "", package); sub(/\.list$/, "", package); sub(/:.*$/, "", package)
      print want[$0] "\t" package
    }' - /var/lib/dpkg/info/*.list
}

# The named packages and everything they depend on, virtual packages by their providers.
closure() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$@" 2>/dev/null | awk '
    /^[^ ]/ || /^    [^ ]/ { name = $1; gsub(/[<>]/, "", name); sub(/:.*$/, "", name); print name }' | sort -u
  # A package with no candidate left (installed by hand, since removed from the archive) is its own.
  printf '%s\n' "$@" | sed 's/:.*$//'
}

files=$(read_files | normalised)
[ -n "$files" ] || { echo "check-packages: $dir has read nothing yet (not built?)" >&2; exit 2; }
owned=$(owners <<<"$files" | sort -u)
# Paths known under another name only (a link into a package's folder): by their target.
unowned=$(comm -23 <(printf '%s\n' "$files") <(cut -f1 <<<"$owned" | sort -u))
if [ -n "$unowned" ]; then
  resolved=$(while IFS= read -r path; do
    target=$(readlink -f -- "$path") && [ "$target" != "$path" ] && printf '%s\t%s\n' "$target" "$path"
  done <<<"$unowned" || true)
  if [ -n "$resolved" ]; then
    by_target=$(cut -f1 <<<"$resolved" | owners)
    owned+=$'\n'$(awk -F '\t' 'FNR == NR { read_as[$1] = $2; next } { print read_as[$1] "\t" $2 }' \
      <(printf '%s\n' "$resolved") <(printf '%s\n' "$by_target"))
  fi
fi

allowed=$(closure "$@")
# A path is covered when any of its owners is allowed; report the packages of paths that are not.
missing=$(awk -F '\t' 'FNR == NR { ok[$1] = 1; next }
  $1 != "" { seen[$1] = 1; if ($2 in ok) covered[$1] = 1; else if (!($1 in example)) { example[$1] = $2 } }
  END { for (path in seen) if (!(path in covered)) print example[path] "\t" path }' \
  <(printf '%s\n' "$allowed") <(printf '%s\n' "$owned") | sort -t $'\t' -k1,1 -u)

if [ -n "$missing" ]; then
  echo "The build in $dir reads files of packages that kit.sh does not install:" >&2
  while IFS=$'\t' read -r package path; do
    echo "  $package (for example $path)" >&2
  done <<<"$missing"
  echo "Add each to a package list in kit.sh (or to one that kit.sh asks for)." >&2
  exit 1
fi
echo "Packages of $dir: $(wc -l <<<"$files") files read, each from a package that kit.sh installs or none"
