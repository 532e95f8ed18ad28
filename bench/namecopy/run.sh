#!/usr/bin/env bash
# namecopy with 1,000 paths against `xclip -i` with the same text, timed from the start
# of the copy until `xclip -o` pastes the text back. `./kit.sh bench` builds into build/;
# BUILD_DIR picks another build, ROUNDS the number of rounds. Runs itself under xvfb-run
# when there is no display.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${BUILD_DIR:-build}")
bin=$build/bench/namecopy-bench
[ -x "$bin" ] || { echo "$bin is missing: build with -DKIT_BENCH=ON (./kit.sh bench)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
exec "$bin" "$build/bin/namecopy" "${ROUNDS:-40}"
