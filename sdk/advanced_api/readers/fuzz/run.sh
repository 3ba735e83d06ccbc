#!/usr/bin/env bash
# Builds the QuickTime atom reader fuzzer with clang-14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs it.
#   sdk/advanced_api/readers/fuzz/run.sh [seconds] [build dir]
# Seeds: small QuickTime files made by ffmpeg (when installed) in <build dir>/corpus.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
READERS="$(cd "$HERE/.." && pwd)"
ROOT="$(cd "$READERS/../../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-mov}"
mkdir -p "$OUT/corpus"

clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT/sdk/advanced_api" -I "$ROOT/platform/os/include" \
  "$HERE/fuzz_mov_atoms.cpp" "$READERS/MovAtomParser.cpp" "$READERS/../base/ConsoleLine.cpp" \
  "$ROOT/platform/os/Text.cpp" \
  -o "$OUT/fuzz_mov_atoms"

if command -v ffmpeg >/dev/null && [ -z "$(ls -A "$OUT/corpus")" ]; then
  ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
  ff -f lavfi -i testsrc=size=32x16:rate=24000/1001 -f lavfi -i sine=r=48000 -t 0.05 \
    -c:v prores_ks -profile:v 3 -c:a pcm_s24le -timecode 01:00:00:00 "$OUT/corpus/hq.mov"
  ff -f lavfi -i testsrc=size=32x16:rate=30000/1001 -f lavfi -i sine=r=96000 -t 0.05 \
    -c:v prores_ks -profile:v 4 -c:a pcm_s24le -ar 96000 -timecode "00:59:59;28" "$OUT/corpus/df.mov"
  ff -f lavfi -i testsrc=size=32x16:rate=25 -t 0.05 -vf setsar=4/3 -c:v prores_ks -profile:v 0 \
    -movflags use_metadata_tags -metadata org.smpte.rdd18.camera.isosensitivity=800 \
    -metadata org.smpte.rdd18.monitoring.basecurve=Rec709 "$OUT/corpus/keys.mov"
fi
# The reader traces each scan on standard error: closed for the run (reports
# still reach the terminal through libFuzzer's own copy of it).
"$OUT/fuzz_mov_atoms" -close_fd_mask=2 -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus"
