#!/usr/bin/env bash
# Installs the dependencies, builds the release configuration and runs the
# newest program there is. Until the GUI and the exporter exist, that is the
# EDL benchmark over the engine (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON
cmake --build "$dir" -j "$(nproc)"
if [ -x "$dir/gui/quillmar" ]; then exec "$dir/gui/quillmar" "$@"; fi
if [ -x "$dir/command/tarnwick" ]; then exec "$dir/command/tarnwick" "$@"; fi
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
