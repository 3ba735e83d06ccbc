#!/usr/bin/env bash
# Shows, outside the engine, why a thread that first enters the system's OpenCL
# runtime (PoCL) aborts at its end under AddressSanitizer on some processors:
# PoCL's compiler library (LLVM) registers its signal handlers on that thread
# and, when the thread's alternate signal stack is smaller than LLVM wants
# (MINSIGSTKSZ + 64 KiB), installs a heap-allocated one in its place.
# AddressSanitizer's thread teardown unmaps whatever stack is installed, and
# munmap of a heap pointer fails: "AddressSanitizer failed to deallocate ...
# unable to unmap". AddressSanitizer's own stack is 4 * sysconf(_SC_SIGSTKSZ),
# which depends on the processor's signal frame; where it is large enough (as
# with AMX), LLVM keeps it. Pass --small to emulate a processor with
# _SC_SIGSTKSZ = 19760 on any machine.
#   scripts/asan-signal-stack-check.sh [--small]
# scripts/test.sh runs the sanitizer builds with use_sigaltstack=0 for this.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/thread_opencl.cpp" <<'CPP'
#include <CL/cl.h>
#include <signal.h>
#include <cstdio>
#include <thread>
int main() {
  std::thread([] {
    stack_t before{}, after{};
    sigaltstack(nullptr, &before);
    cl_platform_id platforms[4];
    cl_uint count = 0;
    clGetPlatformIDs(4, platforms, &count);
    cl_uint devices = 0;
    if (count > 0) clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_ALL, 0, nullptr, &devices);
    sigaltstack(nullptr, &after);
    std::printf("platforms %u, devices %u; signal stack %p (%zu bytes) -> %p (%zu bytes)\n", count, devices,
                before.ss_sp, before.ss_size, after.ss_sp, after.ss_size);
  }).join();
  std::puts("thread ended cleanly");
}
CPP
cat > "$work/small.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
long sysconf(int name) {
  static long (*real)(int);
  if (!real) real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
  if (name == _SC_SIGSTKSZ) return 19760;
  if (name == _SC_MINSIGSTKSZ) return 4940;
  return real(name);
}
C
g++ -g -fsanitize=address -DCL_TARGET_OPENCL_VERSION=120 "$work/thread_opencl.cpp" -o "$work/thread_opencl" -l:libOpenCL.so.1 -pthread
preload=""
if [ "${1:-}" = "--small" ]; then
  gcc -shared -fPIC "$work/small.c" -o "$work/small.so" -ldl
  preload="$(g++ -print-file-name=libasan.so) $work/small.so"
fi
LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$work/thread_opencl"
