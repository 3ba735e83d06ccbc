#!/usr/bin/env bash
# Builds the MXF validator fuzzer with clang-14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it.
#   sdk/advanced_api/mxf/fuzz/run.sh [seconds] [build dir]
# Seeds: a small frame-wrapped file made by ffmpeg (when installed).
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
MXF="$(cd "$HERE/.." && pwd)"
API="$(cd "$MXF/.." && pwd)"
ROOT="$(cd "$API/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-mxf}"
mkdir -p "$OUT/corpus-validator"

clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$API" -I "$API/include" -I "$ROOT/platform/os/include" -I "$ROOT/platform/grvn/include" \
  "$HERE/fuzz_validator.cpp" "$MXF/MxfValidator.cpp" "$API/base/PathUtils.cpp" "$ROOT/platform/os/Text.cpp" \
  -o "$OUT/fuzz_validator"

if command -v ffmpeg >/dev/null && [ -z "$(ls -A "$OUT/corpus-validator")" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=48000 \
    -t 0.12 -c:v mpeg2video -c:a pcm_s16le "$OUT/corpus-validator/mpeg2.mxf"
fi
"$OUT/fuzz_validator" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus-validator"
rm -f /tmp/fuzz_validator_*.mxf
