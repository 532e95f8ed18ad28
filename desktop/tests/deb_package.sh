#!/usr/bin/env bash
# Builds the Debian package from the build folder with cpack and checks what
# it holds and what it depends on.
set -euo pipefail
build=$1
source "${BASH_SOURCE%/*}/test_helpers.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || {
  echo "FAIL expected one package, got: ${debs[*]}"
  exit 1
}
deb=${debs[0]}

programs=(foldertwin bytetwin hexview fitcalc filecipher namecopy parentopen)
expected=(./usr/bin/kit-integrate ./usr/share/man/man1/kit-integrate.1.gz
  ./usr/share/doc/kit-utils/copyright ./usr/share/doc/kit-utils/changelog.gz)
for p in "${programs[@]}"; do
  expected+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz" "./usr/share/applications/org.example.kit.$p.desktop"
    "./usr/share/icons/hicolor/scalable/apps/$p.svg")
  if [ "$p" != fitcalc ]; then
    expected+=("./usr/share/kio/servicemenus/$p.desktop" "./usr/share/nemo/actions/$p.nemo_action")
  fi
  if [ "$p" != namecopy ] && [ "$p" != parentopen ]; then
    expected+=("./usr/share/metainfo/org.example.kit.$p.metainfo.xml")
  fi
done

# "mode owner size date time path" lines; only regular files matter here.
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $1, $2, $6 }' >"$work/files"
for f in "${expected[@]}"; do
  line=$(awk -v f="$f" '$3 == f' "$work/files")
  if [ -z "$line" ]; then
    bad "missing $f"
  elif [[ $f == ./usr/bin/* && $line != -rwxr-xr-x\ root/root* ]]; then
    bad "not an executable owned by root: $line"
  elif [[ $f != ./usr/bin/* && $line != -rw-r--r--\ root/root* ]]; then
    bad "not a plain file owned by root: $line"
  fi
done
# Nothing else: no headers, static libraries or test programs.
awk '{ print $3 }' "$work/files" | grep -vxF -f <(printf '%s\n' "${expected[@]}") >"$work/extra" || true
[ ! -s "$work/extra" ] || bad "unexpected files: $(tr '\n' ' ' <"$work/extra")"

[ "$(dpkg-deb -f "$deb" Package)" = kit-utils ] || bad "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || bad "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
depends_on() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
# xxHash is compiled into the finders (XXH_INLINE_ALL), so it is no run-time need.
for d in libqt6widgets6 libqt6network6 libqt6gui6 libqt6core6 libxcb1 qt6-qpa-plugins xdg-utils; do
  depends_on "$d" || bad "Depends lacks $d: $depends"
done
# Every shared library a packaged program loads comes from a package it depends on.
dpkg-deb -x "$deb" "$work/root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for program in "$work"/root/usr/bin/*; do
  for soname in $(objdump -p "$program" 2>/dev/null | awk '$1 == "NEEDED" { print $2 }'); do
    owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed -n '1s/[:,].*//p')
    if [ -z "$owner" ]; then
      bad "no installed package holds $soname, loaded by ${program##*/}"
    elif ! depends_on "$owner"; then
      bad "Depends lacks $owner, whose $soname ${program##*/} loads: $depends"
    fi
  done
done
[[ $depends != *xclip* ]] || bad "Depends names xclip: $depends"

# What a Debian archive's checks say: not one error or warning.
if ! report=$(lintian --fail-on error,warning --display-level '>=warning' "$deb" 2>&1); then
  bad "lintian:"
  echo "$report"
fi

exit $fail
