#!/usr/bin/env bash
# The soak of the duplicate finders: each finder window (offscreen) through BATCHES batches
# (300 by default) over a tree another thread keeps changing, with second starts handing
# paths over, keep rules choosing some checks, deletes going to a private trash and some
# undone, and checked files replaced by links in some file batches; the tree mixes owners
# (when run as root), modes, attributes and ACLs, and folders are swapped for links out of
# the tree between a command's question and its work. Every batch is checked (rows against
# the disk, trash against what was checked, what an undo brought back against what went,
# links against the copies kept, nothing outside the tree touched, no path's owner, mode or
# attributes changed and no file's bytes lost by Delete, Undo or the replacement by links,
# resident memory).
#   bench/soak.sh [BATCHES]
# Environment: BUILD_DIR (default build; build-sanitize for the sanitized build), KINDS
# (default "folder file"), FILES (tree size, default 300), SEED (default 1), RSS_BOUND_MIB
# (growth allowed after the warm-up; the program's default: 8, 32 in a sanitized build), WORK (a folder
# for the trees, default /tmp). Runs at low priority; exits 1 when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."

BATCHES=${1:-300}
BUILD_DIR=${BUILD_DIR:-build}
KINDS=${KINDS:-"folder file"}
FILES=${FILES:-300}
SEED=${SEED:-1}
WORK=${WORK:-/tmp}
soak=$BUILD_DIR/bench/finder-soak
[ -x "$soak" ] || { echo "$soak is missing: ./kit.sh soak builds it" >&2; exit 1; }

failed=()
for kind in $KINDS; do
  echo "== $kind finder, $BATCHES batches"
  work=$(mktemp -d "$WORK/finder-soak-$kind-XXXXXX")
  if ! QT_QPA_PLATFORM=offscreen nice "$soak" --kind "$kind" --batches "$BATCHES" --files "$FILES" --seed "$SEED" \
    ${RSS_BOUND_MIB:+--rss-bound-mib "$RSS_BOUND_MIB"} --work "$work"; then
    failed+=("$kind")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "The soak failed for: ${failed[*]}" >&2
  exit 1
fi
