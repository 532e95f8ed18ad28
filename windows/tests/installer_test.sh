#!/bin/sh
# Installs the per-user installer silently into the test prefix, checks what it put
# there, uninstalls and checks that all of it went and nothing of the user's did.
# usage: installer_test.sh SETUP.exe WINE-RUN
set -u
setup=$1
run=$2
fail() { echo "FAIL: $*"; status=1; }
status=0
# The prefix wine-run.sh uses, for the tools called here directly too.
export WINEPREFIX="${KIT_WINEPREFIX:-${WINEPREFIX:-$(dirname "$run")/wineprefix}}"
users="$("$run" cmd /c echo %USERPROFILE% | tr -d '\r')"
profile="$(WINEDEBUG=-all "${KIT_WINE:-/usr/lib/wine/wine64}" winepath -u "$users" 2>/dev/null)"
[ -n "$profile" ] || profile="${WINEPREFIX}/drive_c/users/$(id -un)"
dir="$profile/AppData/Local/Programs/kit"

"$run" "$setup" /S
for f in foldertwin.exe bytetwin.exe hexview.exe fitcalc.exe filecipher.exe namecopy.exe parentopen.exe \
  Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
for key in '*\shell\kit.hexview' '*\shell\kit.filecipher' '*\shell\kit.bytetwin' 'Directory\shell\kit.bytetwin' \
  'Directory\shell\kit.foldertwin'; do
  "$run" reg query "HKCU\Software\Classes\\$key\command" >/dev/null 2>&1 || fail "no action $key"
done
ls "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/kit/" | grep -q 'Двойники папок' ||
  fail "no Start-menu entry"
"$run" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kit' >/dev/null 2>&1 ||
  fail "no uninstall entry"
ls "$profile/AppData/Roaming/Microsoft/Windows/SendTo/" | grep -q 'Копирование путей' || fail "no Send To entry"

echo kept >"$dir/users-own-file.txt"
"$run" "$(WINEDEBUG=-all "${KIT_WINE:-/usr/lib/wine/wine64}" winepath -w "$dir/uninstall.exe")" /S
# The uninstaller runs from a copy of itself that the first process does not wait for.
for _ in $(seq 60); do [ -f "$dir/hexview.exe" ] || [ -f "$dir/uninstall.exe" ] || break; sleep 1; done
sleep 2
[ -f "$dir/users-own-file.txt" ] || fail "the user's file was removed"
left=$(find "$dir" -type f ! -name users-own-file.txt | head -5)
[ -z "$left" ] || fail "left behind: $left"
for key in '*\shell\kit.hexview' '*\shell\kit.filecipher' '*\shell\kit.bytetwin' 'Directory\shell\kit.bytetwin' \
  'Directory\shell\kit.foldertwin'; do
  "$run" reg query "HKCU\Software\Classes\\$key" >/dev/null 2>&1 && fail "action left: $key"
done
[ -e "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/kit" ] && fail "Start-menu folder left"
"$run" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kit' >/dev/null 2>&1 &&
  fail "uninstall entry left"
ls "$profile/AppData/Roaming/Microsoft/Windows/SendTo/" | grep -q 'Копирование путей' && fail "Send To entry left"
rm -rf "$dir"
[ $status -eq 0 ] && echo "installer installs and uninstalls cleanly"
exit $status
