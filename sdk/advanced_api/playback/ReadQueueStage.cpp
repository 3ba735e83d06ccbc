/*
 * Passes frame containers between the play thread and a stage's worker through two first-in,
 * first-out queues guarded by one mutex. Requests travel through m_in and finished frames through
 * m_out. Once the stage is stopping, the put calls queue nothing and the get calls return an empty
 * pointer, so SyncDrain gives up as well and DropQueues is what still empties both queues.
 */
#include "playback/ReadQueueStage.h"

#include <mutex>
#include <utility>

void CReadQueueStage::PutInBuf(RawCtlContPtr container) {
  if (!container || IsStopping()) return;  // dropped outside any lock
  {
    std::lock_guard lock(m_queueMutex);
    m_in.push_back(std::move(container));
  }
  Notify();
}

void CReadQueueStage::PutOutBuf(RawCtlContPtr container) {
  if (container && !IsStopping()) {
    std::lock_guard lock(m_queueMutex);
    m_out.push_back(std::move(container));
  }
  container.reset();  // a dropped frame goes back outside the queue lock
  if (m_owner != nullptr) m_owner->Notify();
}

RawCtlContPtr CReadQueueStage::GetInBuf() {
  if (IsStopping()) return {};
  std::lock_guard lock(m_queueMutex);
  if (m_in.empty()) return {};
  RawCtlContPtr c = std::move(m_in.front());
  m_in.pop_front();
  return c;
}

RawCtlContPtr CReadQueueStage::GetOutBuf() {
  if (IsStopping()) return {};
  std::lock_guard lock(m_queueMutex);
  if (m_out.empty()) return {};
  RawCtlContPtr c = std::move(m_out.front());
  m_out.pop_front();
  return c;
}

// Unlike GetOutBuf this does not test for stopping, so a true result can still be followed by an
// empty GetOutBuf.
bool CReadQueueStage::PeekOutFile(std::int32_t* clipIndex) {
  std::lock_guard lock(m_queueMutex);
  if (m_out.empty()) return false;
  const RawCtlContPtr& c = m_out.front();
  if (clipIndex != nullptr) *clipIndex = c->GetBuf() != nullptr ? c->GetBuf()->m_clipIndex : c->m_clipIndex;
  return true;
}

void CReadQueueStage::SyncDrain() {
  for (std::deque<RawCtlContPtr>* queue : {&m_out, &m_in}) {
    // The lock is taken afresh for each container, and the break leaves only this inner loop, so
    // the requests follow once the output queue is empty.
    while (!IsStopping()) {
      RawCtlContPtr c;
      {
        std::lock_guard lock(m_queueMutex);
        if (queue->empty()) break;
        c = std::move(queue->front());
        queue->pop_front();
      }
      c.reset();  // back through SetFre, outside the queue mutex
    }
  }
}

// The locals are declared outside the locked scope, so the containers die after the mutex is
// released; SetFre may lock that same mutex.
void CReadQueueStage::DropQueues() {
  std::deque<RawCtlContPtr> in;
  std::deque<RawCtlContPtr> out;
  {
    std::lock_guard lock(m_queueMutex);
    in.swap(m_in);
    out.swap(m_out);
  }
}
