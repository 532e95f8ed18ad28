#!/usr/bin/env bash
# Find throughput: a text that does not occur, over a cached file of 2 GiB of mixed
# binary and text (files from /usr), by the viewer's search and by `grep -c -F -a`, best
# of 3 each, in one run (goal: at least grep's throughput); then the 1 TiB sparse file
# with one match in its last MiB (goal: under 3 s). FILE may name a file to use instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${BUILD_DIR:-build}/bench/hexview_search_bench"
[ -x "$bin" ] || { echo "missing $bin: build with -DKIT_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/hexview-search-XXXXXX")
trap 'rm -rf "$work"' EXIT
file="${1:-}"
if [ -z "$file" ]; then
  file="$work/mixed-2GiB.bin"
  # Cycle over the files below /usr until the file holds 2 GiB.
  while [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -lt $((2 << 30)) ]; do
    find /usr/lib /usr/share /usr/bin -type f -size +4k 2>/dev/null | head -n 20000 | xargs -d '\n' cat 2>/dev/null >>"$file" || true
  done
  truncate -s $((2 << 30)) "$file"
fi
pattern="kit hexview: this text is absent"
if grep -q -F -a "$pattern" "$file"; then echo "the pattern occurs in $file" >&2; exit 1; fi
cat "$file" >/dev/null  # into the page cache

"$bin" scan "$file" "$pattern" 3 | tee "$work/ours"
best=
best_cpu=
TIMEFORMAT='%R %U %S'
for _ in 1 2 3; do
  read -r wall user sys < <({ time grep -c -F -a "$pattern" "$file" >/dev/null; } 2>&1 || true)
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
  best=$(awk -v a="$wall" -v b="${best:-1e30}" 'BEGIN { print (a < b ? a : b) }')
  best_cpu=$(awk -v a="$cpu" -v b="${best_cpu:-1e30}" 'BEGIN { print (a < b ? a : b) }')
done
size=$(stat -c %s "$file")
ours_wall=$(sed -n 's/.*wall [0-9.]* s (\([0-9.]*\) GiB\/s).*/\1/p' "$work/ours")
ours_cpu=$(sed -n 's/.*CPU [0-9.]* s (\([0-9.]*\) GiB\/s).*/\1/p' "$work/ours")
awk -v s="$size" -v t="$best" -v c="$best_cpu" -v ow="$ours_wall" -v oc="$ours_cpu" 'BEGIN {
  gib = s / 1073741824
  printf "grep -c -F -a, best of 3: wall %.3f s (%.2f GiB/s), CPU %.3f s (%.2f GiB/s)\n", t, gib / t, c, gib / c
  printf "hexview find / grep throughput: wall %.2fx, CPU %.2fx (goal >= 1.0x)\n", ow / (gib / t), oc / (gib / c)
}'
"$bin" sparse "$work"
