// CReadQueueStage: the request and output queues that the read stages share.
// The play thread queues requests (PutInBuf), the stage's worker takes them
// (GetInBuf) and hands read frames on (PutOutBuf), which the play thread
// takes (GetOutBuf, PeekOutFile). Queued containers are let go outside the
// queue mutex, since letting one go hands its buffer back through SetFre.
#pragma once

#include "playback/RawCtlMng.h"

#include <cstdint>
#include <deque>

class CReadQueueStage : public CRawCtlMng {
 public:
  void PutInBuf(RawCtlContPtr container) override;
  void PutOutBuf(RawCtlContPtr container) override;
  RawCtlContPtr GetInBuf() override;
  RawCtlContPtr GetOutBuf() override;
  // Whether a frame waits in the output queue, and the clip index of the
  // first (its buffer's when it has one).
  bool PeekOutFile(std::int32_t* clipIndex);

 protected:
  // owner: told (Notify) whenever a frame is handed on or dropped.
  explicit CReadQueueStage(CRawCtlMng* owner) : m_owner(owner) {}

  // Output first, then requests; stops early when the stage stops.
  void SyncDrain() override;
  // Lets every queued container go; a derived destructor calls it after
  // Shutdown, while its buffers and SetFre are still there.
  void DropQueues();
  // Whether requests wait (under the queue mutex).
  bool RequestsWaitLocked() const { return !m_in.empty(); }

  CRawCtlMng* const m_owner;

 private:
  std::deque<RawCtlContPtr> m_in;
  std::deque<RawCtlContPtr> m_out;
};
