#!/usr/bin/env bash
# Installs the dependencies, builds the release configuration and runs
# Quillmar:
#   scripts/run.sh               Quillmar on the demo clip's folder (the clip is
#                                made first when it is missing)
#   scripts/run.sh <folder>      Quillmar on that folder
#   scripts/run.sh --demo | -... the exporter's demo and options (Tarnwick)
# Quillmar needs a display: QT_QPA_PLATFORM is xcb unless set (the frameless
# window chrome moves and resizes on X11; Wayland desktops run it through
# XWayland). Without a display, run it under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build/release
bash scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON > /dev/null
cmake --build "$dir" -j "$(nproc)"

# ---- Tarnwick: --demo and option arguments ----
if [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; then
  if [ -x "$dir/command/tarnwick" ]; then exec "$dir/command/tarnwick" "$@"; fi
  echo "run.sh: tarnwick is not built" >&2
  exit 1
fi

# ---- Quillmar (GUI) ----
if [ $# -gt 0 ]; then
  folder=$1
  if [ ! -d "$folder" ]; then
    echo "run.sh: no folder $folder" >&2
    exit 1
  fi
else
  # The demo clip, made by the Tarnwick demo's clip program when it exists.
  folder="$root/$dir/demo/clip"
  demo_program="$dir/command/demo/tarnwick_demo_clip"
  if ! ls "$folder" 2>/dev/null | grep -qi '\.mxf$'; then
    if [ ! -x "$demo_program" ]; then
      echo "run.sh: the demo clip program ($demo_program) is not built; give a folder: scripts/run.sh <folder>" >&2
      exit 1
    fi
    "$demo_program" "$folder" > /dev/null
  fi
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
if [ "${QT_QPA_PLATFORM%%:*}" = xcb ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). Without a desktop, run Quillmar under a virtual one:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1920x1080x24\" scripts/run.sh $*" >&2
  exit 1
fi
exec "$dir/gui/quillmar" "$folder"
