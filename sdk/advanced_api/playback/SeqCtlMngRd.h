// CSeqRdMng: the read stage of the image-sequence player. Frames are the
// files of a DPX, TIFF or OpenEXR sequence, read by a CSeqReader into
// CSeqReaderBuf buffers; DPX and OpenEXR frames read directly stay packed
// for the colour stage to unpack.
#pragma once

#include "playback/ReaderCtlMngRd.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <cstdint>
#include <memory>
#include <string>

class CSeqRdMng : public CReaderRdMng {
 public:
  static constexpr std::int32_t kBufferThreads = 4;

  explicit CSeqRdMng(CRawCtlMng* owner);
  ~CSeqRdMng() override;

  // Opens the sequence of the frame file at path and sizes every buffer for
  // it. 0; -3 no sequence; -7 a buffer cannot get its areas; -8 no thread.
  std::int32_t Initialize(const std::wstring& path, std::int32_t depth, std::int32_t threads);
  // Frees the areas of every buffer.
  void Clean();

  std::wstring GetFilePath(std::uint32_t frame);
  using CReaderRdMng::PeekOutFile;
  // 20 DPX, 21 TIFF, 22 OpenEXR; 0 before a sequence was opened.
  std::int32_t GetCodecType();
  // The range the sequence is read in while no range is chosen.
  seq::RecordedRange GetRecordedRange();
  // The depth of the codes the planes hold widened (CSeqReader::GetCodeBits).
  std::uint32_t GetCodeBits();

 protected:
  BufPtr MakeBuffer() override { return std::make_shared<CSeqReaderBuf>(kBufferThreads); }
  bool ReaderOpen() const override { return true; }
  std::int32_t ReadFrame(std::uint32_t frame, std::uint32_t hint, CRawCtlBufPlanes* buffer) override;
  void ResetForReuse(CRawCtlBufPlanes& buffer) override;

 private:
  std::shared_ptr<CSeqFileInfo> FileInfo();

  CSeqReader m_reader;  // under the initialisation lock
};
