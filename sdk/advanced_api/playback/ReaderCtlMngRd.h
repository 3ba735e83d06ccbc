// CReaderRdMng: the read stage of the players whose readers deliver decoded
// planes (compressed video, image sequences). It is the RAW read stage's
// pattern over plane buffers: the play thread asks for frames with ReadReq;
// the worker reads each into a pooled reader buffer and queues it for the
// play thread; buffers that every later stage has let go return to a free
// list with their frame, so a frame asked for again is served from memory
// while its buffer has not been reused. While the owner is not playing only
// the newest request is read.
//
// The two players differ in a few rules, which their stages give as
// ReaderRdRules; the reader itself is behind ReadFrame.
#pragma once

#include "playback/ReadQueueStage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct ReaderRdRules {
  const char* className;  // names every log and trace text
  // A buffer with more than this many uses is busy.
  std::uint32_t maxUses;
  // ReadReq refuses requests while the reader is not open.
  bool checkOpen;
  // GetCache: a free buffer carrying the frame without data is logged and
  // passed over, and a pool buffer without data (being read) is busy;
  // otherwise either ends the search with none.
  bool skipEmptyFree;
  // SetQUeDepth lists every unused buffer again, also for a depth it
  // ignores.
  bool relistOnDepth;
  // While playing, a read tells the reader the next frame.
  bool nextFrameHint;
};

class CReaderRdMng : public CReadQueueStage {
 public:
  using BufPtr = std::shared_ptr<CRawCtlBufPlanes>;
  static constexpr std::int32_t kMaxDepth = 60;
  static constexpr std::uint32_t kNoHint = 0xFFFFFFFFu;

  ~CReaderRdMng() override;

  // 0 queued; 1 no free buffer; 10 the frame's buffer is busy; -1 stopping
  // (or, where the rules say so, the reader is not open); -2 frame beyond
  // the frame count.
  std::int32_t ReadReq(std::uint32_t frame, std::int32_t sequence, std::int32_t kind,
                       std::shared_ptr<_SRawPlayCmd> command);
  // Depth 1 to 60 (larger is 60); below 1 or unchanged is ignored.
  void SetQUeDepth(std::int32_t depth);
  // A container of the buffer holding frame (one more use); none when no
  // buffer holds it, and none with busy set when its buffer is busy.
  RawCtlContPtr GetCache(std::int32_t frame, bool* busy);

  void SetFre(CRawCtlBuf* buffer) override;
  RawCtlContPtr GetFreBuf() override;

  std::int32_t GetFrameCount() const { return m_frameCount.load(); }
  // The player's bound for requests (a clip's duration).
  void SetFrameCount(std::int32_t count) { m_frameCount.store(count); }

  // Inspection for the engine's own checks.
  std::size_t PoolSize();
  std::size_t FreeCount();
  std::int32_t GetQueDepth();

 protected:
  CReaderRdMng(CRawCtlMng* owner, const ReaderRdRules& rules);

  // ---- what each reader supplies ----
  // A new, empty buffer of the reader's kind.
  virtual BufPtr MakeBuffer() = 0;
  // Whether the reader has a clip open (without the initialisation lock,
  // which a read holds).
  virtual bool ReaderOpen() const = 0;
  // Reads frame into buffer (hint: the next frame, or kNoHint) under the
  // initialisation lock; the frame's status (0 good, -10 failed).
  virtual std::int32_t ReadFrame(std::uint32_t frame, std::uint32_t hint, CRawCtlBufPlanes* buffer) = 0;
  // Readies a free buffer for a new frame (GetFreBuf, under the queue lock).
  virtual void ResetForReuse(CRawCtlBufPlanes& buffer) = 0;

  bool WorkUnit() override;

  // Under the queue lock.
  void SetQUeDepthLocked(std::int32_t depth);
  // Under the queue lock: every buffer unused, without frame, and free.
  void ResetAllLocked();
  // Cleans every buffer of the pool under the queue lock; a buffer that a
  // container still holds keeps its memory and only forgets its frame.
  void CleanPool();
  // The reader's own calls run under it.
  std::mutex m_initMutex;
  std::vector<BufPtr> m_pool;  // under the queue lock
  std::deque<BufPtr> m_free;   // under the queue lock
  const ReaderRdRules m_rules;

 private:
  RawCtlContPtr Wrap(const BufPtr& buffer);
  std::uint32_t HintFor(std::uint32_t frame, std::int32_t state) const;

  std::int32_t m_depth = 3;
  const CRawCtlBuf* m_reading = nullptr;  // the buffer being read; under the queue lock
  std::atomic<std::int32_t> m_frameCount{0};
};
