#!/usr/bin/env bash
# Tarnwick beside oiiotool and ffmpeg, as whole programs, on a 4096 x 2160
# 16-bit DPX sequence of distinct grainy frames (a colour gradient under
# gaussian noise, new noise every frame): to half-float OpenEXR (ZIP and
# NONE) and to 10-bit DPX beside oiiotool, and to the H.264 MXF (class 300)
# beside ffmpeg and libx264 at the bytes a frame ours comes to: with the
# preset ours is built on (veryfast), and with the fastest preset (ultrafast,
# superfast, veryfast, faster, fast, medium in that order) whose pictures at
# those bytes are at least as close to the source as ours (Y PSNR and Y SSIM
# both at least ours; ffmpeg's psnr and ssim filters against the source
# converted to BT.709 video-range 4:2:2, as both coders are given it).
#
# Every side runs on the processors the script may use, oiiotool and ffmpeg
# with as many threads: choose them with taskset
#   taskset -c 7 bench/tarnwick_exr.sh      (one core)
#   taskset -c 4-7 bench/tarnwick_exr.sh    (four)
# The sides take turns in rounds (ours, then the peer's) after one untimed
# run of each. Per comparison the script prints each side's median wall
# seconds over the rounds with their spread (lowest - highest), processor
# seconds a frame, the ratio peer / ours of the medians and each round's
# (above 1: Tarnwick is faster), and the bytes a frame of both outputs.
# For the MXF, ffmpeg's constant rate factor is searched first (untimed),
# for each preset tried, until its pictures come within 3 % of the bytes ours
# come to (ffprobe's packet sizes of both files); within 5 % counts as the
# same target. The largest pictures of both and each file's PSNR and SSIM
# against the source are printed too (the class's cap is 1250304 bytes).
#   bench/tarnwick_exr.sh [build folder] [frames] [kinds] [rounds]
# (build/release, 24 frames, "ZIP NONE DPX10 MXF" and 5 rounds unless
# given; the folder must hold command/tarnwick). The files live in /dev/shm
# where it exists. Figures from a sanitizer build say little.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
frames=${2:-24}
kinds=${3:-ZIP NONE DPX10 MXF}
rounds=${4:-5}
tarnwick="$build/command/tarnwick"
for tool in oiiotool ffmpeg ffprobe /usr/bin/time "$tarnwick"; do
  command -v "$tool" > /dev/null || { echo "tarnwick_exr.sh: $tool is missing" >&2; exit 2; }
done
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/tarnwick_exr.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dpx"
cores=$(nproc)

echo "processor: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
echo "cores for this run: $cores of $(nproc --all) ($(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status))"
echo "load: $(uptime)"
echo "$frames frames, $rounds rounds"

# Distinct frames: the same gradient, each frame under noise of its own seed
# (a standard deviation of 5 % of full scale in every channel).
for ((i = 0; i < frames; i++)); do
  oiiotool --pattern fill:topleft=0.9,0.1,0.1:topright=0.1,0.9,0.1:bottomleft=0.1,0.1,0.9:bottomright=0.9,0.9,0.9 \
    4096x2160 3 --pattern "noise:type=gaussian:mean=0:stddev=0.05:mono=0:seed=$((i + 1))" 4096x2160 3 --add \
    -d uint16 -o "$(printf '%s/dpx/S.%05d.dpx' "$work" "$i")"
done

# The commands, each writing into its own folder ($work/ours or $work/peer).
tw_exr() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/ours" -O T --video EXR --depth 16 --compression "$1" \
  --resolution 4K --display 0 --duplication OVERWRITE; }
oiio_exr() { oiiotool --threads "$cores" --frames "0-$((frames - 1))" "$work/dpx/S.%05d.dpx" -d half \
  --compression "$1" -o "$work/peer/O.%05d.exr"; }
# 10-bit DPX: oiiotool writes each frame at 10 bits, tarnwick its DPX 10.
tw_dpx10() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/ours" -O T --video DPX --depth 10 \
  --resolution 4K --display 0 --duplication OVERWRITE; }
oiio_dpx10() { oiiotool --threads "$cores" --frames "0-$((frames - 1))" "$work/dpx/S.%05d.dpx" -d uint10 \
  -o "$work/peer/O.%05d.dpx"; }
tw_mxf() { "$tarnwick" -I "$work/dpx/S.00000.dpx" -D "$work/ours" -O H --video HELVO --resolution 4K --class 300 \
  --display 0 --duplication OVERWRITE; }
# As our file: eight tracks of silent 24-bit sound beside the picture; as
# our coder: a preset ($2, veryfast as ours unless given), 10-bit High 4:2:2
# Intra, one slice thread a processor, BT.709 video-range 4:2:2, every
# picture capped to the class's 1250304 bytes (maxrate at the class rate, one
# picture of buffer: without it libx264's first picture at a constant rate
# factor comes out many times the others), and a constant rate factor ($1).
ffmpeg_mxf() { ffmpeg -nostdin -v error -y -framerate 24000/1001 -i "$work/dpx/S.%05d.dpx" \
  -f lavfi -t "$seconds" -i anullsrc=r=48000:cl=mono -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a \
  -map 1:a -map 1:a -map 1:a -c:a pcm_s24le \
  -vf scale=out_color_matrix=bt709:out_range=tv -c:v libx264 -preset "${2:-veryfast}" -profile:v high422 \
  -pix_fmt yuv422p10le -threads "$cores" -x264-params "keyint=1:sliced-threads=1:crf=$1" \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -maxrate 239821k -bufsize 10002k \
  -f mxf "$work/peer/F.mxf"; }
export -f tw_exr oiio_exr tw_dpx10 oiio_dpx10 tw_mxf ffmpeg_mxf
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.4f", f * 1001 / 24000 }')
export work frames tarnwick cores seconds

# Picture bytes a frame of an MXF file (its first video stream's packets)
# and its largest picture.
video_bytes() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
    awk '{ s += $1; n++; if ($1 > m) m = $1 } END { if (n) printf "%.0f %d\n", s / n, m; else print 0 0 }'
}
export -f video_bytes
# How close an MXF file's pictures come to the source: "PSNR-Y SSIM-Y" (the
# psnr and ssim filters' Y figures) against the DPX frames converted as the
# coders are given them.
quality() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -framerate 24000/1001 -i "$work/dpx/S.%05d.dpx" -lavfi \
    "[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv422p10le[r];[0:v]split[a][b];[r]split[c][d];[a][c]psnr;[b][d]ssim" \
    -f null - 2>&1 | awk '/PSNR y:/ { sub(/.*PSNR y:/, ""); p = $1 + 0 } /SSIM Y:/ { sub(/.*SSIM Y:/, ""); q = $1 + 0 }
      END { printf "%.2f %.5f\n", p, q }'
}
# Bytes a frame of a side's output ($work/<side>) and its largest: of every
# file (files), or of the pictures of its MXF file (mxf).
output_bytes() {
  if [ "$2" = mxf ]; then
    video_bytes "$(ls "$work/$1"/*.mxf)"
  else
    find "$work/$1" -type f -printf '%s\n' |
      awk -v f="$frames" '{ s += $1; if ($1 > m) m = $1 } END { printf "%.0f %d\n", s / f, m }'
  fi
}

# Runs one side into a fresh folder; appends "wall seconds, processor
# seconds" to $work/<side>.times. The output stays until the next run.
run() {
  local side=$1
  shift
  rm -rf "${work:?}/$side"
  mkdir -p "$work/$side"
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -f "%U %S" -o "$work/cpu" bash -c "$*" > "$work/log" 2>&1; then
    echo "tarnwick_exr.sh: failed: $*" >&2
    cat "$work/log" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  read -r user sys < "$work/cpu"
  awk -v s="$start" -v e="$end" -v u="$user" -v y="$sys" 'BEGIN { printf "%.3f %.2f\n", e - s, u + y }' \
    >> "$work/$side.times"
}

# compare TITLE OURS-COMMAND PEER-NAME PEER-COMMAND files|mxf
compare() {
  local title=$1 ours=$2 peer_name=$3 peer=$4 measure=$5
  echo
  echo "== $title"
  rm -f "$work/ours.times" "$work/peer.times"
  run ours "$ours"
  local bo
  bo=$(output_bytes ours "$measure")
  run peer "$peer"
  local bp
  bp=$(output_bytes peer "$measure")
  rm -f "$work/ours.times" "$work/peer.times"  # the warm-up is not counted
  for ((r = 1; r <= rounds; r++)); do
    run ours "$ours"
    run peer "$peer"
  done
  rm -rf "$work/ours" "$work/peer"
  paste -d ' ' "$work/ours.times" "$work/peer.times" |
    awk -v f="$frames" -v peer="$peer_name" -v bo="$bo" -v bp="$bp" -v what="$measure" '
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    function lowest(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
    function highest(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
    { n++; ow[n] = $1; oc[n] = $2; pw[n] = $3; pc[n] = $4; ratio[n] = $3 / $1 }
    END {
      mo = median(ow, n); mp = median(pw, n)
      printf "  tarnwick  median %8.3f s, %8.3f - %8.3f (%4.1f %%), %6.1f ms a frame, CPU %.3f s a frame\n",
        mo, lowest(ow, n), highest(ow, n), 100 * (highest(ow, n) - lowest(ow, n)) / mo, mo * 1e3 / f, median(oc, n) / f
      printf "  %-8s  median %8.3f s, %8.3f - %8.3f (%4.1f %%), %6.1f ms a frame, CPU %.3f s a frame\n",
        peer, mp, lowest(pw, n), highest(pw, n), 100 * (highest(pw, n) - lowest(pw, n)) / mp, mp * 1e3 / f, median(pc, n) / f
      printf "  %s / tarnwick %.2fx, by round %.2fx - %.2fx (", peer, mp / mo, lowest(ratio, n), highest(ratio, n)
      for (i = 1; i <= n; i++) printf i == 1 ? "%.2f" : ", %.2f", ratio[i]
      printf "), %d rounds\n", n
      split(bo, o, " "); split(bp, p, " ")
      same = (p[1] <= 1.05 * o[1] && p[1] >= 0.95 * o[1]) ? "" : ", NOT THE SAME TARGET"
      printf "  bytes a frame: tarnwick %.0f, %s %.0f (%+.1f %%)%s; largest %s: %d and %d\n", o[1], peer, p[1],
        100 * (p[1] / o[1] - 1), same, (what == "mxf" ? "picture" : "file"), o[2], p[2]
    }'
}

for kind in ZIP NONE DPX10; do
  [[ " $kinds " == *" $kind "* ]] || continue
  if [ "$kind" = DPX10 ]; then
    compare "$frames frames 4096x2160 DPX 16-bit -> DPX 10-bit, $cores core(s)" tw_dpx10 oiiotool oiio_dpx10 files
  else
    compare "$frames frames 4096x2160 DPX 16-bit -> OpenEXR half $kind, $cores core(s)" "tw_exr $kind" oiiotool \
      "oiio_exr ${kind,,}" files
  fi
done

if [[ " $kinds " == *" MXF "* ]]; then
  rm -rf "$work/ours" && mkdir -p "$work/ours" "$work/peer"
  tw_mxf > /dev/null 2>&1
  read -r target _ < <(video_bytes "$work/ours/H.mxf")
  read -r our_psnr our_ssim < <(quality "$work/ours/H.mxf")
  echo
  echo "tarnwick's H.264 MXF: $target bytes a frame, PSNR Y $our_psnr dB, SSIM Y $our_ssim against the source"
  # ffmpeg's rate factor for our bytes with a preset ($1): sizes fall about
  # by half every six steps, but not evenly (on noise they stay at the cap's
  # size down to a rate factor and then drop steeply). Until a coding on each
  # side of the target is found each step goes by the slope of the last two
  # and at least twice as far as the one before. Then the range between is
  # narrowed to where the target lies on a straight line between its ends,
  # or halved when the step before did not halve it. Prints "crf bytes same
  # codings..."; ends with ffmpeg's file of that rate factor in $work/peer.
  search_crf() {
    # awk runs its commands with sh, which may not pass bash's functions on.
    { declare -f ffmpeg_mxf video_bytes
      echo "ffmpeg_mxf \"\$1\" $1 > /dev/null 2>&1 && video_bytes \"$work/peer/F.mxf\""; } > "$work/peer_bytes.sh"
    local found
    found=$(awk -v target="$target" -v aim=0.03 -v tries=16 -v script="$work/peer_bytes.sh" '
      function bytes_at(rf,   cmd, b) {
        cmd = sprintf("bash \"%s\" %.2f", script, rf)
        b = 0
        cmd | getline b
        close(cmd)
        return b + 0
      }
      function abs(x) { return x < 0 ? -x : x }
      function log2(x) { return log(x) / log(2) }
      function round2(x) { return int(x * 100 + (x < 0 ? -0.5 : 0.5)) / 100 }
      BEGIN {
        lo = -12; hi = 51; rf = 20; best = 1e300; step = 0; width = 1e300
        for (t = 1; t <= tries; t++) {
          b = bytes_at(rf)
          if (b <= 0) { print "failed"; exit }
          codings = codings sprintf("%s%.2f: %d", t > 1 ? ", " : "", rf, b)
          miss = abs(b / target - 1)
          if (miss < best) { best = miss; bestrf = rf; bestb = b }
          if (miss <= aim) break
          if (b > target) { lo = rf; lob = b; lot = 1 } else { hi = rf; hib = b; hit = 1 }
          if (lot && hit) {
            at = hi - lo > width / 2 ? 0.5 : log2(lob / target) / log2(lob / hib)
            at = at < 0.1 ? 0.1 : at > 0.9 ? 0.9 : at
            next_rf = round2(lo + at * (hi - lo))
            width = hi - lo
          } else {
            slope = 1 / 6
            if (t > 1 && lastb > 0 && log2(lastb / b) / (rf - lastrf) > 0) slope = log2(lastb / b) / (rf - lastrf)
            s = log2(b / target) / slope
            if (abs(s) < 2 * abs(step)) s = (s < 0 ? -2 : 2) * abs(step)
            next_rf = rf + s
            next_rf = round2(next_rf < -12 ? -12 : next_rf > 51 ? 51 : next_rf)
            step = next_rf - rf
          }
          if ((next_rf <= lo && lot) || (next_rf >= hi && hit)) break
          lastrf = rf; lastb = b; rf = next_rf
        }
        printf "%.2f %d %d %s\n", bestrf, bestb, best <= 0.05, codings
      }')
    read -r crf _ _ _ <<< "$found"
    [ "$crf" = failed ] || bash "$work/peer_bytes.sh" "$crf" > /dev/null
    echo "$found"
  }
  # compare_preset PRESET CRF PEER-BYTES SAME CODINGS TITLE
  compare_preset() {
    local preset=$1 crf=$2 peer_bytes=$3 same=$4 codings=$5 title=$6
    echo
    echo "ffmpeg $preset's constant rate factor for our $target bytes a frame: $crf ($peer_bytes; crf: bytes a frame $codings)"
    [ "$same" = 1 ] || echo "NOT THE SAME TARGET: libx264 $preset came no closer than $peer_bytes to our $target bytes a frame"
    compare "$frames frames 4096x2160 DPX 16-bit -> H.264 MXF class 300, $cores core(s), $title" tw_mxf \
      "ffmpeg $preset" "ffmpeg_mxf $crf $preset" mxf
  }
  declare -A found_at
  for preset in ultrafast superfast veryfast faster fast medium; do
    found=$(search_crf "$preset")
    read -r crf peer_bytes same codings <<< "$found"
    [ "$crf" != failed ] || { echo "tarnwick_exr.sh: ffmpeg failed" >&2; exit 1; }
    read -r psnr ssim < <(quality "$work/peer/F.mxf")
    found_at[$preset]="$found"
    at_least=$(awk -v p="$psnr" -v s="$ssim" -v op="$our_psnr" -v os="$our_ssim" 'BEGIN { print (p >= op && s >= os) ? 1 : 0 }')
    echo "ffmpeg $preset at our bytes (crf $crf): PSNR Y $psnr dB, SSIM Y $ssim$([ "$at_least" = 1 ] && echo ", at least ours")"
    if [ "$at_least" = 1 ]; then equal=$preset; break; fi
  done
  if [ -z "${found_at[veryfast]:-}" ]; then found_at[veryfast]=$(search_crf veryfast); fi
  read -r crf peer_bytes same codings <<< "${found_at[veryfast]}"
  compare_preset veryfast "$crf" "$peer_bytes" "$same" "$codings" "the preset ours is built on"
  if [ -n "${equal:-}" ]; then
    read -r crf peer_bytes same codings <<< "${found_at[$equal]}"
    compare_preset "$equal" "$crf" "$peer_bytes" "$same" "$codings" "the fastest preset at our quality"
  else
    echo
    echo "no preset up to medium came as close to the source as ours at our bytes"
  fi
fi
