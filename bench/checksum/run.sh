#!/usr/bin/env bash
# CRC-32 throughput against zlib and libdeflate, and FileCrc of a cached 1 GiB file
# against the same bytes in memory. `./kit.sh bench` builds the binary into build/;
# BUILD_DIR picks another build, extra arguments go to the benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${BUILD_DIR:-build}/bench/crc_bench
[ -x "$bin" ] || { echo "$bin is missing: build with -DKIT_BENCH=ON (./kit.sh bench)" >&2; exit 1; }
exec "$bin" --benchmark_repetitions=5 "$@"
