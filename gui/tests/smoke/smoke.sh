#!/usr/bin/env bash
# Quillmar on a virtual display: started on a folder with the demo clip
# at the most detailed log level, it must log the clip list update and the
# thumbnail update, show the bars' colours on screen (import -window root),
# show the clip's first frame when xdotool clicks its tile and hand over
# every frame when it clicks the play button (positions from the geometry
# the program logs under its test switch), and end with status 0 when
# xdotool sends it Ctrl+Q (File > Exit).
#   smoke.sh <quillmar> <demo clip program> <artifacts folder>
set -uo pipefail
quillmar=$1
writer=$2
artifacts=$3

for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" > /dev/null; then
    if [ "${CI:-}" = true ]; then echo "smoke: $tool is missing" >&2; exit 1; fi
    echo "smoke: $tool is missing, skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset XDG_RUNTIME_DIR
settings="$HOME/Documents/Tavrin/Quillmar"
mkdir -p "$settings/Logs" "$artifacts"
printf '[Log]\nErrorLogLevel=2\n' > "$settings/Quillmar.ini"
# The demo clip's length (the writer's default).
frames=24
"$writer" "$work/clips" "$frames" > /dev/null || { echo "smoke: the clip writer failed" >&2; exit 1; }

# What the screen must show, shared by the waits on the display and the
# final checks: the bars' colours on the screen, and the bars in the picture
# at named points (the middle of each bar's upper half), each within a few
# code values of the bar's developed colour: the bars as the viewer shows
# them developed with the setting the grading panel computes from the
# clip's metadata (the demo clip records its log curve without a viewing
# LUT, and an ASC CDL: slope 1.286 1 0.778, offset 0.125 0 -0.125, power
# 1 1 0.8, saturation 0.875, which the panel brings in with the clip). A
# frame developed with the engine's built-in default instead shows them at
# about 179, one developed before any setting came at about 115, and one
# without the recorded CDL at 119 in every lit channel: all fail.
cat > "$work/look.sh" << 'LOOK'
colours="rgb(200,200,0) rgb(0,200,200) rgb(0,192,0) rgb(220,0,220) rgb(220,0,0) rgb(0,0,200)"
bars="yellow 1 160 119 15
cyan 2 13 115 57
green 3 13 115 11
magenta 4 150 5 51
red 5 149 4 4
blue 6 3 1 46"
tolerance=3
# Prints a line for each bar colour that covers none of the shot.
missing_colours() {
  local colour share
  for colour in $colours; do
    share=$(convert "$1" -fuzz 12% -fill black +opaque "$colour" -fill white -opaque "$colour" -format "%[fx:mean]" info: 2>/dev/null)
    if [ -z "$share" ] || awk "BEGIN { exit !($share < 0.0005) }"; then
      echo "the screen shows no $colour bar (share ${share:-none})"
    fi
  done
}
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null; }
near() { local d=$(( $1 - $2 )); [ "${d#-}" -le "$tolerance" ]; }
# Prints a line for each bar of the picture (x y width height) that the
# shot does not show at its developed colour.
wrong_bars() {
  local shot=$1 px=$2 py=$3 pw=$4 ph=$5 name index r g b x y sr sg sb
  while read -r name index r g b; do
    x=$(( px + pw * (2 * index + 1) / 14 )); y=$(( py + ph / 4 ))
    read -r sr sg sb <<< "$(pixel "$shot" "$x" "$y")"
    if [ -z "${sb:-}" ] || ! near "$sr" "$r" || ! near "$sg" "$g" || ! near "$sb" "$b"; then
      echo "the $name bar at ($x, $y) is (${sr:-?}, ${sg:-?}, ${sb:-?}), expected ($r, $g, $b)"
    fi
  done <<< "$bars"
}
# A checksum of the frame number's corner (the bottom left of the picture).
corner_sum() {
  local shot=$1 px=$2 py=$3 pw=$4 ph=$5
  convert "$shot" -crop "$(( pw / 7 ))x$(( ph / 4 ))+$px+$(( py + ph * 3 / 4 ))" +repage rgb:- 2>/dev/null | md5sum
}
LOOK

cat > "$work/inner.sh" << 'INNER'
set -uo pipefail
quillmar=$1; folder=$2; log=$3; shots=$4
. "$(dirname "$0")/look.sh"
export QT_QPA_PLATFORM=xcb
"$quillmar" --log-geometry "$folder" > "$(dirname "$log")/stdout.txt" 2>&1 &
pid=$!
# Up to two minutes for the clip list and the thumbnail (sanitizer builds are slow).
for _ in $(seq 240); do
  if grep -q "CClipBrowser::slotUpdateClipList" "$log" 2>/dev/null &&
     grep -q "CClipDataNotifier::notifyClipThnUpdate" "$log" 2>/dev/null &&
     grep -q "geometry tile " "$log" 2>/dev/null && grep -q "geometry play " "$log" 2>/dev/null; then break; fi
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.5
done
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quillmar$' | head -1)
# The browser paints the thumbnail a moment after it was logged: shots until
# the bars are on the screen (up to two minutes).
for _ in $(seq 240); do
  import -window root "$shots/root.png"
  [ -z "$(missing_colours "$shots/root.png")" ] && break
  sleep 0.5
done
# The last geometry the program logged for a widget: x y width height.
geometry() { grep -o "geometry $1 .*" "$log" | tail -1 | cut -d' ' -f3-6; }
handed() { grep -c "emit sigVideoBufferReady" "$log" 2>/dev/null || true; }
click() {
  local g; g=$(geometry "$1")
  [ -n "$g" ] || { echo "smoke: no geometry for $1" >&2; return 1; }
  set -- $g
  xdotool mousemove --sync $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )) click 1
}
# The clip's tile selects it: the viewer shows its first frame, developed
# again once the grading panel's setting came (up to two minutes).
click tile
for _ in $(seq 240); do
  [ "$(handed)" -ge 1 ] && grep -q "geometry picture " "$log" && break
  sleep 0.5
done
for _ in $(seq 240); do
  import -window root "$shots/before.png"
  g=$(geometry picture)
  [ -n "$g" ] && [ -z "$(wrong_bars "$shots/before.png" $g)" ] && break
  sleep 0.5
done
# Play: the demo clip's frames are handed over one by one. The viewer
# loops (its Loop button starts checked) and the whole clip goes by in a
# second, so a shot taken at any one moment may show the first frame again:
# shots are taken until the frame number differs from the first frame's (up
# to two minutes), and the count then waits for every frame.
start=$(handed)
click play
g=$(geometry picture)
first=$(corner_sum "$shots/before.png" $g)
for _ in $(seq 600); do
  import -window root "$shots/after.png"
  [ "$(corner_sum "$shots/after.png" $g)" != "$first" ] && break
  sleep 0.2
done
for _ in $(seq 480); do
  [ "$(handed)" -ge $(( start + FRAMES )) ] && break
  sleep 0.5
done
echo "$start" > "$shots/handed_before_play.txt"
geometry picture > "$shots/picture.txt"
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
for _ in $(seq 120); do kill -0 "$pid" 2> /dev/null || break; sleep 0.5; done
if kill -0 "$pid" 2> /dev/null; then echo "smoke: quillmar did not end" >&2; kill "$pid"; wait "$pid"; exit 3; fi
wait "$pid"
INNER

log="$settings/Logs/Quillmar.log"
shot="$artifacts/root.png"
rm -f "$shot" "$artifacts/before.png" "$artifacts/after.png"
FRAMES=$frames xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh" "$quillmar" "$work/clips" "$log" "$artifacts"
status=$?
cp "$log" "$artifacts/Quillmar.log" 2> /dev/null || true
cp "$settings/Logs/stdout.txt" "$artifacts/stdout.txt" 2> /dev/null || true
fail=0
if [ "$status" -ne 0 ]; then echo "smoke: quillmar ended with status $status" >&2; fail=1; fi
grep -q "CClipBrowser::slotUpdateClipList> 1 clips in" "$log" || { echo "smoke: no clip list update in the log" >&2; fail=1; }
grep -q "CClipDataNotifier::notifyClipThnUpdate" "$log" || { echo "smoke: no thumbnail update in the log" >&2; fail=1; }
. "$work/look.sh"
# Each bar colour covers some of the screen.
problems=$(missing_colours "$shot")
if [ -n "$problems" ]; then sed 's/^/smoke: /' <<< "$problems" >&2; fail=1; fi
# The viewer: the tile's click showed the first frame, the play button's
# click handed over every frame of the clip with none skipped.
start=$(cat "$artifacts/handed_before_play.txt" 2>/dev/null || echo 0)
handed=$(grep -c "emit sigVideoBufferReady" "$log" 2>/dev/null)
handed=${handed:-0}
if [ "$start" -lt 1 ]; then echo "smoke: the tile's click showed no frame" >&2; fail=1; fi
if [ $(( handed - start )) -lt "$frames" ]; then
  echo "smoke: $(( handed - start )) frames handed over after play, expected $frames" >&2; fail=1
fi
if grep -q "Skip frame by Timeout" "$log"; then echo "smoke: a frame was skipped" >&2; fail=1; fi
# The picture before and after play: the bars at their developed colours
# (look.sh), and a different frame number in the bottom-left corner.
read -r px py pw ph < "$artifacts/picture.txt" 2>/dev/null || { px=0; py=0; pw=0; ph=0; }
if [ "$pw" -le 0 ] || [ "$ph" -le 0 ]; then echo "smoke: no picture geometry in the log" >&2; fail=1; fi
if [ "$pw" -gt 0 ]; then
  for shot in before after; do
    problems=$(wrong_bars "$artifacts/$shot.png" "$px" "$py" "$pw" "$ph")
    if [ -n "$problems" ]; then sed "s/^/smoke: $shot: /" <<< "$problems" >&2; fail=1; fi
  done
  first=$(corner_sum "$artifacts/before.png" "$px" "$py" "$pw" "$ph")
  last=$(corner_sum "$artifacts/after.png" "$px" "$py" "$pw" "$ph")
  if [ "$first" = "$last" ]; then echo "smoke: the frame number did not change with play" >&2; fail=1; fi
fi
if [ "$fail" -ne 0 ]; then
  echo "---- log ----" >&2; tail -40 "$log" >&2 2>/dev/null
  echo "---- program output ----" >&2; tail -40 "$settings/Logs/stdout.txt" >&2 2>/dev/null
  exit 1
fi
echo "smoke: passed"
