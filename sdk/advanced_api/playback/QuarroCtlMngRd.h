// CQuarroRdMng: the read stage of the compressed-video player. Its frames
// come decoded from a CQuarroReader, one library frame per CQuarroReaderBuf,
// so the stage owns no picture memory. A library frame stands behind at most
// four containers; a frame still being read is busy rather than read twice.
#pragma once

#include "playback/QuarroReader.h"
#include "playback/ReaderCtlMngRd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQuarroRdMng : public CReaderRdMng {
 public:
  // symbol: the reader's library; null for the process's.
  explicit CQuarroRdMng(CRawCtlMng* owner, CQuarroSymbol* symbol = nullptr);
  ~CQuarroRdMng() override;

  // With records: opens them (a negative result of the opening as it is);
  // the frame count is what the opening found; buffers stay as they are.
  // Without: every buffer reset and listed free, then SetQUeDepth(depth).
  // 0, the opening's negative result, -8 (thread) or -101 (exception).
  std::int32_t Initialize(const std::vector<RawChunkRecord>* list, std::int32_t depth);
  // Closes the reader and cleans every buffer (their library frames go).
  void Close();

  std::shared_ptr<CMxfMeta> GetFrameMeta(std::uint32_t frame);
  // The file of the chunk that holds frame; empty outside every chunk.
  std::wstring GetFilePath(std::uint32_t frame);
  using CReaderRdMng::PeekOutFile;
  std::uint32_t GetPixelType(std::uint32_t chunk);
  bool FullRange(std::uint32_t chunk);

 protected:
  BufPtr MakeBuffer() override { return std::make_shared<CQuarroReaderBuf>(); }
  bool ReaderOpen() const override { return m_open.load(); }
  std::int32_t ReadFrame(std::uint32_t frame, std::uint32_t hint, CRawCtlBufPlanes* buffer) override;
  void ResetForReuse(CRawCtlBufPlanes& buffer) override { buffer.Clean(); }

 private:
  CQuarroReader m_reader;  // under the initialisation lock
  std::atomic<bool> m_open{false};  // the reader's open state
  std::vector<RawChunkRecord> m_chunks;  // as opened; under the initialisation lock
};
