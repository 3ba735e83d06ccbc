#!/usr/bin/env bash
# Runs a GUI test program on a virtual X screen of the given size
# (xvfb-run, Qt's X11 platform); without xvfb-run it is skipped (77), and
# fails with CI=true.
#   onscreen.sh <WIDTHxHEIGHT> <program> [test functions...]
set -uo pipefail
size=$1
shift
if ! command -v xvfb-run > /dev/null; then
  if [ "${CI:-}" = true ]; then echo "onscreen: xvfb-run is missing" >&2; exit 1; fi
  echo "onscreen: xvfb-run is missing, skipped"
  exit 77
fi
export QT_QPA_PLATFORM=xcb QM_SCREEN="$size"
exec xvfb-run -a -s "-screen 0 ${size}x24" "$@"
