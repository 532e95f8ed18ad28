#!/usr/bin/env bash
# foldertwin benchmarks, each against its reference in the same run:
#   1. scan of a generated tree (FOLDERS folders, FILES files) against `du -s`
#   2. sorting a million rows against std::stable_sort over the same texts
#   3. the pass's checksum throughput against FileCrc alone; a run of one size
#   4. the window's memory per row, holding a million rows (offscreen)
# Usage: bench/foldertwin/run.sh [FOLDERS [FILES]]   (defaults 100000 and 1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
FOLDERS=${1:-100000}
FILES=${2:-1000000}
TOOL=$BUILD/bench/foldertwin_bench_tool
BENCH=$BUILD/bench/foldertwin_bench
for b in "$TOOL" "$BENCH"; do
  [ -x "$b" ] || { echo "missing $b: build with -DKIT_BENCH=ON" >&2; exit 1; }
done
TREE=$(mktemp -d /tmp/foldertwin-bench.XXXXXX)
CSV=$(mktemp /tmp/foldertwin-bench-csv.XXXXXX)
trap 'rm -rf "$TREE" "$CSV"' EXIT

echo "-- scan: $FOLDERS folders, $FILES files"
"$TOOL" maketree "$TREE/t" "$FOLDERS" "$FILES"
du -s "$TREE/t" >/dev/null  # the same warm cache for both
best_du=""
best_scan=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  du -s "$TREE/t" >/dev/null
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$best_du" ] || [ "$ms" -lt "$best_du" ]; then best_du=$ms; fi
  ms=$("$TOOL" scan "$TREE/t" | awk '{printf "%d", $1}')
  if [ -z "$best_scan" ] || [ "$ms" -lt "$best_scan" ]; then best_scan=$ms; fi
done
awk -v s="$best_scan" -v d="$best_du" \
  'BEGIN { printf "scan %d ms, du -s %d ms: %.2fx du (goal: at most 1.5x)\n", s, d, s / d }'
rm -rf "$TREE/t"

echo "-- sorting, pass throughput, one-size run"
"$BENCH" --benchmark_out="$CSV" --benchmark_out_format=csv
awk -F, '
  /^"BM_SortRows\/[0-9]"/ { split($1, a, "/"); sort[a[2] + 0] = $3 }
  /^"BM_StdStableSortStrings\/[0-9]"/ { split($1, a, "/"); ref[a[2] + 0] = $3 }
  /^"BM_FileCrcAlone/ { crc = $3 }
  /^"BM_PassOverTwinTree\/2/ { pass = $3 }
  END {
    split("name folder crc size mark", names, " ")
    for (c = 0; c < 5; ++c)
      printf "sort by %-6s %7.1f ms, std::stable_sort %7.1f ms: %.2fx (goal: within 3x)\n", names[c + 1], sort[c], ref[c], sort[c] / ref[c]
    printf "pass checksum throughput %.2fx of FileCrc alone (goal: at least 0.8x)\n", crc / pass
  }' "$CSV"

echo "-- window memory"
"$TOOL" memory 1000000 | awk '{ print; if ($NF > 400) print "over the goal of 400 bytes per row"; else print "goal: under 400 bytes per row beyond the texts" }'
