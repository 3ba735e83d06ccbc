#!/usr/bin/env bash
# Builds the MXF reader fuzzer with clang-14 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it.
#   platform/grvn/fuzz/run.sh [seconds] [build dir]
# Seeds: small MXF files made by ffmpeg (when installed) in <build dir>/corpus.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
GRVN="$(cd "$HERE/.." && pwd)"
ROOT="$(cd "$GRVN/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-grvn}"
mkdir -p "$OUT/corpus"

SOURCES=(
  "$HERE/fuzz_mxf_reader.cpp"
  "$GRVN/BER.cpp" "$GRVN/KLV.cpp" "$GRVN/KLVWriter.cpp" "$GRVN/Partition.cpp" "$GRVN/Primer.cpp"
  "$GRVN/LocalSet.cpp" "$GRVN/RIP.cpp" "$GRVN/Index.cpp" "$GRVN/HeaderMetadata.cpp" "$GRVN/MetadataRoot.cpp"
  "$GRVN/EssenceFormat.cpp" "$GRVN/MasterMetadata.cpp" "$GRVN/RandomReaderCore.cpp" "$GRVN/RandomReader.cpp"
  "$GRVN/PartialReader.cpp" "$ROOT/platform/os/Text.cpp"
)
clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$GRVN/include" -I "$ROOT/platform/os/include" "${SOURCES[@]}" -o "$OUT/fuzz_mxf_reader"

if command -v ffmpeg >/dev/null && [ -z "$(ls -A "$OUT/corpus")" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=48000 \
    -t 0.12 -c:v mpeg2video -c:a pcm_s16le "$OUT/corpus/mpeg2.mxf"
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -t 0.12 \
    -c:v libx264 -x264-params keyint=1 "$OUT/corpus/h264.mxf"
fi
"$OUT/fuzz_mxf_reader" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus"

# The acquisition-metadata parser/coder and ANC packet forms.
ANC_SOURCES=(
  "$HERE/fuzz_anc.cpp"
  "$GRVN/AcquisitionMetadata.cpp" "$GRVN/AcquisitionMetadataModel.cpp" "$GRVN/AncPackets.cpp"
  "$GRVN/MetadataRoot.cpp" "$GRVN/ValueTypes.cpp" "$GRVN/BER.cpp" "$GRVN/KLV.cpp" "$GRVN/KLVWriter.cpp"
  "$ROOT/platform/os/Text.cpp"
)
clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$GRVN/include" -I "$ROOT/platform/os/include" "${ANC_SOURCES[@]}" -o "$OUT/fuzz_anc"
mkdir -p "$OUT/corpus-anc"
"$OUT/fuzz_anc" -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus-anc"
