// The test program's operator new and delete: malloc and free, counted while
// an AllocationCount is counting.
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_total{0};
std::atomic<std::size_t> g_largest{0};

void* Allocate(std::size_t n) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_total += n;
    std::size_t largest = g_largest.load();
    while (n > largest && !g_largest.compare_exchange_weak(largest, n)) {
    }
  }
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

AllocationCount::AllocationCount() {
  g_total = 0;
  g_largest = 0;
  g_counting = true;
}
void AllocationCount::stop() { g_counting = false; }
std::size_t AllocationCount::total() const { return g_total.load(); }
std::size_t AllocationCount::largest() const { return g_largest.load(); }

// Every form is the program's and every loaded library's (the build's hidden
// visibility would otherwise keep a form the compiler does not count as a
// replacement, such as the sized delete, inside the program).
#pragma GCC visibility push(default)
void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC visibility pop
