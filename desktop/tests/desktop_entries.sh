#!/usr/bin/env bash
# The application entries: each passes desktop-file-validate without a word,
# and a launcher that starts it with selected paths (gio launch, as a file
# manager's "Open with" does) hands the program exactly those paths.
set -euo pipefail
src=$1
fail=0

for entry in "$src"/applications/*.desktop; do
  report=$(desktop-file-validate "$entry" 2>&1) || true
  if [ -n "$report" ]; then
    echo "FAIL desktop-file-validate $entry:"
    echo "$report"
    fail=1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/sel" "$work/runs"
# Fake programs: each run writes a file of its own holding its arguments,
# each followed by '|'.
for entry in "$src"/applications/*.desktop; do
  program=$(basename "$entry" .desktop)
  cat >"$work/bin/$program" <<EOF
#!/bin/sh
for a do printf '%s|' "\$a"; done >"\$(mktemp "$work/runs/$program.XXXXXX")"
EOF
  chmod +x "$work/bin/$program"
done

quoted="$work/sel/it's \"a b\""
cyrillic="$work/sel/Папка с файлами"
broken="$work/sel/line
break"
mkdir "$cyrillic"
touch "$quoted" "$broken"

RS=$'\x1e'
# The runs of PROGRAM so far, sorted, each ended by RS.
runs() {
  local f content
  for f in "$work/runs/$1".*; do
    [ -e "$f" ] || continue
    content=$(cat "$f" && echo x)
    printf '%s\0' "${content%x}"
  done | sort -z | tr '\0' "$RS"
}

# check PROGRAM EXPECTED PATHS...: launches PROGRAM's entry with PATHS and
# expects the runs EXPECTED (as printed by runs).
check() {
  local program=$1 expected=$2 got=""
  shift 2
  rm -f "$work/runs/$program".*
  if ! PATH="$work/bin:$PATH" gio launch "$src/applications/$program.desktop" "$@"; then
    echo "FAIL gio launch $program"
    fail=1
    return
  fi
  for _ in $(seq 50); do
    got=$(runs "$program")
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  echo "FAIL launching $program with $*:"
  echo "expected: ${expected//$RS/ ;; }"
  echo "got:      ${got//$RS/ ;; }"
  fail=1
}

for program in foldertwin bytetwin filecipher namecopy parentopen; do
  check "$program" "$quoted|$broken|$cyrillic|$RS" "$quoted" "$broken" "$cyrillic"
done
# The viewer shows one file: the launcher starts one window per file.
check hexview "$(printf '%s|\0%s|\0' "$quoted" "$cyrillic" | sort -z | tr '\0' "$RS")" "$quoted" "$cyrillic"
check fitcalc "$RS"

exit $fail
