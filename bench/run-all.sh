#!/usr/bin/env bash
# Runs every benchmark in turn (bench/*/run.sh); each prints its own figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in bench/*/run.sh; do
  [ -e "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done
