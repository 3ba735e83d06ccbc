// Decoder latency, frame counts and set-up failures for tests
// (tolvane/TolvaneTesting.h).
#include "DecoderHooks.h"

#include <map>
#include <mutex>

#include "tolvane/TolvaneTesting.h"

namespace tolvane_dev::detail {

std::atomic<bool> g_decoderHooksOn{false};

namespace {

struct Hooks {
  std::mutex mutex;
  std::map<uint32_t, uint32_t> latency;  // thread count -> microseconds
  std::map<uint32_t, uint64_t> frames;   // thread count -> developed frames
  int32_t initializeFailure = 0;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

// Callers hold the mutex.
void updateOnLocked(Hooks& h) {
  g_decoderHooksOn.store(!h.latency.empty() || h.initializeFailure != 0, std::memory_order_relaxed);
}

}  // namespace

int32_t decoderInitializeFailure() {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  return h.initializeFailure;
}

uint32_t decoderLatency(uint32_t threadCount) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  const auto it = h.latency.find(threadCount);
  return it == h.latency.end() ? 0 : it->second;
}

void countDecodedFrame(uint32_t threadCount) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  ++h.frames[threadCount];
}

}  // namespace tolvane_dev::detail

namespace tolvane_dev::testhooks {

void setProcessLatency(uint32_t threadCount, uint32_t microseconds) {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
  if (microseconds == 0)
    h.latency.erase(threadCount);
  else
    h.latency[threadCount] = microseconds;
  detail::updateOnLocked(h);
}

uint64_t processedFrames(uint32_t threadCount) {
  detail::Hooks& h = detail::hooks();
  std::lock_guard lock(h.mutex);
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
  h.latency.clear();
  h.frames.clear();
  h.initializeFailure = 0;
  detail::updateOnLocked(h);
}

}  // namespace tolvane_dev::testhooks
