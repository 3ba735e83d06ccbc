#!/usr/bin/env bash
# Runs the 3D LUT view's test program on a virtual X display with Mesa's
# software renderer. Without xvfb-run the program fails with CI=true and is
# skipped otherwise.
#   lutview.sh <test program> [QtTest arguments...]
set -uo pipefail
program=$1
shift
if ! command -v xvfb-run > /dev/null; then
  if [ "${CI:-}" = true ]; then echo "lutview: xvfb-run is missing" >&2; exit 1; fi
  echo "lutview: xvfb-run is missing, skipped"
  exit 77
fi
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
