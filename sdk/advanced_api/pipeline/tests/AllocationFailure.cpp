// The global allocation functions of the test program, on malloc and free,
// with a per-thread switch that makes them fail. Every form is replaced so
// that allocation and release always pair up.
#include "AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_fail = false;

void* Allocate(std::size_t size) {
  if (t_fail) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

pipelinetest::FailAllocations::FailAllocations() { t_fail = true; }
pipelinetest::FailAllocations::~FailAllocations() { t_fail = false; }

// Every form is the program's and every loaded library's (the build's hidden
// visibility would otherwise keep a form the compiler does not count as a
// replacement, such as the sized delete, inside the program).
#pragma GCC visibility push(default)
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC visibility pop
