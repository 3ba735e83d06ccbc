#!/usr/bin/env bash
# Builds the sequence file-parser fuzzer (DPX headers, WAV chunks, the header
# check in front of the image library) with
# clang-14 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it.
#   sdk/advanced_api/sequence/fuzz/run.sh [seconds] [build dir]
# Seeds: a DPX frame from oiiotool and ffmpeg and WAV files from sox, plain
# and extensible (when installed), in <build dir>/corpus, each behind its
# selector byte.
set -euo pipefail
SECONDS_TO_RUN="${1:-120}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SEQ="$(cd "$HERE/.." && pwd)"
API="$(cd "$SEQ/.." && pwd)"
ROOT="$(cd "$API/../.." && pwd)"
OUT="${2:-$ROOT/build/fuzz-seq}"
mkdir -p "$OUT/corpus"

# The image library's module beside the harness, where the readers load it.
clang++-14 -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -shared -fPIC \
  -fvisibility=hidden -I "$API" "$SEQ/imagelib/ImageLibraryModule.cpp" -lOpenImageIO -lOpenImageIO_Util \
  -o "$OUT/libFendrelImageIO.so"
clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$API" -I "$API/include" -I "$ROOT/platform/os/include" -I "$ROOT/platform/grvn/include" \
  -isystem /usr/include/OpenEXR -isystem /usr/include/Imath \
  "$HERE/fuzz_dpx_wav.cpp" "$SEQ/SeqReader.cpp" "$SEQ/SeqFrameDecoder.cpp" "$SEQ/ExrFileStream.cpp" \
  "$SEQ/SeqReaderBuf.cpp" "$SEQ/SeqFileInfo.cpp" "$SEQ/SeqImageUtil.cpp" "$SEQ/SeqImageLibrary.cpp" \
  "$SEQ/SeqDpxHeader.cpp" "$SEQ/SeqAudioReader.cpp" "$SEQ/SeqExrDecode.cpp" "$SEQ/ExrZip.cpp" \
  "$API/base/PathUtils.cpp" "$ROOT/platform/os/Text.cpp" "$ROOT/platform/os/PathText.cpp" \
  -lOpenEXR-3_1 -lIex-3_1 -lIlmThread-3_1 -lImath-3_1 -ldeflate -ldl -lpthread \
  -o "$OUT/fuzz_dpx_wav"

if [ -z "$(ls -A "$OUT/corpus")" ]; then
  seed() { { printf "\\x$1"; cat "$2"; } > "$OUT/corpus/$3"; rm -f "$2"; }
  if command -v oiiotool >/dev/null; then
    oiiotool --pattern constant:color=0.5,0.25,0.125 8x4 3 -d uint10 --attrib oiio:Endian big -o "$OUT/s10.dpx"
    cp "$OUT/s10.dpx" "$OUT/h10.dpx"
    seed 00 "$OUT/s10.dpx" dpx10
    oiiotool --pattern constant:color=0.5,0.25,0.125 8x4 3 -d uint10 -o "$OUT/l10.dpx"
    seed 00 "$OUT/l10.dpx" dpx10le
    seed 02 "$OUT/h10.dpx" header10
    oiiotool --pattern constant:color=0.5,0.25,0.125 8x4 4 -d uint16 -o "$OUT/h16.dpx"
    seed 02 "$OUT/h16.dpx" header16
  fi
  if command -v ffmpeg >/dev/null; then
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=6x4 -frames:v 1 -pix_fmt rgb48be "$OUT/s16.dpx"
    seed 00 "$OUT/s16.dpx" dpx16
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=6x4 -frames:v 1 -pix_fmt rgb48le "$OUT/l16.dpx"
    seed 00 "$OUT/l16.dpx" dpx16le
  fi
  if command -v sox >/dev/null; then
    sox -n -r 48000 -b 24 -c 3 -t wavpcm "$OUT/s.wav" synth 1700s sine 440
    seed 01 "$OUT/s.wav" wav24
    sox -n -r 48000 -b 24 -c 3 -t wav "$OUT/e.wav" synth 1700s sine 440
    seed 01 "$OUT/e.wav" wav24extensible
  fi
fi
"$OUT/fuzz_dpx_wav" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 "$OUT/corpus"
