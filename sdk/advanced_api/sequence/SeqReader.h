// Reader of image-sequence frames: opens a sequence through any of its frame
// files and reads frame k into three planes (R, G, B). DPX frames of the
// common kinds and OpenEXR RGB frames are read directly and unpacked by our
// own code; every other frame, and every frame whose direct read fails, goes
// through OpenImageIO. One caller at a time; no lock.
#pragma once

#include "sequence/SeqDpxHeader.h"
#include "sequence/SeqFileInfo.h"
#include "sequence/SeqRecordedRange.h"

#include <cstdint>
#include <memory>
#include <string>

class CSeqReaderBuf;

// Room for a frame file's bytes kept from one read to the next, so that a
// sequence's frames do not each allocate (and fault in) a block of their own.
// Grows to the largest file read; its bytes are never cleared.
class SeqFileScratch {
 public:
  std::uint8_t* Room(std::size_t bytes);

 private:
  std::unique_ptr<std::uint8_t[]> m_data;
  std::size_t m_size = 0;
};

class CSeqReader {
 public:
  // Results of GetFrame.
  static constexpr std::int32_t READ_OK = 0;
  static constexpr std::int32_t READ_NO_DESTINATION = -1;
  static constexpr std::int32_t READ_INDEX_OVER = -2;
  // No way (direct or OpenImageIO) could read the frame into the destination.
  static constexpr std::int32_t READ_UNREADABLE = -3;
  static constexpr std::int32_t READ_EXCEPTION = -101;

  static constexpr std::int32_t DEFAULT_THREADS = 4;

  CSeqReader() = default;

  // Scans the sequence of the frame file at `path` and opens its first frame
  // to learn the plane layout. The number of frames found; -101 when an
  // exception was caught.
  std::int32_t Open(const std::wstring& path, std::int32_t threads);

  // Reads frame k (0-based) into `destination` (`capacity` bytes). With a
  // buffer whose plane area is the destination and `defer` set, a directly
  // read frame stays packed in the buffer for CSeqReaderBuf::Decode.
  std::int32_t GetFrame(std::int64_t k, std::uint8_t* destination, std::int32_t capacity,
                        CSeqReaderBuf* buffer, bool defer);

  std::shared_ptr<CSeqFileInfo> GetFileInfo() const { return m_fileInfo; }
  std::uint32_t GetDuration() const { return m_duration; }
  std::uint32_t GetPlaneSize() const { return m_planeSize; }
  std::uint32_t GetFrameSize() const { return m_frameSize; }
  std::int32_t GetMaxFileSize() const { return m_maxFileSize; }
  bool IsFloatingPoint() const { return m_floatingPoint; }
  bool IsPlainRgb() const { return m_plainRgb; }
  std::int32_t GetThreadCount() const { return m_threads; }
  // The depth of the integer codes of the first frame, which its 16-bit
  // planes hold widened (base/SampleScale.h): 10 for a 10-bit DPX; 16 for
  // 16-bit files, for float planes and before Open. The video levels of
  // the planes are this depth's.
  std::uint32_t GetCodeBits() const { return m_codeBits; }
  // The code levels the first frame's DPX header states through its
  // reference codes; unstated for other files and before Open.
  seq::DpxLevels GetStatedLevels() const { return m_statedLevels; }
  // Why the last GetFrame that failed could not read its frame, as "<file>:
  // <reason>" (UTF-8): the file is missing, its header does not fit it, the
  // image library's module cannot be loaded, its picture is larger than the
  // clip's frames. Empty before a failure.
  const std::string& GetLastFailure() const { return m_lastFailure; }
  // The picture size of the frame file the last GetFrame read.
  std::uint32_t GetLastWidth() const { return m_lastWidth; }
  std::uint32_t GetLastHeight() const { return m_lastHeight; }
  // The range the sequence is read in while no range is chosen.
  seq::RecordedRange GetRecordedRange() const {
    return seq::RecordedRangeOf(m_fileInfo ? m_fileInfo->GetCodecType() : CSeqFileInfo::CODEC_NONE, m_statedLevels);
  }

 private:
  std::int32_t ReadFrame(std::int64_t k, std::uint8_t* destination, std::uint64_t capacity,
                         CSeqReaderBuf* buffer, bool defer);

  std::shared_ptr<CSeqFileInfo> m_fileInfo;
  std::string m_lastFailure;
  std::uint32_t m_lastWidth = 0;
  std::uint32_t m_lastHeight = 0;
  std::uint32_t m_duration = 0;
  std::uint32_t m_planeSize = 0;
  std::uint32_t m_frameSize = 0;
  std::int32_t m_maxFileSize = 0;
  bool m_floatingPoint = false;
  bool m_plainRgb = false;
  std::uint32_t m_codeBits = 16;
  std::int32_t m_threads = DEFAULT_THREADS;
  seq::DpxLevels m_statedLevels = seq::DpxLevels::kUnstated;
  SeqFileScratch m_scratch;
};

// Output of a direct frame read.
struct SeqFrameShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t sourceBits = 0;
};

// Direct read of a DPX frame (either byte order; RGB 10-bit filled method A
// or 16-bit). False for any other layout, and for headers whose offsets and
// sizes do not fit the file, its stated size or the destination.
class DpxReader {
 public:
  // Without a scratch area each read allocates its own room for the file.
  DpxReader(std::string path, std::int32_t threads, SeqFileScratch* scratch = nullptr)
      : m_path(std::move(path)), m_threads(threads), m_scratch(scratch) {}
  bool Read(std::uint8_t* destination, std::uint64_t capacity, CSeqReaderBuf* buffer, SeqFrameShape& shape);

  // Image data offset is never below the two headers read (file and image).
  static constexpr std::uint32_t HEADER_BYTES = seq::kDpxHeaderBytes;
  static constexpr std::uint32_t MAX_FILE_SIZE = 500000000;

 private:
  std::string m_path;
  std::int32_t m_threads;
  SeqFileScratch* m_scratch;
};

// Direct read of an OpenEXR frame whose R, G and B are half or float.
class ExrReader {
 public:
  // Without a scratch area each read allocates its own room for the file.
  ExrReader(std::string path, std::int32_t threads, SeqFileScratch* scratch = nullptr)
      : m_path(std::move(path)), m_threads(threads), m_scratch(scratch) {}
  bool Read(std::uint8_t* destination, std::uint64_t capacity, CSeqReaderBuf* buffer, SeqFrameShape& shape);

 private:
  std::string m_path;
  std::int32_t m_threads;
  SeqFileScratch* m_scratch;
};
