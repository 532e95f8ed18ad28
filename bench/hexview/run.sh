#!/usr/bin/env bash
# Open plus first paint of a 1 KiB file and of a 1 TiB sparse file, in one run; prints
# both and the ratios sparse/small of the medians (goal: at most 1.2). The CPU-time ratio
# is the steadier one on a busy machine. Then the find benchmark (search.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${BUILD_DIR:-build}/bench/hexview_bench"
[ -x "$bin" ] || { echo "missing $bin: build with -DKIT_BENCH=ON" >&2; exit 1; }
out=$(QT_QPA_PLATFORM=offscreen "$bin" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null)
echo "$out"
echo "$out" | awk '
  /small_1KiB_median/  { small = $2; small_cpu = $4; unit = $3 }
  /sparse_1TiB_median/ { sparse = $2; sparse_cpu = $4 }
  END {
    if (small == "" || sparse == "") { print "no figures"; exit 1 }
    printf "hexview open + first paint, median wall: 1 KiB %s %s, 1 TiB sparse %s %s, ratio %.2f\n",
      small, unit, sparse, unit, sparse / small
    printf "hexview open + first paint, median CPU:  1 KiB %s %s, 1 TiB sparse %s %s, ratio %.2f (goal <= 1.2)\n",
      small_cpu, unit, sparse_cpu, unit, sparse_cpu / small_cpu
  }'
# Then find: throughput against grep over a 2 GiB file, and a 1 TiB sparse file.
bench/hexview/search.sh
