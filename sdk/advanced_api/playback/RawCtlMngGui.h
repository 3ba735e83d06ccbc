// The display stage: the last stage before the caller. It receives the
// developed display frames of all colour stages of a player, puts them back
// into the order the player requested them (the owner's frame-order queue),
// paces them to the frame clock and hands each to the owner's frame
// callback; then the frame's play command counts as shown.
#pragma once

#include "playback/RawCtlMng.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

class CRawCtlTiming;

class CRawCtlMngGui final : public CRawCtlMng {
 public:
  using FrameCallback = std::function<std::int32_t(const RawCtlContPtr&)>;

  // clock: null for the process-wide frame clock.
  explicit CRawCtlMngGui(CRawCtlMng* owner, CRawCtlTiming* clock = nullptr);
  ~CRawCtlMngGui() override;

  // Takes the owner's link, flushes the worker, empties the queue and starts
  // the worker unless one runs: 0; -3 when no thread could be made; -101 on
  // an exception.
  std::int32_t Initialize();
  // Queues the container in sequence-number order and wakes the worker.
  void PutInBuf(RawCtlContPtr container) override;
  // The front container when the frame-order queue lets it go.
  RawCtlContPtr GetInBuf() override;

  // Installed by the owner before frames flow; called on the worker with
  // each frame in order, under the parameter mutex (so it must not call
  // Initialize).
  void SetFrameCallback(FrameCallback callback);
  // Frame number of the last delivered frame; -1 before the first.
  std::int32_t GetLastFrameNumber() const { return m_lastFrame.load(); }

 protected:
  bool WorkUnit() override;
  void SyncDrain() override;

 private:
  // Whether the frame numbered seq may leave now; pops it from the link.
  bool sequenceChk(std::int32_t seq, CRawCtlMngSeq& link);

  FrameCallback m_callback;            // under the parameter mutex
  std::deque<RawCtlContPtr> m_in;      // ascending sequence numbers; under the queue mutex
  CRawCtlMng* const m_owner;
  CRawCtlTiming* const m_clock;
  std::uint64_t m_pacingTick = 0;      // under the parameter mutex
  std::atomic<std::int32_t> m_lastFrame{-1};
};
