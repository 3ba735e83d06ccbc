/*
 * Owns the one generator object and holds back a new run until the earlier one has ended. A start
 * polls the library's status until it no longer reports a running state or the wait bound passes,
 * and then hands over input and output. Progress travels the other way, from the library's
 * callback to a Qt signal. The wait bound is a process-wide atomic, so it can be changed from
 * another thread.
 */
#include "Tools/orlgen.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<long long> g_waitBoundMs{OrlGen::kDefaultWaitBound.count()};
constexpr std::chrono::milliseconds kPollPause{10};

}  // namespace

OrlGen::OrlGen() {
  m_grenmark.orl_initialize();
  m_grenmark.orl_set_callback(&OrlGen::statusCallback);
}

OrlGen::~OrlGen() {
  // Ends a run still going (its thread is joined) before the library object goes.
  m_grenmark.orl_finalize();
  m_grenmark.orl_set_callback(nullptr);
}

OrlGen* OrlGen::instance() {
  static OrlGen gen;
  return &gen;
}

void OrlGen::statusCallback(int progress, OrlEnum::ORL_STATUS status) {
  // A plain callback has no object of its own, so it reaches the signal through instance().
  emit instance()->sigOrlGenStatus(progress, static_cast<int>(status));
}

int OrlGen::getStatus() const { return m_grenmark.orl_get_status(); }

void OrlGen::cancel() { m_grenmark.orl_cancel(); }

bool OrlGen::waitWhileRunning() const {
  const auto end = std::chrono::steady_clock::now() + waitBound();
  // The status is read before the clock, so an idle generator gives true at once, however short
  // the bound.
  while (m_grenmark.orl_get_status() == OrlEnum::ORL_STATUS_RUNNING) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  return true;
}

bool OrlGen::exec(const OrlGenInput& input, OrlGenOutput& output) {
  return waitWhileRunning() && m_grenmark.orl_exec_async(input, output);
}

bool OrlGen::exec(const OrlGenInput& input, OrlGenOutputExtended& output) {
  return waitWhileRunning() && m_grenmark.orl_exec_async(input, output);
}

void OrlGen::setWaitBound(std::chrono::milliseconds bound) {
  g_waitBoundMs.store(bound.count() > 0 ? bound.count() : kDefaultWaitBound.count());
}

std::chrono::milliseconds OrlGen::waitBound() { return std::chrono::milliseconds(g_waitBoundMs.load()); }
