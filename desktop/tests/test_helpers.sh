# shellcheck shell=bash
# Sourced by the desktop tests: a work folder that goes away on exit, failure
# reports, and stand-in programs that record how they were started.
# shellcheck disable=SC2034 # read by the test that sources this
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bad() {
  echo "FAIL $*"
  fail=1
}

# fake_program DIR PROGRAM: a stand-in for PROGRAM in DIR. Each run leaves a file
# $work/runs/PROGRAM.* holding its arguments, each followed by '|'; the file is
# written elsewhere and moved there whole, so it is never seen half written.
fake_program() {
  mkdir -p "$work/runs"
  cat >"$1/$2" <<EOS
#!/bin/sh
t=\$(mktemp '$work/tmp.XXXXXX')
for a do printf '%s|' "\$a"; done >"\$t"
mv "\$t" "$work/runs/$2.\${t##*.}"
EOS
  chmod +x "$1/$2"
}

# runs PROGRAM END: the runs of PROGRAM so far, sorted, each ended by END.
runs() {
  local f content
  for f in "$work/runs/$1".*; do
    [ -e "$f" ] || continue
    content=$(cat "$f" && echo x)
    printf '%s\0' "${content%x}"
  done | sort -z | tr '\0' "$2"
}
