/*
 * Queues finished frames for the DeckLink output and hands them to the card one at a time from a
 * worker. PutInBuf sorts frames into m_queue, WorkUnit takes the front one through GetInBuf when
 * sequenceChk lets it go, and CRawCtlSdi::Disp passes its plane to the card. Initialize has to
 * start the output first, because PutInBuf discards what arrives while the card is not running.
 * Restarting, stopping and showing exclude each other through m_paramMutex, while m_queueMutex
 * guards only the queue.
 */
#include "playback/RawCtlMngSdi.h"

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "playback/RawCtlBufDec.h"
#include "sequence/DeckLink.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The YCbCr flag of a buffer's allocation (colour stages' SDI buffers); 0
// for any other buffer.
bool IsYCbCr(CRawCtlBuf* buffer) {
  // The cast gives null for a null buffer as well as for another buffer type, so both count as
  // RGB.
  const auto* dec = dynamic_cast<const CRawCtlBufDec*>(buffer);
  return dec != nullptr && dec->GetLayoutFlag() != 0;
}

// Written byte by byte, so the result does not depend on the host's byte order: 0x20040200 becomes
// 00 02 04 20.
void StoreLittle(unsigned char* p, std::uint32_t w) {
  p[0] = static_cast<unsigned char>(w);
  p[1] = static_cast<unsigned char>(w >> 8);
  p[2] = static_cast<unsigned char>(w >> 16);
  p[3] = static_cast<unsigned char>(w >> 24);
}

void StoreBig(unsigned char* p, std::uint32_t w) {
  p[0] = static_cast<unsigned char>(w >> 24);
  p[1] = static_cast<unsigned char>(w >> 16);
  p[2] = static_cast<unsigned char>(w >> 8);
  p[3] = static_cast<unsigned char>(w);
}

}  // namespace

// ---------------------------------------------------------------- bridge

bool CRawCtlSdi::Bind() {
  // A found instance is kept; while there is none, each call looks again. Only Initialize and
  // IsChanged bind, so Disp and IsRunning report failure until one of them has succeeded.
  if (m_instance == nullptr) m_instance = GetDeckLinkInstance();
  return m_instance != nullptr;
}

bool CRawCtlSdi::IsRunning() const { return m_instance != nullptr && m_instance->IsRunning(); }

std::int32_t CRawCtlSdi::Initialize(int width, int height, int rateNum, int rateDen) {
  if (!Bind()) {
    CRV_LOG1(3, "<%s><Invalid parameter %p %p>", "CRawCtlSdi::Initialize", static_cast<void*>(this),
             static_cast<void*>(m_instance));
    return -1;
  }
  const std::int32_t r = m_instance->Initialize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                                static_cast<std::uint32_t>(rateNum),
                                                static_cast<std::uint32_t>(rateDen));
  if (r != 0) {
    CRV_LOG1(3, "<%s><DeckLink initialize failed %d (%d,%d) %d/%d>", "CRawCtlSdi::Initialize", r, width, height,
             rateNum, rateDen);
  }
  return r;
}

std::int32_t CRawCtlSdi::IsChanged(bool* changed, bool* notSelected, int* width, int* height, int* colour) {
  if (!Bind()) {
    CRV_LOG1(3, "<%s><Invalid parameter %p %p>", "CRawCtlSdi::IsChanged", static_cast<void*>(this),
             static_cast<void*>(m_instance));
    return -1;
  }
  return m_instance->GetState(changed, notSelected, width, height, colour);
}

std::int32_t CRawCtlSdi::Disp(CRawCtlBuf* buffer) {
  if (buffer == nullptr || m_instance == nullptr) {
    CRV_LOG1(3, "<%s><Invalid parameter %p %p>", "CRawCtlSdi::Disp", static_cast<void*>(buffer),
             static_cast<void*>(m_instance));
    return -1;
  }
  if (!m_instance->IsRunning()) {
    CRV_LOG1(3, "<%s><Not running>", "CRawCtlSdi::Disp");
    return -1;
  }
  // The colour argument is 0 for YCbCr and 1 for RGB, the reverse of the buffer's flag.
  m_instance->SetFrame(buffer->GetPlane(0), buffer->GetPlaneSize(0), IsYCbCr(buffer) ? 0 : 1);
  return 0;
}

// ---------------------------------------------------------------- stage

CRawCtlMngSdi::CRawCtlMngSdi(CRawCtlMng* owner) : m_owner(owner) {}

CRawCtlMngSdi::~CRawCtlMngSdi() {
  // Called here while m_queue and the WorkUnit override still exist; by the time the base
  // destructor runs, both are gone.
  Shutdown();
  DropAll();
}

// Swapping the queue out means no container is destroyed while m_queueMutex is held.
void CRawCtlMngSdi::DropAll() {
  std::deque<RawCtlContPtr> dropped;
  {
    std::lock_guard guard(m_queueMutex);
    dropped.swap(m_queue);
  }
  // The containers go here, outside the queue mutex.
}

std::int32_t CRawCtlMngSdi::Initialize(_SRawPlayCmd* command, const std::uint32_t rate[2]) {
  static const char* kName = "CRawCtlMngSdi::Initialize";
  try {
    // The link is the frame-order queue that GetInBuf consults; with a null link every frame may
    // go out at once.
    if (m_owner != nullptr) SetLink(m_owner->GetLink());
    Sync();
    if (command == nullptr || rate == nullptr) {
      CRV_LOG1(3, "<%s><Invalid parameter (NULL)>", kName);
      return corvel::rc::INVALID_ARG;
    }
    _SRawPlaySetting& s = command->setting;
    if (s.outputWidth == 0 || s.outputHeight == 0 || rate[0] == 0 || rate[1] == 0) {
      CRV_LOG1(3, "<%s><Invalid parameter (%d,%d) %d/%d>", kName, s.outputWidth, s.outputHeight,
               static_cast<int>(rate[0]), static_cast<int>(rate[1]));
      return corvel::rc::INVALID_ARG;
    }
    {
      // WorkUnit shows frames under this same mutex, so none reaches the card while the output
      // restarts. DropAll then takes the queue mutex inside it, which is the required lock order.
      std::lock_guard param(m_paramMutex);
      DropAll();
      const std::int32_t r = m_sdi.Initialize(s.outputWidth, s.outputHeight, static_cast<int>(rate[0]),
                                              static_cast<int>(rate[1]));
      if (r != 0) {
        CRV_LOG1(3, "<%s><No valid SDI out %d>", kName, r);
        return r;
      }
      CDeckLink* card = m_sdi.Instance();
      s.outputDepth = card != nullptr ? static_cast<std::int32_t>(card->GetBitDepth()) : 0;
      // The condition groups as (no card or format 1) ? 2 : 1, so a missing card also yields 2.
      s.sdiOutputMode = card == nullptr || card->GetColorFormat() == 1 ? 2 : 1;
    }
    // A second Initialize keeps the worker that is already running and only restarts the output.
    if (!HasRunningWorker() && !StartWorker("CRawCtlMngSdi::Worker", m_owner)) {
      CRV_LOG1(1, "<%s><Failed to run thread>", kName);
      return -3;
    }
    return 0;
  } catch (...) {
    return -101;
  }
}

std::int32_t CRawCtlMngSdi::IsChanged(bool* changed, bool* notSelected, int* width, int* height, int* colour) {
  return m_sdi.IsChanged(changed, notSelected, width, height, colour);
}

std::int32_t CRawCtlMngSdi::Reset() {
  try {
    Sync();
    // Held across both steps, so the worker cannot show a frame between emptying the queue and
    // stopping the card.
    std::lock_guard param(m_paramMutex);
    DropAll();
    if (m_sdi.Instance() != nullptr) return m_sdi.Instance()->DeInitialize();
    return 0;
  } catch (...) {
    return -101;
  }
}

void CRawCtlMngSdi::PutInBuf(RawCtlContPtr container) {
  if (!container || IsStopping()) return;
  // Declared outside the locked block so that discarded containers are released after the queue
  // mutex.
  std::deque<RawCtlContPtr> dropped;
  bool signal = false;
  try {
    std::lock_guard guard(m_queueMutex);
    if (m_sdi.IsRunning()) {
      // Read before the container is moved into the queue. The comparison is unsigned, so a
      // sequence of -1 sorts last.
      const auto n = static_cast<std::uint32_t>(container->m_sequence);
      // Finds the first larger number, so equal numbers keep their arrival order: with 4, 6, 9
      // queued, a 7 goes before the 9 and another 6 goes after the first.
      const auto at = std::find_if(m_queue.begin(), m_queue.end(), [n](const RawCtlContPtr& c) {
        return static_cast<std::uint32_t>(c->m_sequence) > n;
      });
      m_queue.insert(at, std::move(container));
      signal = true;
    } else {
      dropped.swap(m_queue);
      dropped.push_back(std::move(container));
    }
  } catch (...) {
    return;
  }
  if (signal) Notify();
}

bool CRawCtlMngSdi::sequenceChk(std::int32_t n, const std::shared_ptr<CRawCtlMngSeq>& queue) {
  if (!queue) return true;
  // One snapshot serves both tests, so they see the same order. With 5, 6, 7 in it, frame 5 may
  // go, 6 must wait, and 4 may go because it is no longer listed.
  const std::deque<std::int32_t> order = queue->Snapshot();
  if (order.empty() || order.front() == n) return true;
  return std::find(order.begin(), order.end(), n) == order.end();
}

RawCtlContPtr CRawCtlMngSdi::GetInBuf() {
  if (IsStopping()) return {};
  try {
    std::lock_guard guard(m_queueMutex);
    // Only the front is tested; while it waits, everything behind it waits too.
    if (m_queue.empty() || !sequenceChk(m_queue.front()->m_sequence, GetLink())) return {};
    RawCtlContPtr front = std::move(m_queue.front());
    m_queue.pop_front();
    return front;
  } catch (...) {
    return {};
  }
}

// Discards frames whose turn has come without showing them, and ends at the first one that must
// wait or at an empty queue.
void CRawCtlMngSdi::SyncDrain() {
  while (!IsStopping()) {
    RawCtlContPtr c = GetInBuf();
    if (!c) break;
  }
}

void CRawCtlMngSdi::FillSubstitute(void* plane, std::uint32_t size, bool ycbcr) {
  auto* p = static_cast<unsigned char*>(plane);
  if (ycbcr) {
    // From the low bits up, 0x20040200 holds 512, 256, 512 and 0x10080100 holds 256, 512, 256:
    // neutral chroma 512 with luma 256 in the 'v210' order. Four words make one 16-byte group, so
    // a 40-byte plane gets 32 bytes written.
    static constexpr std::uint32_t kGroup[4] = {0x20040200, 0x10080100, 0x20040200, 0x10080100};
    for (std::uint32_t at = 0; at + 16 <= size; at += 16) {
      for (int i = 0; i < 4; ++i) StoreLittle(p + at + 4 * i, kGroup[i]);
    }
  } else {
    // 'r210' words are big-endian on the card: each 10-bit field reads 256.
    for (std::uint32_t at = 0; at + 4 <= size; at += 4) StoreBig(p + at, 0x10040100);
  }
}

bool CRawCtlMngSdi::WorkUnit() {
  if (GetState() < 1) return false;
  RawCtlContPtr frame = GetInBuf();
  if (!frame) return false;
  {
    std::lock_guard param(m_paramMutex);
    // The frame left the queue before this mutex was taken, so a stop may have come in between;
    // the frame is then released unshown.
    if (!IsStopping()) {
      CRawCtlBuf* buffer = frame->GetBuf();
      const std::int32_t status = buffer != nullptr ? buffer->m_status : frame->m_status;
      if (buffer != nullptr && status != 0 && buffer->GetPlane(0) != nullptr && buffer->GetPlaneSize(0) != 0) {
        // Before the bridge is bound no format is known: the RGB picture.
        const bool ycbcr = m_sdi.Instance() != nullptr && IsYCbCr(buffer);
        // The flat picture overwrites the frame's own buffer, in the layout that Disp will report
        // for it.
        FillSubstitute(buffer->GetPlane(0), buffer->GetPlaneSize(0), ycbcr);
      }
      m_sdi.Disp(buffer);
    }
  }
  // Released after the parameter mutex. The frame is used up whether or not Disp succeeded; it is
  // not tried again.
  frame.reset();
  return true;
}
