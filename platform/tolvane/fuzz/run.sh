#!/usr/bin/env bash
# Builds the RAW frame decoder fuzzer with clang-14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs it.
#   platform/tolvane/fuzz/run.sh [seconds] [build dir]
# Seeds: small frames of our coding written by make_seeds.cpp.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
TOLVANE="$(cd "$HERE/.." && pwd)"
ROOT="$(cd "$TOLVANE/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-tolvane}"
mkdir -p "$OUT/corpus"

SOURCES=("$TOLVANE"/*.cpp)
FLAGS=(-std=c++20 -g -O1 -fno-trapping-math -I "$TOLVANE/include")
clang++-14 "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "$HERE/fuzz_raw_frame.cpp" "${SOURCES[@]}" -lpthread -o "$OUT/fuzz_raw_frame"
if [ -z "$(ls -A "$OUT/corpus")" ]; then
  clang++-14 "${FLAGS[@]}" "$HERE/make_seeds.cpp" "${SOURCES[@]}" -lpthread -o "$OUT/make_seeds"
  "$OUT/make_seeds" "$OUT/corpus"
fi
"$OUT/fuzz_raw_frame" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus"
