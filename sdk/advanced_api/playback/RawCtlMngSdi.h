// The SDI output stage of a kind player: it takes the SDI copies of the
// player's developed frames (already in the card's 'v210' or 'r210' layout),
// puts them in sequence order and shows each on the selected DeckLink output
// once the display stage has delivered the frames requested before it. A
// frame whose read or development failed goes out as a flat picture.
//
// Locks, in order: parameter mutex, queue mutex, the DeckLink instance's
// mutex; the frame-order queue's mutex is taken inside the queue mutex.
#pragma once

#include "playback/RawCtlMng.h"

#include <cstdint>
#include <deque>

class CDeckLink;

// The bridge to the process-wide DeckLink output. It never owns the
// instance.
class CRawCtlSdi {
 public:
  // Binds the bridge and starts output for the size and rate: the
  // CDeckLink::Initialize result (-1 without an instance).
  std::int32_t Initialize(int width, int height, int rateNum, int rateDen);
  // CDeckLink::GetState with the caller's pointers; -1 without an instance.
  std::int32_t IsChanged(bool* changed, bool* notSelected, int* width, int* height, int* colour);
  // Shows plane 0 of the buffer (colour from its YCbCr flag): 0, or -1 for a
  // missing buffer, an unbound bridge or stopped output.
  std::int32_t Disp(CRawCtlBuf* buffer);

  CDeckLink* Instance() const { return m_instance; }
  bool IsRunning() const;

 private:
  bool Bind();

  CDeckLink* m_instance = nullptr;
};

class CRawCtlMngSdi final : public CRawCtlMng {
 public:
  explicit CRawCtlMngSdi(CRawCtlMng* owner);
  ~CRawCtlMngSdi() override;

  // Starts output for the command's display size and the rate {numerator,
  // denominator}, writes the output bit depth and SDI output mode back into
  // the command's setting and starts the worker: 0; 0x82000002 for a null
  // or zero argument; the DeckLink code when output does not start; -3 when
  // the worker cannot start; -101 on an exception.
  std::int32_t Initialize(_SRawPlayCmd* command, const std::uint32_t rate[2]);
  // As CDeckLink::GetState; -1 when there is no DeckLink instance.
  std::int32_t IsChanged(bool* changed, bool* notSelected, int* width, int* height, int* colour);
  // Drops the queued frames and stops output (the selection stays): 0, or
  // -101 on an exception.
  std::int32_t Reset();

  // Queues the frame in sequence order while output runs; otherwise empties
  // the queue and drops the frame too.
  void PutInBuf(RawCtlContPtr container) override;
  // The front frame when its turn in the frame-order queue has come.
  RawCtlContPtr GetInBuf() override;

  // Whether frame n may go out: true for an empty frame-order queue, n at
  // its front or n absent; false when n waits behind other numbers. Only
  // looks.
  static bool sequenceChk(std::int32_t n, const std::shared_ptr<CRawCtlMngSeq>& queue);

  // The flat picture shown for a failed frame, written over plane bytes
  // (whole words or groups only): 'v210' mid-grey groups for YCbCr, or
  // 'r210' words of 256 in every field (big-endian) for RGB.
  static void FillSubstitute(void* plane, std::uint32_t size, bool ycbcr);

 protected:
  bool WorkUnit() override;
  void SyncDrain() override;

 private:
  void DropAll();

  std::deque<RawCtlContPtr> m_queue;  // ascending sequence numbers; under the queue mutex
  CRawCtlMng* const m_owner;
  CRawCtlSdi m_sdi;  // under the parameter mutex
};
