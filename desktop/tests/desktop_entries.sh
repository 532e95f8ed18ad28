#!/usr/bin/env bash
# The application entries: each passes desktop-file-validate without a word,
# and a launcher that starts it with selected paths (gio launch, as a file
# manager's "Open with" does) hands the program exactly those paths.
set -euo pipefail
src=$1
source "${BASH_SOURCE%/*}/test_helpers.sh"

for entry in "$src"/applications/*.desktop; do
  report=$(desktop-file-validate "$entry" 2>&1) || true
  if [ -n "$report" ]; then
    bad "desktop-file-validate $entry:"
    echo "$report"
  fi
done

mkdir "$work/bin" "$work/sel"
ID_PREFIX=org.example.kit.
for entry in "$src"/applications/*.desktop; do
  name=$(basename "$entry" .desktop)
  [[ $name == "$ID_PREFIX"* ]] || bad "$entry: not named by a reverse-domain id"
  fake_program "$work/bin" "${name#"$ID_PREFIX"}"
done

quoted="$work/sel/it's \"a b\""
cyrillic="$work/sel/Папка с файлами"
broken="$work/sel/line
break"
mkdir "$cyrillic"
touch "$quoted" "$broken"

RS=$'\x1e'

# check PROGRAM EXPECTED PATHS...: launches PROGRAM's entry with PATHS and
# expects the runs EXPECTED (as printed by runs, each ended by RS).
check() {
  local program=$1 expected=$2 got=""
  shift 2
  rm -f "$work/runs/$program".*
  if ! PATH="$work/bin:$PATH" gio launch "$src/applications/$ID_PREFIX$program.desktop" "$@"; then
    bad "gio launch $program"
    return
  fi
  for _ in $(seq 50); do
    got=$(runs "$program" "$RS")
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  bad "launching $program with $*:"
  echo "expected: ${expected//$RS/ ;; }"
  echo "got:      ${got//$RS/ ;; }"
}

for program in foldertwin bytetwin filecipher namecopy parentopen; do
  check "$program" "$quoted|$broken|$cyrillic|$RS" "$quoted" "$broken" "$cyrillic"
done
# The viewer shows one file: the launcher starts one window per file.
check hexview "$(printf '%s|\0%s|\0' "$quoted" "$cyrillic" | sort -z | tr '\0' "$RS")" "$quoted" "$cyrillic"
check fitcalc "$RS"

exit $fail
