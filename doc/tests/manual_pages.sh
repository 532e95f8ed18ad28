#!/usr/bin/env bash
# Each manual page renders without a single warning from groff and man, and
# its NAME line gives the whatis entry that apropos and lintian read.
set -euo pipefail
dir=$1
shift
fail=0
bad() {
  echo "FAIL $*"
  fail=1
}

for manual in "$@"; do
  page=$dir/$manual.1
  [ -s "$page" ] || {
    bad "$manual: no page $page"
    continue
  }
  warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || bad "$manual: groff: $warnings"
  # man as a user runs it: from the compressed page, with its own checks on.
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page.gz" 2>"$dir/$manual.err")
  [ ! -s "$dir/$manual.err" ] || bad "$manual: man: $(cat "$dir/$manual.err")"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES; do
    grep -qx "$section" <<<"$text" || bad "$manual: no $section section"
  done
  whatis=$(lexgrog "$page" 2>&1) || bad "$manual: lexgrog: $whatis"
  [[ $whatis == *": \"$manual - "* ]] || bad "$manual: whatis entry: $whatis"
done
exit $fail
