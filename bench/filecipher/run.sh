#!/usr/bin/env bash
# Enciphering a 1 GiB file to another file: filecipher's file run against
# `openssl enc -rc4` on the same input and key, alternating, best of ROUNDS each.
# Twice: in memory (tmpfs, so the cipher and the copying are what is timed) and on
# the disk under the build folder (what a user waits for). Ours flushes the file to
# the disk before it takes its name; the peer leaves that to the kernel, so it is
# timed once more followed by `sync FILE`, which gives the same guarantee.
# `./kit.sh bench` builds the helper into build/; BUILD_DIR picks another build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
bin=$build/bench/filecipher_run
[ -x "$bin" ] || { echo "$bin is missing: build with -DKIT_BENCH=ON (./kit.sh bench)" >&2; exit 1; }
rounds=${ROUNDS:-3}
key=0123456789abcdeffedcba9876543210 # 16 bytes: the peer's RC4 takes no other length
peer=(openssl enc -rc4 -provider legacy -provider default -nosalt -K "$key")

places=()
mem_room=$(df --output=avail -k /dev/shm 2>/dev/null | tail -1 || echo 0)
if [ "${mem_room:-0}" -gt $((3 * 1024 * 1024)) ]; then places+=("memory:$(mktemp -d /dev/shm/filecipher-bench.XXXXXX)"); fi
mkdir -p "$build/bench"
places+=("disk:$(mktemp -d "$build/bench/filecipher-data.XXXXXX")")
cleanup() { for p in "${places[@]}"; do rm -rf "${p#*:}"; done; }
trap cleanup EXIT

# Prints "wall user sys" seconds of one command.
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null; } 2>&1
}

best() { sort -n | head -1; }

source_file=""
for place in "${places[@]}"; do
  name=${place%%:*}
  dir=${place#*:}
  if [ -z "$source_file" ]; then
    head -c 1G /dev/urandom >"$dir/in"
    source_file=$dir/in
  else
    cp "$source_file" "$dir/in"
  fi
  cat "$dir/in" >/dev/null # the input is read from the cache by both
  ours_runs=()
  peer_runs=()
  synced_runs=()
  for _ in $(seq "$rounds"); do
    rm -f "$dir/ours" "$dir/peer" "$dir/peer-synced"
    sync
    ours_runs+=("$(timed "$bin" "$dir/in" "$dir/ours" "$key")")
    sync
    peer_runs+=("$(timed "${peer[@]}" -in "$dir/in" -out "$dir/peer")")
    sync
    synced_runs+=("$(timed sh -c '"$@" && sync "$0"' "$dir/peer-synced" "${peer[@]}" -in "$dir/in" -out "$dir/peer-synced")")
  done
  cmp -s "$dir/ours" "$dir/peer" || { echo "$name: outputs differ" >&2; exit 1; }
  rm -f "$dir/peer-synced"
  ours=$(printf '%s\n' "${ours_runs[@]}" | best)
  theirs=$(printf '%s\n' "${peer_runs[@]}" | best)
  synced=$(printf '%s\n' "${synced_runs[@]}" | best)
  echo "1 GiB to another file, $name ($dir), best of $rounds:"
  awk -v ours="$ours" -v peer="$theirs" -v synced="$synced" 'BEGIN {
    split(ours, o, " "); split(peer, p, " "); split(synced, q, " ")
    line = "  %-22s %6.2f s  (user %.2f s, sys %.2f s)  %5.0f MB/s\n"
    printf line, "filecipher", o[1], o[2], o[3], 1073.741824 / o[1]
    printf line, "openssl enc", p[1], p[2], p[3], 1073.741824 / p[1]
    printf line, "openssl enc + sync", q[1], q[2], q[3], 1073.741824 / q[1]
    printf "  ratio %.2fx the peer'"'"'s time, %.2fx with its file synced (goal: at most 1.00x)\n", o[1] / p[1], o[1] / q[1]
    printf "  processor time (user + sys) %.2fx the peer'"'"'s\n", (o[2] + o[3]) / (p[2] + p[3])
  }'
  rm -f "$dir/ours" "$dir/peer"
done
