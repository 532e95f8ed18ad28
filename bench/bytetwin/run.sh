#!/usr/bin/env bash
# Start-to-finished-list time of bytetwin's engine against jdupes, fdupes and rmlint on
# three generated trees, with the page cache warm, the tools taking turns in every round:
#   A  A_FILES files of mixed sizes up to A_MAX bytes, about A_DUP % in groups of copies
#   B  B_FILES files of B_SIZE bytes, B_DUP % of them copies (big-file throughput)
#   C  C_FILES files of C_SIZE bytes, C_DUP % copies, the rest all different (one size)
# Prints the median wall time of each tool, its peak memory, and our time as a ratio of
# each peer's; then our peak memory per row over tree A.
#
# Environment: BUILD_DIR (default build), TREE_ROOT (default /tmp/bytetwin-bench),
# ROUNDS (default 3), TREES (default "A B C"), PEERS (default "jdupes fdupes rmlint"),
# and the tree sizes above. Trees are kept between runs and rebuilt when a size changes.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${BUILD_DIR:-build}
TREE_ROOT=${TREE_ROOT:-/tmp/bytetwin-bench}
ROUNDS=${ROUNDS:-3}
TREES=${TREES:-"A B C"}
PEERS=${PEERS:-"jdupes fdupes rmlint"}
A_FILES=${A_FILES:-200000} A_MAX=${A_MAX:-1048576} A_DUP=${A_DUP:-20}
B_FILES=${B_FILES:-20} B_SIZE=${B_SIZE:-268435456} B_DUP=${B_DUP:-50}
C_FILES=${C_FILES:-50000} C_SIZE=${C_SIZE:-16384} C_DUP=${C_DUP:-2}

ours=$BUILD_DIR/bench/bytetwin-bench
make_tree=$BUILD_DIR/bench/bytetwin-make-tree
for tool in "$ours" "$make_tree"; do
  [ -x "$tool" ] || { echo "$tool is missing: build with -DKIT_BENCH=ON (./kit.sh bench)" >&2; exit 1; }
done
for peer in $PEERS; do
  command -v "$peer" >/dev/null || { echo "$peer is missing: apt-get install $peer" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$TREE_ROOT"

tree_args() {
  case $1 in
    A) echo "mixed $A_FILES $A_DUP $A_MAX" ;;
    B) echo "samesize $B_FILES $B_DUP $B_SIZE" ;;
    C) echo "samesize $C_FILES $C_DUP $C_SIZE" ;;
  esac
}

# Builds the tree unless one of the same parameters is there, then reads it once so
# every tool starts with the page cache warm.
prepare_tree() {
  local dir=$TREE_ROOT/$1 args
  args=$(tree_args "$1")
  if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$args" ]; then
    echo "building tree $1 ($args) in $dir"
    rm -rf "$dir" "$dir.stamp"
    # shellcheck disable=SC2086
    "$make_tree" "$dir" $args
    echo "$args" >"$dir.stamp"
  fi
  find "$dir" -type f -print0 | xargs -0 cat >/dev/null
}

# Each tool as users run it: recursive, duplicate groups only. jdupes leaves empty files
# out unless told otherwise, and rmlint reports them apart from the duplicates.
command_of() {
  case $1 in
    ours) echo "$ours $2" ;;
    jdupes) echo "jdupes -r -q $2" ;;
    fdupes) echo "fdupes -r -q $2" ;;
    rmlint) echo "rmlint -T df -o fdupes $2" ;;
  esac
}

# run TOOL TREE: appends "seconds peak_kib" to $work/TREE.TOOL
run() {
  local out=$work/$2.$1
  # shellcheck disable=SC2046
  /usr/bin/time -f "%e %M" -o "$out.time" $(command_of "$1" "$TREE_ROOT/$2") >"$out.stdout" 2>"$out.stderr" || {
    echo "$1 failed on tree $2:" >&2
    cat "$out.stderr" >&2
    exit 1
  }
  tail -n 1 "$out.time" >>"$out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tools=(ours $PEERS)
for tree in $TREES; do
  prepare_tree "$tree"
  for ((round = 0; round < ROUNDS; round++)); do
    # Each round starts with another tool, so no tool always runs first or last.
    for ((i = 0; i < ${#tools[@]}; i++)); do
      run "${tools[(i + round) % ${#tools[@]}]}" "$tree"
    done
  done
  echo "tree $tree: $(head -n 1 "$work/$tree.ours.stdout")"
done

printf '\n%-5s %-8s %10s %10s %14s\n' tree tool "median s" "peak MiB" "ours / tool"
for tree in $TREES; do
  ours_s=$(cut -d' ' -f1 "$work/$tree.ours" | median)
  for tool in "${tools[@]}"; do
    s=$(cut -d' ' -f1 "$work/$tree.$tool" | median)
    kib=$(cut -d' ' -f2 "$work/$tree.$tool" | sort -n | tail -n 1)
    ratio=$(awk -v a="$ours_s" -v b="$s" 'BEGIN { printf (b > 0 ? "%.2fx" : "-"), a / b }')
    printf '%-5s %-8s %10.2f %10.1f %14s\n' "$tree" "$tool" "$s" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$ratio"
  done
done

if [[ " $TREES " == *" A "* ]]; then
  empty=$work/empty
  mkdir "$empty"
  /usr/bin/time -f "%M" -o "$work/empty.time" "$ours" "$empty" >/dev/null
  base=$(tail -n 1 "$work/empty.time")
  peak=$(cut -d' ' -f2 "$work/A.ours" | sort -n | tail -n 1)
  rows=$(awk '{ print $2 }' "$work/A.ours.stdout")
  awk -v p="$peak" -v b="$base" -v n="$rows" \
    'BEGIN { printf "\npeak memory over tree A: %.1f MiB for %d rows, %.0f bytes per row beyond the empty run\n", p / 1024, n, (p - b) * 1024 / n }'
fi
