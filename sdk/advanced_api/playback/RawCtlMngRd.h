// CRawCtlMngRd: the read stage of the RAW player. The play thread asks for
// frames with ReadReq; the stage's worker reads each compressed picture
// through its CRawCtlReader into a pooled file buffer and queues it for the
// play thread. Buffers that every later stage has let go return to a free
// list with their data, so a frame asked for again is served from memory
// while its buffer has not been reused. While the player is not playing only
// the newest request is read.
#pragma once

#include "playback/RawCtlBufRawF.h"
#include "playback/ReadQueueStage.h"
#include "playback/RawCtlReader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CRawCtlMngRd : public CReadQueueStage {
 public:
  static constexpr std::int32_t kMaxDepth = 60;
  static constexpr std::uint64_t kMaxBufferSize = 104857600;  // 0x6400000

  explicit CRawCtlMngRd(CRawCtlMng* owner);
  ~CRawCtlMngRd() override;

  // 0, or -3 (open), -4 (alignment), -5 (picture size), -6 (too large),
  // -7 (allocation), -8 (thread).
  std::int32_t Initialize(const std::vector<RawChunkRecord>* list, std::int32_t depth);
  // 0 queued; 1 no free buffer; 10 the frame's buffer is busy; -1 stopping
  // or not open; -2 frame beyond the clip.
  std::int32_t ReadReq(std::uint32_t frame, std::int32_t sequence, std::int32_t kind,
                       std::shared_ptr<_SRawPlayCmd> command);
  void SetQUeDepth(std::int32_t depth);
  void SetDecodeModes(const std::vector<std::int32_t>& modes, std::int32_t debayerQuality);
  std::wstring GetFilePath(std::uint32_t frame) const { return m_reader.GetFilePath(frame); }
  std::int32_t GetCodecType(std::uint32_t frame) const { return m_reader.GetCodecType(frame); }
  std::shared_ptr<CMxfMeta> GetFrameMeta(std::uint32_t frame) const { return m_reader.GetFrameMeta(frame); }
  RawCtlContPtr GetCache(std::int32_t frame, bool* busy);

  // Overridden virtual operations (slot order kept by the base).
  void SetFre(CRawCtlBuf* buffer) override;
  RawCtlContPtr GetFreBuf() override;

  // Inspection for the engine's own checks.
  std::size_t PoolSize();
  std::size_t FreeCount();
  std::int32_t GetQueDepth() const { return m_depth; }
  CRawCtlReader& Reader() { return m_reader; }

 protected:
  bool WorkUnit() override;

 private:
  using BufPtr = std::shared_ptr<CRawCtlBufRawF>;
  void SetQUeDepthLocked(std::int32_t depth);
  std::int32_t ModeOf(std::int32_t clipIndex) const;  // under the queue mutex
  bool InPool(const CRawCtlBuf* buffer) const;
  RawCtlContPtr Wrap(const BufPtr& buffer);
  static void CopyHeader(CRawCtlBufCont& c, const CRawCtlBuf& b);

  CRawCtlReader m_reader;
  std::mutex m_initMutex;
  std::vector<BufPtr> m_pool;
  std::deque<BufPtr> m_free;
  std::vector<RawChunkRecord> m_files;
  std::int32_t m_depth = 3;
  std::vector<std::int32_t> m_decodeModes;  // under the queue and init mutexes
  std::int32_t m_debayerQuality = 0;
};
