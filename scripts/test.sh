#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
#   scripts/test.sh           ASan + UBSan build in build/test
#   scripts/test.sh --tsan    ThreadSanitizer build of the threaded suites in build/tsan
set -euo pipefail
cd "$(dirname "$0")/.."

mode=asan
if [ "${1:-}" = "--tsan" ]; then mode=tsan; fi

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

if [ "$mode" = asan ]; then
  dir=build/test
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DQM_SANITIZE=address -DQM_BUILD_BENCH=ON
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
else
  dir=build/tsan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DQM_SANITIZE=thread -DQM_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$jobs"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
  # The suites whose tests run threads; their names carry "Threaded".
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 -R "Threaded"
fi
