#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
#   scripts/test.sh              ASan + UBSan build in build/test, every test program
#   scripts/test.sh --tsan       ThreadSanitizer build of the programs with threaded
#                                suites in build/tsan, their "Threaded" suites
#   scripts/test.sh --all        both (CI): the ThreadSanitizer build runs beside the
#                                ASan tests, its tests after them
#   scripts/test.sh -R NAME      only the CTest entries matching NAME (a test program,
#                                such as host_tests); when none matches, NAME is a
#                                GoogleTest filter ('LoggerThreaded.*', 'Logger*') run in
#                                every test program that has such tests
# Each stage prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

modes=(asan)
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tsan) modes=(tsan) ;;
    --all) modes=(asan tsan) ;;
    -R) shift; only="${1:?-R needs a name}" ;;
    -R*) only="${1#-R}" ;;
    *) echo "usage: scripts/test.sh [--tsan | --all] [-R NAME]" >&2; exit 2 ;;
  esac
  shift
done

mode=${modes[0]}
stage_start=0
stage() { stage_start=$(date +%s); echo "== test.sh ($mode): $1"; }
stage_done() { echo "== test.sh ($mode): $1 took $(( $(date +%s) - stage_start )) s"; }

stage "installing dependencies"
bash scripts/install-deps.sh
stage_done "install"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Both sanitizer builds use clang: with every check GCC's builds make, less
# processor time to compile (about half for the test programs' unoptimised
# sources, a third less for the engine) and, under ASan, programs that start
# faster (a sixth of the relocations in libFendrel.so). Their runtimes
# report through LLVM's symbolizer.
asan_compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
tsan_compilers=("${asan_compilers[@]}")
symbolizer=external_symbolizer_path=/usr/bin/llvm-symbolizer-14
# Line tables only (-g1): the sanitizers' reports keep their files, lines and
# inlined frames, at an eighth less compile time and half the objects' size
# of full debug information.
# The gold linker: a third to a half of the default linker's processor time
# for the many test programs and libraries, with the same archive order.
flags=(-G Ninja -DCMAKE_BUILD_TYPE=Debug
       -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1")
for kind in EXE SHARED MODULE; do flags+=(-DCMAKE_${kind}_LINKER_FLAGS=-fuse-ld=gold); done

# The header check: every header but the test programs' own helpers (the
# headers of tests/ folders) compiled on its own and the benchmarks' sources
# compiled, from the ASan build's commands. A check whose compiler, options
# and preprocessed text scripts/headers-checked.txt lists as passed is not
# compiled again (nor preprocessed, where no file it could reach changed);
# after a check that passed, that file lists every header
# and source as now checked (commit it with the change). It runs at the lowest
# priority beside the tests and whatever stage follows them, so it takes the
# processor time they leave (the tests pace playback in real time and wait on
# their tools; links and the build's last steps use one core), and is waited
# for at the end.
check_pid=""
check_start=0
check_dir=""
# Starts a command in the background in a process group of its own, so that an
# early exit stops its compilers too; its pid is background_pid. The group
# stays in this session: where the kernel groups processes by session for
# scheduling (autogroup), a new session (setsid) would get as large a share of
# the processor as the tests, whatever its nice value.
background_pid=""
in_own_group() {
  set -m
  "$@" &
  background_pid=$!
  set +m
}
start_header_check() {
  check_dir=$1
  check_start=$(date +%s)
  in_own_group nice -n 19 python3 scripts/check-headers.py "$check_dir" -j "$jobs" --no-test-headers --sources bench --record scripts/headers-checked.txt > "$check_dir/header-check.log" 2>&1
  check_pid=$background_pid
}
# Waits for the header check; non-zero when it failed.
finish_header_check() {
  [ -n "$check_pid" ] || return 0
  local waited_from status=0
  waited_from=$(date +%s)
  wait "$check_pid" || status=$?
  check_pid=""
  if [ "$status" = 0 ]; then
    tail -n 1 "$check_dir/header-check.log"
  else
    cat "$check_dir/header-check.log"
  fi
  echo "== test.sh: header check took $(( $(date +%s) - check_start )) s beside the later stages, $(( $(date +%s) - waited_from )) s of them waited for at the end"
  return "$status"
}
stop_header_check() {
  if [ -n "$check_pid" ]; then
    kill -- "-$check_pid" 2> /dev/null || true
  fi
}

# The ThreadSanitizer build (CI: scripts/test.sh --all) starts as soon as the
# ASan build is done and runs beside the ASan tests, below their priority and
# above the header check's, on the processor time the tests leave (their
# waits on tools and on playback, the stage's last long entries), instead of
# after them.
tsan_dir=build/tsan
tsan_flags=("${flags[@]}" -DQM_SANITIZE=thread -DQM_BATCH_LIBS=ON -DQM_BUILD_BENCH=OFF)
tsan_pid=""
tsan_start=0
start_tsan_build() {
  mkdir -p "$tsan_dir"
  tsan_start=$(date +%s)
  # Only the programs whose suites run threads.
  local configure build
  configure=$(printf '%q ' cmake -S . -B "$tsan_dir" "${tsan_flags[@]}" "${tsan_compilers[@]}")
  build=$(printf '%q ' cmake --build "$tsan_dir" -j "$jobs" --target threaded_tests)
  in_own_group nice -n 10 bash -c "$configure > /dev/null && $build" > "$tsan_dir/build-beside.log" 2>&1
  tsan_pid=$background_pid
}
# Waits for that build; non-zero when it failed.
finish_tsan_build() {
  local waited_from status=0
  waited_from=$(date +%s)
  wait "$tsan_pid" || status=$?
  tsan_pid=""
  [ "$status" = 0 ] || cat "$tsan_dir/build-beside.log"
  echo "== test.sh (tsan): configure and build took $(( $(date +%s) - tsan_start )) s beside the ASan tests, $(( $(date +%s) - waited_from )) s of them waited for"
  return "$status"
}
stop_background() {
  stop_header_check
  if [ -n "$tsan_pid" ]; then
    kill -- "-$tsan_pid" 2> /dev/null || true
  fi
}
trap stop_background EXIT

status=0
for mode in "${modes[@]}"; do
  if [ "$mode" = asan ]; then
    dir=build/test
    stage "configure"
    # The libraries in batches, as in the ThreadSanitizer stage. The
    # benchmarks run from a release build: here they are configured but not
    # built, and the header check compiles their sources.
    cmake -S . -B "$dir" "${flags[@]}" "${asan_compilers[@]}" -DQM_SANITIZE=address -DQM_BATCH_LIBS=ON -DQM_BUILD_BENCH=ON > /dev/null
    stage_done "configure"
    stage "build"
    cmake --build "$dir" -j "$jobs"
    stage_done "build"
    # No alternate signal stack of the sanitizer's own: on processors with a
    # small signal frame the system's OpenCL runtime replaces it with a heap
    # block on the threads that enter it, which the sanitizer's thread
    # teardown then fails to unmap (scripts/asan-signal-stack-check.sh).
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:use_sigaltstack=0:$symbolizer"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:$symbolizer"
    select=()
    [ -n "$only" ] || start_header_check "$dir"
    [ "${modes[*]}" != "asan tsan" ] || start_tsan_build
  else
    dir=$tsan_dir
    if [ -n "$tsan_pid" ]; then
      finish_tsan_build || { status=1; break; }
    else
      stage "configure"
      cmake -S . -B "$dir" "${tsan_flags[@]}" "${tsan_compilers[@]}" > /dev/null
      stage_done "configure"
      stage "build"
      # Only the programs whose suites run threads.
      cmake --build "$dir" -j "$jobs" --target threaded_tests
      stage_done "build"
    fi
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp:$symbolizer"
    # After the ASan stage (--all), the suites' demo clips come from its
    # build of the demo-clip program: the same sources write the same clips
    # (their identifiers and times aside, which differ from run to run
    # anyway), at a fraction of the ThreadSanitizer build's processor time.
    demo_maker=$root/build/test/command/demo/tarnwick_demo_clip
    if [ "${modes[*]}" = "asan tsan" ] && [ -x "$demo_maker" ]; then
      export QM_DEMO_CLIP_PROGRAM=$demo_maker
    fi
    select=(-R "Threaded")
  fi

  stage "tests"
  echo "== test.sh ($mode): GUI screenshots are kept in $root/$dir/artifacts"
  if [ -z "$only" ]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 "${select[@]}" || status=$?
  elif [ -n "$(ctest --test-dir "$dir" -N -R "$only" | grep -E '^ +Test +#')" ]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 -R "$only" || status=$?
  else
    # A GoogleTest filter: every program that lists a test under it runs them.
    filter=$only
    [ "$mode" = tsan ] && filter="$filter:-*DeathTest*"
    ran=0
    while IFS=$'\t' read -r program workdir; do
      [ -n "$program" ] || continue
      listed=$("$program" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null | grep -c '^  ' || true)
      [ "$listed" -gt 0 ] || continue
      ran=1
      echo "-- $(basename "$program") --gtest_filter=$filter"
      (cd "$workdir" && QM_SOURCE_DIR="$root" QM_BINARY_DIR="$root/$dir" "$program" --gtest_filter="$filter") || status=1
    done < "$dir/test_programs.txt"
    if [ "$ran" = 0 ]; then echo "no CTest entry and no test matches '$only'" >&2; status=1; fi
  fi
  stage_done "tests"
  # A failed stage ends the run; the header check still reports.
  [ "$status" = 0 ] || break
done

finish_header_check || status=1
exit "$status"
