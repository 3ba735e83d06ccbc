#!/usr/bin/env bash
# Tarnwick beside oiiotool and ffmpeg, as whole programs: a 4096 x 2160
# 16-bit DPX sequence to half-float OpenEXR (ZIP and NONE) and to 10-bit DPX.
# hyperfine times the runs (wall clock) after an untimed warm-up and the
# ratios oiiotool / tarnwick are printed; GNU time gives the CPU seconds,
# reported per frame. Tarnwick runs on one core and on all the cores the
# script may use, oiiotool with one thread on the same core and with all;
# the recording-codec MXF runs beside ffmpeg and libx264 at the same bit
# rate. "All cores" are those of the calling process: run the script under
# taskset to choose them; "one core" is the first of them.
#   bench/tarnwick_exr.sh [build folder] [frames] [runs]
# (build/release, 24 frames and every run "ZIP NONE DPX10 MXF" unless given;
# the folder must hold command/tarnwick). Figures from a sanitizer build say little.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
frames=${2:-24}
kinds=${3:-ZIP NONE DPX10 MXF}
tarnwick="$build/command/tarnwick"
for tool in hyperfine oiiotool /usr/bin/time "$tarnwick"; do
  command -v "$tool" > /dev/null || { echo "tarnwick_exr.sh: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dpx" "$work/out"
oiiotool --pattern fill:topleft=0.9,0.1,0.1:topright=0.1,0.9,0.1:bottomleft=0.1,0.1,0.9:bottomright=0.9,0.9,0.9 \
  4096x2160 3 -d uint16 -o "$work/dpx/S.00000.dpx"
for ((i = 1; i < frames; i++)); do cp "$work/dpx/S.00000.dpx" "$(printf '%s/dpx/S.%05d.dpx' "$work" "$i")"; done

# oiiotool converts the sequence frame by frame into half-float OpenEXR.
oiio() { oiiotool --threads "$1" --frames "0-$((frames - 1))" "$work/dpx/S.%05d.dpx" -d half \
  --compression "$2" -o "$work/out/O.%05d.exr"; }
tw() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/out" -O T --video EXR --depth 16 --compression "$1" \
  --resolution 4K --display 0 --duplication OVERWRITE; }
one=$(awk '/^Cpus_allowed_list/ { split($2, a, /[-,]/); print a[1] }' /proc/self/status)
tw1() { taskset -c "$one" bash -c "tw $1"; }
oiio1() { taskset -c "$one" bash -c "oiio 1 $1"; }
# 10-bit DPX: oiiotool writes each frame at 10 bits, tarnwick its DPX 10.
oiio10() { oiiotool --threads "$1" --frames "0-$((frames - 1))" "$work/dpx/S.%05d.dpx" -d uint10 \
  -o "$work/out/O.%05d.dpx"; }
tw10() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/out" -O T --video DPX --depth 10 \
  --resolution 4K --display 0 --duplication OVERWRITE; }
tw10_1() { taskset -c "$one" bash -c tw10; }
oiio10_1() { taskset -c "$one" bash -c "oiio10 1"; }
export -f oiio tw tw1 oiio1 oiio10 tw10 tw10_1 oiio10_1
export work frames tarnwick one

for compression in ZIP NONE DPX10; do
  [[ " $kinds " == *" $compression "* ]] || continue
  lower=$(echo "$compression" | tr 'A-Z' 'a-z')
  if [ "$compression" = DPX10 ]; then
    echo "== $frames frames 4096x2160 DPX 16-bit -> DPX 10-bit"
    runs=("tw10" "tw10_1" "oiio10_1" "oiio10 0")
  else
    echo "== $frames frames 4096x2160 DPX 16-bit -> OpenEXR half $compression"
    runs=("tw $compression" "tw1 $compression" "oiio1 $lower" "oiio 0 $lower")
  fi
  hyperfine --shell bash --warmup 1 --runs 3 --export-csv "$work/$compression.csv" \
    -n "tarnwick" "${runs[0]}" -n "tarnwick 1 core" "${runs[1]}" \
    -n "oiiotool 1 thread" "${runs[2]}" -n "oiiotool all threads" "${runs[3]}"
  # Rows: tarnwick, tarnwick 1 core, oiiotool 1 thread, oiiotool all threads.
  awk -F, -v f="$frames" 'NR > 1 { mean[NR - 1] = $2 }
    END { printf "all cores: tarnwick %.3f s, oiiotool %.3f s (%.1f ms/frame vs %.1f): oiiotool / tarnwick %.2fx\n",
            mean[1], mean[4], mean[1] * 1e3 / f, mean[4] * 1e3 / f, mean[4] / mean[1];
          printf "one core:  tarnwick %.3f s, oiiotool %.3f s (%.1f ms/frame vs %.1f): oiiotool / tarnwick %.2fx\n",
            mean[2], mean[3], mean[2] * 1e3 / f, mean[3] * 1e3 / f, mean[3] / mean[2] }' "$work/$compression.csv"
  for run in "${runs[@]}"; do
    /usr/bin/time -f "%U %S %e" -o "$work/time" bash -c "$run" > /dev/null 2>&1
    read -r user sys wall < "$work/time"
    awk -v n="$run" -v u="$user" -v s="$sys" -v w="$wall" -v f="$frames" \
      'BEGIN { printf "%-16s CPU %.3f s/frame, %.2f frames/s\n", n, (u + s) / f, f / w }'
  done
done

# The recording-codec MXF (class 300 at 4096 x 2160) beside bare ffmpeg and
# libx264 at the bit rate our file came out at, intra only, with our coder's
# settings.
if [[ " $kinds " == *" MXF "* ]] && command -v ffmpeg > /dev/null; then
  echo "== $frames frames 4096x2160 DPX 16-bit -> recording-codec MXF class 300"
  "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/out" -O H --video HELVO --resolution 4K --class 300 \
    --display 0 --duplication OVERWRITE
  bits=$(( $(stat -c %s "$work/out/H.mxf") * 8 ))
  rate=$(awk -v b="$bits" -v f="$frames" 'BEGIN { printf "%d", b / f * 24000 / 1001 }')
  helvo() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/out" -O H --video HELVO --resolution 4K --class 300 \
    --display 0 --duplication OVERWRITE; }
  # As ours: one slice a processor on sliced threads, every picture capped to
  # the class's 1250304 bytes (maxrate at the class rate, one picture of
  # buffer).
  x264() { ffmpeg -v error -y -framerate 24000/1001 -i "$work/dpx/S.%05d.dpx" -c:v libx264 -preset veryfast \
    -profile:v high422 -pix_fmt yuv422p10le -threads 0 -x264-params keyint=1:sliced-threads=1 -b:v "$rate" \
    -maxrate 239821k -bufsize 10002k -f mxf "$work/out/F.mxf"; }
  export -f helvo x264
  export rate
  hyperfine --shell bash --warmup 1 --runs 3 -n "tarnwick HELVO" helvo -n "ffmpeg libx264" x264
  for run in helvo x264; do
    /usr/bin/time -f "%U %S %e" -o "$work/time" bash -c "$run" > /dev/null 2>&1
    read -r user sys wall < "$work/time"
    awk -v n="$run" -v u="$user" -v s="$sys" -v w="$wall" -v f="$frames" \
      'BEGIN { printf "%-16s CPU %.3f s/frame, %.2f frames/s\n", n, (u + s) / f, f / w }'
  done
fi
