#!/usr/bin/env bash
# Runs the fit search and sort benchmark and prints its figures and the ratios to std::stable_sort.
# `./kit.sh bench` builds the binary into build/; BUILD_DIR picks another build, as for the other
# benchmarks.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${BUILD_DIR:-build}/bench/fitcalc_bench"
[ -x "$bin" ] || { echo "missing $bin: build with -DKIT_BENCH=ON" >&2; exit 1; }

csv=$("$bin" --benchmark_format=csv "$@" 2>/dev/null)
echo "$csv" | awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
  {
    name = $1; gsub(/"/, "", name); ms[name] = $col["cpu_time"]
    rows[name] = $col["\"rows\""]; bpr[name] = $col["\"bytes_per_row\""]; peak[name] = $col["\"peak_bytes_per_row\""]
  }
  END {
    printf "search, 1,000,000 rows:        %8.1f ms  %5.1f bytes held a row", ms["BM_Search"], bpr["BM_Search"]
    if (peak["BM_Search"] != "") printf ", peak %.1f bytes a row", peak["BM_Search"]
    printf "\n"
    printf "sort by remainder:             %8.1f ms  (std::stable_sort of the remainders: %.1f ms, ratio %.2f)\n",
      ms["BM_SortRows/0"], ms["BM_StableSortRemainders"], ms["BM_SortRows/0"] / ms["BM_StableSortRemainders"]
    printf "sort by sizes text:            %8.1f ms  (std::stable_sort of the texts: %.1f ms, ratio %.2f)\n",
      ms["BM_SortRows/1"], ms["BM_StableSortSizesTexts"], ms["BM_SortRows/1"] / ms["BM_StableSortSizesTexts"]
    printf "rows after a sort:             %8.1f bytes held a row (goal: under 64)\n", bpr["BM_SortRows/1"]
  }'
