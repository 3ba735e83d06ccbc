/*
 * Reads the frames of an image sequence into the pooled buffers of the base stage. Initialize
 * opens the sequence, sizes and frees every buffer and starts the worker, which then calls
 * ReadFrame for each request. The reader is shared between the worker and the query methods, so
 * each of them uses it under the initialisation mutex; for ReadFrame the base already holds it.
 */
#include "playback/SeqCtlMngRd.h"

#include <fendrel/Log.h>

#include <algorithm>
#include <limits>

namespace {
const ReaderRdRules kRules{"CSeqRdMng", 8, false, false, false, false};
constexpr const char* kInit = "CSeqRdMng::Initialize";
}  // namespace

// The pool is filled here and not in the base constructor, because MakeBuffer is pure virtual
// there and reaches this class's version only now.
CSeqRdMng::CSeqRdMng(CRawCtlMng* owner) : CReaderRdMng(owner, kRules) { SetQUeDepth(3); }

CSeqRdMng::~CSeqRdMng() {
  Shutdown();
  Clean();
}

std::int32_t CSeqRdMng::Initialize(const std::wstring& path, std::int32_t depth, std::int32_t threads) {
  CRV_LOG1(3, "CSeqRdMng::Start Initialize() que:%d thread:%d", depth, threads);
  if (m_owner != nullptr) SetLink(m_owner->GetLink());
  Sync();
  std::lock_guard init(m_initMutex);
  const std::int32_t frames = m_reader.Open(path, threads);
  if (frames < 0) {
    CRV_LOG1(2, "%s: Failed to open file", kInit);
    return -3;
  }
  SetFrameCount(frames);
  const std::uint32_t frameSize = m_reader.GetFrameSize();
  // A negative size becomes 0 before the conversion; -1 would otherwise turn into 4294967295.
  const auto fileSize = static_cast<std::uint32_t>(std::max(m_reader.GetMaxFileSize(), 0));
  {
    std::lock_guard lock(m_queueMutex);
    m_free.clear();
    SetQUeDepthLocked(depth);
    for (std::size_t i = 0; i < m_pool.size(); ++i) {
      auto& b = static_cast<CSeqReaderBuf&>(*m_pool[i]);
      // An empty sequence needs no areas.
      if (b.Allocate(frameSize, fileSize) == nullptr && frameSize > 0) {
        CRV_LOG1(2, "%s: Failed to allocate buffer[%d] %d/%d", kInit, static_cast<int>(i), static_cast<int>(frameSize),
                 static_cast<int>(fileSize));
        return -7;
      }
      b.m_useCount = 0;
      b.m_frameNumber = -1;
      m_free.push_back(m_pool[i]);
    }
  }
  // A worker that is already running is kept, so opening another sequence does not start a second
  // one.
  if (!HasRunningWorker() && !StartWorker("CSeqRdMng::Worker", m_owner)) {
    CRV_LOG1(1, "%s: Failed to run thread", kInit);
    Clean();
    return -8;
  }
  return 0;
}

void CSeqRdMng::Clean() { CleanPool(); }

std::shared_ptr<CSeqFileInfo> CSeqRdMng::FileInfo() {
  std::lock_guard init(m_initMutex);
  return m_reader.GetFileInfo();
}

std::wstring CSeqRdMng::GetFilePath(std::uint32_t frame) {
  const std::shared_ptr<CSeqFileInfo> info = FileInfo();
  // Frames count from 0 but files from the sequence's first number: if that is 1001, frame 5 is
  // file 1006. The sum is made in 64 bits so that it cannot overflow.
  return info ? info->GetFilePath(static_cast<std::int64_t>(info->GetFirstNumber()) + frame) : std::wstring();
}

std::int32_t CSeqRdMng::GetCodecType() {
  const std::shared_ptr<CSeqFileInfo> info = FileInfo();
  return info ? info->GetCodecType() : 0;
}

seq::RecordedRange CSeqRdMng::GetRecordedRange() {
  std::lock_guard init(m_initMutex);
  return m_reader.GetRecordedRange();
}

std::uint32_t CSeqRdMng::GetCodeBits() {
  std::lock_guard init(m_initMutex);
  return m_reader.GetCodeBits();
}

// Plane sizes of 0 tell the base stage that the buffer still has to be read.
void CSeqRdMng::ResetForReuse(CRawCtlBufPlanes& buffer) {
  auto& b = static_cast<CSeqReaderBuf&>(buffer);
  for (std::uint32_t plane = 0; plane < 3; ++plane) b.SetPlaneSize(plane, 0);
}

std::int32_t CSeqRdMng::ReadFrame(std::uint32_t frame, std::uint32_t /*hint*/, CRawCtlBufPlanes* buffer) {
  auto* b = static_cast<CSeqReaderBuf*>(buffer);
  const auto capacity =
      static_cast<std::int32_t>(std::min<std::uint32_t>(b->GetDataCapacity(), std::numeric_limits<std::int32_t>::max()));
  const std::int32_t r = m_reader.GetFrame(frame, b->GetDataArea(), capacity, b, true);
  // Any negative reader result becomes -10. The sizes are cleared so that no partly read picture
  // counts as data, and the base still queues the frame with its failed status.
  if (r < 0) {
    for (std::uint32_t plane = 0; plane < 3; ++plane) b->SetPlaneSize(plane, 0);
    return -10;
  }
  return r;
}
