#!/usr/bin/env bash
# Runs every benchmark in turn; each prints its own figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  [ "$(basename "$b")" = run-all.sh ] && continue
  echo "== $b"
  "$b" "$@"
done
for b in build/bench/*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b"
done
