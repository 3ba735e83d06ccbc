/*
 * Feeds playback buffers with frames decoded by a chunk reader. Initialize opens a list of chunk
 * records and starts the worker thread if none is running, or, without records, puts every buffer
 * back and sets the queue depth. The copied records serve later lookups by frame, and those
 * lookups take the same initialisation lock as opening and closing.
 */
#include "playback/QuarroCtlMngRd.h"

#include <fendrel/Log.h>

#include <exception>

namespace {
const ReaderRdRules kRules{"CQuarroRdMng", 3, true, true, true, true};
}

CQuarroRdMng::CQuarroRdMng(CRawCtlMng* owner, CQuarroSymbol* symbol) : CReaderRdMng(owner, kRules), m_reader(symbol) {
  SetQUeDepth(3);
}

CQuarroRdMng::~CQuarroRdMng() {
  // The worker ends before the reader and the buffers' library frames go.
  Shutdown();
  Close();
}

std::int32_t CQuarroRdMng::Initialize(const std::vector<RawChunkRecord>* list, std::int32_t depth) {
  try {
    if (m_owner != nullptr) SetLink(m_owner->GetLink());
    Sync();
    std::lock_guard init(m_initMutex);
    if (list != nullptr && !list->empty()) {
      const std::int32_t frames = m_reader.OpenChunks(list);
      // The open state and the records are stored before the result is checked, so they describe
      // the reader even when the opening failed.
      m_open = m_reader.IsOpened();
      m_chunks = *list;
      if (frames < 0) return frames;
      SetFrameCount(frames);
      if (!HasRunningWorker() && !StartWorker("CQuarroRdMng::Worker", m_owner)) {
        CRV_LOG1(1, "%s: Failed to run thread", "CQuarroRdMng::Initialize");
        m_reader.Close();
        m_open = false;
        return -8;
      }
      return 0;
    }
    {
      std::lock_guard lock(m_queueMutex);
      ResetAllLocked();
    }
    SetQUeDepth(depth);
    return 0;
  } catch (const std::exception&) {
    return -101;
  }
}

void CQuarroRdMng::Close() {
  {
    std::lock_guard init(m_initMutex);
    m_reader.Close();
    m_open = false;
    m_chunks.clear();
  }
  // Runs after the initialisation lock is released; the buffers let go of their library frames
  // here.
  CleanPool();
}

std::shared_ptr<CMxfMeta> CQuarroRdMng::GetFrameMeta(std::uint32_t frame) {
  std::lock_guard init(m_initMutex);
  return m_reader.GetFrameMeta(frame);
}

std::wstring CQuarroRdMng::GetFilePath(std::uint32_t frame) {
  std::lock_guard init(m_initMutex);
  const auto f = static_cast<std::int64_t>(frame);
  for (const RawChunkRecord& c : m_chunks) {
    if (c.firstFrame <= f && f <= c.lastFrame) return c.path;
  }
  return {};
}

std::uint32_t CQuarroRdMng::GetPixelType(std::uint32_t chunk) {
  std::lock_guard init(m_initMutex);
  return m_reader.GetPixelType(chunk);
}

bool CQuarroRdMng::FullRange(std::uint32_t chunk) {
  std::lock_guard init(m_initMutex);
  return m_reader.FullRange(chunk);
}

std::int32_t CQuarroRdMng::ReadFrame(std::uint32_t frame, std::uint32_t hint, CRawCtlBufPlanes* buffer) {
  const std::int32_t r = m_reader.GetFrame(frame, hint, static_cast<CQuarroReaderBuf*>(buffer));
  // Every negative reader result becomes -10, so callers cannot tell a missing frame from a failed
  // read.
  return r >= 0 ? r : -10;
}
