#!/usr/bin/env bash
# Builds the camera gamma file (.ce2) walker fuzzer with clang-14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs it.
#   gui/GammaEditor/fuzz/run.sh [seconds] [build dir]
# Seeds: the small files of the import tests' fixture script in <build dir>/corpus.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
EDITOR="$(cd "$HERE/.." && pwd)"
ROOT="$(cd "$EDITOR/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-ce2}"
mkdir -p "$OUT/corpus"

QT_CFLAGS="$(pkg-config --cflags Qt6Core)"
QT_LIBS="$(pkg-config --libs Qt6Core)"
# shellcheck disable=SC2086
clang++-14 -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $QT_CFLAGS -I "$EDITOR" \
  "$HERE/fuzz_ce2.cpp" "$EDITOR/Ce2Parser.cpp" $QT_LIBS \
  -o "$OUT/fuzz_ce2"

if [ -z "$(ls -A "$OUT/corpus")" ]; then
  python3 "$EDITOR/tests/files/ce2_fixtures.py" "$OUT/corpus"
fi
"$OUT/fuzz_ce2" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus"
