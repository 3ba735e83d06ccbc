// Decoder slowdown, frame counts and set-up failures for tests
// (tolvane/TolvaneTesting.h).
#include "DecoderHooks.h"

#include <map>
#include <mutex>

#include "tolvane/TolvaneTesting.h"

namespace tolvane_dev::detail {

std::atomic<bool> g_decoderHooksOn{false};

namespace {

// One instance serves the whole process; the mutex guards every other field.
struct Hooks {
  std::mutex mutex;
  std::map<uint32_t, uint32_t> slowdown;  // thread count -> factor
  std::map<uint32_t, uint64_t> frames;    // thread count -> developed frames
  int32_t initializeFailure = 0;
};

Hooks& hooks() {
  // Built on first use, so a call during static initialisation also finds it ready.
  static Hooks h;
  return h;
}

// Callers hold the mutex.
void updateOnLocked(Hooks& h) {
  // Relaxed order is enough, as the flag carries no data: the values themselves are read under the
  // mutex. Frame counts play no part in it.
  g_decoderHooksOn.store(!h.slowdown.empty() || h.initializeFailure != 0, std::memory_order_relaxed);
}

}  // namespace

int32_t decoderInitializeFailure() {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  return h.initializeFailure;
}

uint32_t decoderSlowdown(uint32_t threadCount) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  const auto it = h.slowdown.find(threadCount);
  return it == h.slowdown.end() ? 0 : it->second;
}

void countDecodedFrame(uint32_t threadCount) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  ++h.frames[threadCount];
}

}  // namespace tolvane_dev::detail

namespace tolvane_dev::testhooks {

void setProcessSlowdown(uint32_t threadCount, uint32_t factor) {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
  // Factors 0 and 1 mean no slowdown. Erasing the entry instead of storing it lets the map become
  // empty, so setting 3 and then 1 switches the flag off again.
  if (factor <= 1)
    h.slowdown.erase(threadCount);
  else
    h.slowdown[threadCount] = factor;
  detail::updateOnLocked(h);
}

uint64_t processedFrames(uint32_t threadCount) {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
  // find() instead of operator[], so that asking does not add an entry.
  const auto it = h.frames.find(threadCount);
  return it == h.frames.end() ? 0 : it->second;
}

void failDecoderInitialize(int32_t status) {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
  h.initializeFailure = status;
  detail::updateOnLocked(h);
}

void resetDecoderHooks() {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
  h.slowdown.clear();
  h.frames.clear();
  h.initializeFailure = 0;
  // Still under the lock, so the flag cannot be overwritten by an older state.
  detail::updateOnLocked(h);
}

}  // namespace tolvane_dev::testhooks
