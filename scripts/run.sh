#!/usr/bin/env bash
# Installs the dependencies, builds the release configuration and runs
# Quillmar or Tarnwick:
#   scripts/run.sh               Quillmar on the demo clip's folder (the clip is
#                                made first when it is missing)
#   scripts/run.sh <folder>      Quillmar on that folder
#   scripts/run.sh --demo        writes the demo clip (build/release/demo), exports
#                                it with tarnwick to OpenEXR and Broadcast WAV and
#                                prints the output folder and files
#   scripts/run.sh -...          runs tarnwick with these options
# Quillmar needs a display: QT_QPA_PLATFORM is xcb unless set (the frameless
# window chrome moves and resizes on X11; Wayland desktops run it through
# XWayland). Without a display, run it under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build/release
demo_program="$dir/command/demo/tarnwick_demo_clip"

build() {
  bash scripts/install-deps.sh
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON > /dev/null
  cmake --build "$dir" -j "$(nproc)" --target "$@"
}

demo() {
  local demo="$root/$dir/demo"
  local clip
  clip=$("$demo_program" "$demo/clip")
  rm -rf "$demo/out"
  mkdir -p "$demo/out"
  echo "run.sh: exporting $clip"
  "$dir/command/tarnwick" --input "$clip" --dir "$demo/out" --output A001C001 \
    --video EXR --depth 16 --compression ZIP --audio BWF --display 2 --printparam
  echo "run.sh: output folder $demo/out"
  ls -1 "$demo/out"
}

# ---- Tarnwick: --demo and option arguments ----
if [ $# -gt 0 ] && [ "$1" = "--demo" ]; then
  build tarnwick tarnwick_demo_clip
  demo
  exit 0
fi
if [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; then
  build tarnwick
  exec "$dir/command/tarnwick" "$@"
fi

# ---- Quillmar (GUI) ----
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
if [ "${QT_QPA_PLATFORM%%:*}" = xcb ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). Without a desktop, run Quillmar under a virtual one:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1920x1080x24\" scripts/run.sh $*" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  folder=$1
  if [ ! -d "$folder" ]; then
    echo "run.sh: no folder $folder" >&2
    exit 1
  fi
  build quillmar
else
  build quillmar tarnwick_demo_clip
  folder="$root/$dir/demo/clip"
  if ! ls "$folder" 2>/dev/null | grep -qi '\.mxf$'; then
    "$demo_program" "$folder" > /dev/null
  fi
fi
exec "$dir/gui/quillmar" "$folder"
