#!/usr/bin/env bash
# Quillmar on a virtual display: started on a folder with the demo clip
# at the most detailed log level, it must log the clip list update and the
# thumbnail update, show the bars' colours on screen (import -window root)
# and end with status 0 when xdotool sends it Ctrl+Q (File > Exit).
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
"$writer" "$work/clips" > /dev/null || { echo "smoke: the clip writer failed" >&2; exit 1; }

cat > "$work/inner.sh" << 'INNER'
set -uo pipefail
quillmar=$1; folder=$2; log=$3; shot=$4
export QT_QPA_PLATFORM=xcb
"$quillmar" "$folder" > "$(dirname "$log")/stdout.txt" 2>&1 &
pid=$!
# Up to two minutes for the clip list and the thumbnail (sanitizer builds are slow).
for _ in $(seq 240); do
  if grep -q "CClipBrowser::slotUpdateClipList" "$log" 2>/dev/null &&
     grep -q "CClipDataNotifier::notifyClipThnUpdate" "$log" 2>/dev/null; then break; fi
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.5
done
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillmar$' | head -1)
sleep 1
import -window root "$shot"
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
for _ in $(seq 120); do kill -0 "$pid" 2> /dev/null || break; sleep 0.5; done
if kill -0 "$pid" 2> /dev/null; then echo "smoke: quillmar did not end" >&2; kill "$pid"; wait "$pid"; exit 3; fi
wait "$pid"
INNER

log="$settings/Logs/Quillmar.log"
shot="$artifacts/root.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh" "$quillmar" "$work/clips" "$log" "$shot"
status=$?
cp "$log" "$artifacts/Quillmar.log" 2> /dev/null || true
cp "$settings/Logs/stdout.txt" "$artifacts/stdout.txt" 2> /dev/null || true
fail=0
if [ "$status" -ne 0 ]; then echo "smoke: quillmar ended with status $status" >&2; fail=1; fi
grep -q "CClipBrowser::slotUpdateClipList> 1 clips in" "$log" || { echo "smoke: no clip list update in the log" >&2; fail=1; }
grep -q "CClipDataNotifier::notifyClipThnUpdate" "$log" || { echo "smoke: no thumbnail update in the log" >&2; fail=1; }
# Each bar colour covers some of the screen.
for colour in "rgb(200,200,0)" "rgb(0,200,200)" "rgb(0,192,0)" "rgb(220,0,220)" "rgb(220,0,0)" "rgb(0,0,200)"; do
  share=$(convert "$shot" -fuzz 12% -fill black +opaque "$colour" -fill white -opaque "$colour" -format "%[fx:mean]" info: 2>/dev/null)
  if [ -z "$share" ] || awk "BEGIN { exit !($share < 0.0005) }"; then
    echo "smoke: the screen shows no $colour bar (share ${share:-none})" >&2
    fail=1
  fi
done
if [ "$fail" -ne 0 ]; then
  echo "---- log ----" >&2; tail -40 "$log" >&2 2>/dev/null
  echo "---- program output ----" >&2; tail -40 "$settings/Logs/stdout.txt" >&2 2>/dev/null
  exit 1
fi
echo "smoke: passed"
