#!/usr/bin/env bash
# Builds Orvend's fuzzer with clang-14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it on mutated clip and reserve pairs:
# the header parse, the edit-unit scan, the copy and the footer.
#   src/fuzz/run.sh [seconds] [build dir]
# Seeds: interrupted pairs from the recorder-layout fixture writer.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-orvend}"
OS="$ROOT/platform/os"
GRVN="$ROOT/platform/grvn"
mkdir -p "$OUT/corpus"

clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT/src" -I "$OS/include" \
  "$HERE/fuzz_orvend.cpp" "$ROOT/src/Orvend.cpp" "$OS/Text.cpp" "$OS/FileLookup.cpp" "$OS/FileReplace.cpp" \
  "$OS/Format.cpp" "$OS/Time.cpp" -o "$OUT/fuzz_orvend"

if [ -z "$(ls -A "$OUT/corpus")" ]; then
  clang++-14 -std=c++20 -O1 -I "$ROOT/tests/support/recorder" -I "$GRVN/include" -I "$OS/include" \
    "$HERE/make_seeds.cpp" "$ROOT/tests/support/recorder/RecorderFixture.cpp" "$GRVN"/*.cpp "$OS"/*.cpp \
    -lpthread -o "$OUT/make_seeds"
  "$OUT/make_seeds" "$OUT/corpus"
fi

"$OUT/fuzz_orvend" -max_total_time="$SECONDS_TO_RUN" -max_len=400000 -rss_limit_mb=4096 -timeout=20 \
  -print_final_stats=1 "$OUT/corpus"
