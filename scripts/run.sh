#!/usr/bin/env bash
# Installs the dependencies, builds the release configuration and runs a
# program from it.
#   scripts/run.sh --demo        writes the demo clip (build/release/demo), exports
#                                it with tarnwick to OpenEXR and Broadcast WAV and
#                                prints the output folder and files
#   scripts/run.sh <options>     runs tarnwick with the options
#   scripts/run.sh               the demo, until the GUI exists
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build/release

build() {
  bash scripts/install-deps.sh
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON > /dev/null
  cmake --build "$dir" -j "$(nproc)" --target tarnwick tarnwick_demo_clip
}

demo() {
  local demo="$root/$dir/demo"
  local clip
  clip=$("$dir/command/demo/tarnwick_demo_clip" "$demo/clip")
  rm -rf "$demo/out"
  mkdir -p "$demo/out"
  echo "run.sh: exporting $clip"
  "$dir/command/tarnwick" --input "$clip" --dir "$demo/out" --output A001C001 \
    --video EXR --depth 16 --compression ZIP --audio BWF --display 2 --printparam
  echo "run.sh: output folder $demo/out"
  ls -1 "$demo/out"
}

build
if [ $# -eq 0 ] || [ "$1" = "--demo" ]; then
  demo
else
  exec "$dir/command/tarnwick" "$@"
fi
