/*
 * Frames enter through PutInBuf, which sorts them by sequence number, and leave through GetInBuf,
 * which asks the shared link whether the front one is due. WorkUnit takes one frame per call,
 * waits for the clock and runs the callback. The frame queue is under the queue mutex, the
 * callback and pacing tick under the parameter mutex; where both are held, the parameter mutex
 * comes first.
 */
#include "playback/RawCtlMngGui.h"

#include <fendrel/Log.h>
#include "playback/RawCtlTiming.h"

#include <algorithm>
#include <utility>

CRawCtlMngGui::CRawCtlMngGui(CRawCtlMng* owner, CRawCtlTiming* clock)
    : m_owner(owner), m_clock(clock != nullptr ? clock : CRawCtlTiming::GetInstance()) {}

CRawCtlMngGui::~CRawCtlMngGui() { Shutdown(); }

std::int32_t CRawCtlMngGui::Initialize() {
  try {
    if (m_owner != nullptr) SetLink(m_owner->GetLink());
    Sync();
    std::deque<RawCtlContPtr> dropped;
    std::lock_guard param(m_paramMutex);
    {
      std::lock_guard queue(m_queueMutex);
      // Swapped out so that the containers are destroyed after the queue mutex is released.
      dropped.swap(m_in);
    }
    dropped.clear();
    m_pacingTick = 0;
    if (!HasRunningWorker() && !StartWorker("CRawCtlMngGui::Worker", m_owner)) {
      CRV_LOG1(1, "%s: Failed to run thread", "CRawCtlMngGui::Initialize");
      return -3;
    }
    return 0;
  } catch (...) {
    return -101;
  }
}

void CRawCtlMngGui::SetFrameCallback(FrameCallback callback) {
  std::lock_guard param(m_paramMutex);
  m_callback = std::move(callback);
}

void CRawCtlMngGui::PutInBuf(RawCtlContPtr container) {
  if (!container || IsStopping()) return;
  try {
    std::lock_guard queue(m_queueMutex);
    // With 3 and 5 queued, 4 goes before 5; a second 3 goes behind the first.
    const auto at = std::find_if(m_in.begin(), m_in.end(), [&container](const RawCtlContPtr& c) {
      return c->m_sequence > container->m_sequence;
    });
    m_in.insert(at, std::move(container));
    Notify();
  } catch (...) {
  }
}

bool CRawCtlMngGui::sequenceChk(std::int32_t seq, CRawCtlMngSeq& link) {
  switch (link.TakeIfFront(seq)) {
    case CRawCtlMngSeq::Place::Empty:
    case CRawCtlMngSeq::Place::Front:
      return true;
    case CRawCtlMngSeq::Place::Later:
      return false;
    case CRawCtlMngSeq::Place::Absent:
      break;
  }
  // A number the link does not hold must not block: kept back, this frame would stay at the front
  // and hold up those behind it.
  CRV_LOG1(3, "CRawCtlMngGui::sequenceChk Not in queue %d", static_cast<int>(seq));
  return true;
}

RawCtlContPtr CRawCtlMngGui::GetInBuf() {
  if (IsStopping()) return {};
  try {
    const std::shared_ptr<CRawCtlMngSeq> link = GetLink();
    if (!link) return {};
    std::lock_guard queue(m_queueMutex);
    if (m_in.empty() || !sequenceChk(m_in.front()->m_sequence, *link)) return {};
    RawCtlContPtr front = std::move(m_in.front());
    m_in.pop_front();
    return front;
  } catch (...) {
    return {};
  }
}

bool CRawCtlMngGui::WorkUnit() {
  if (GetState() < 1) return false;
  RawCtlContPtr frame = GetInBuf();
  if (!frame) return false;
  {
    std::lock_guard param(m_paramMutex);
    // Stopping may have begun during the wait for the mutex; the frame is then dropped without
    // callback or shown mark.
    if (!IsStopping()) {
      if (m_callback) {
        m_clock->WaitFrame(&m_pacingTick);
        m_callback(frame);
      }
      m_lastFrame.store(frame->m_frameNumber);
      if (frame->m_src) frame->m_src->MarkShown();
    }
  }
  // The frame's buffer goes back to its colour stage unless the caller
  // still holds the frame.
  frame.reset();
  return true;
}

void CRawCtlMngGui::SyncDrain() {
  while (!IsStopping()) {
    if (!GetInBuf()) break;
  }
}
