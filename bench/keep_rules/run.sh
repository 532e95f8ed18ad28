#!/usr/bin/env bash
# The keep rules over a million rows; goal: each under one second.
# Usage: bench/keep_rules/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BENCH=${BUILD_DIR:-build}/bench/keep_rules_bench
[ -x "$BENCH" ] || { echo "missing $BENCH: build with -DKIT_BENCH=ON" >&2; exit 1; }
CSV=$(mktemp /tmp/keep-rules-bench.XXXXXX)
trap 'rm -f "$CSV"' EXIT
"$BENCH" --benchmark_out="$CSV" --benchmark_out_format=csv >/dev/null 2>&1
awk -F, '/^"BM_/ { gsub(/"/, "", $1); printf "%s: %.0f ms wall, %.0f ms CPU (goal: under 1000 ms)\n", $1, $3, $4 }' "$CSV"
