// Read buffer of the sequence read stage: the frame file's bytes and the
// three planes (R, G, B) they unpack into, so that unpacking can wait for the
// colour stage. Reused frame after frame; no lock (one user at a time).
#pragma once

#include "base/RawCtlBuf.h"

#include <cstdint>
#include <memory>

class CSeqReaderBuf : public CRawCtlBufPlanes {
 public:
  explicit CSeqReaderBuf(std::int32_t threads);
  ~CSeqReaderBuf() override;

  // Makes room for `planeBytes` of planes and `fileBytes` of file data;
  // keeps the areas when both are large enough. Returns the plane area (null
  // when it could not be had).
  std::uint8_t* Allocate(std::uint32_t planeBytes, std::uint32_t fileBytes);
  void Clean() override;
  // Describes R, G and B planes at data, data + P and data + 2P; a picture of
  // 1088 lines shows 1080 of them.
  void SetPlanes(std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint32_t sourceBits,
                 bool floatPlanes);
  // Unpacks the file area into the plane area. True when there was nothing
  // to unpack or the unpacking succeeded.
  bool Decode();
  // Valid bytes of plane 0-2: 1; 0 for any other plane.
  std::int32_t SetPlaneSize(std::uint32_t plane, std::uint32_t bytes);

  // ---- Used by the frame reader ----
  std::uint8_t* GetDataArea() { return m_data.get(); }
  std::uint32_t GetDataCapacity() const { return m_dataCapacity; }
  std::uint8_t* GetFileArea() { return m_file.get(); }
  std::uint32_t GetFileCapacity() const { return m_fileCapacity; }
  std::uint32_t GetFileBytes() const { return m_fileBytes; }
  std::int32_t GetFormatCode() const { return m_format; }
  std::int32_t GetThreadCount() const { return m_threads; }
  // What the file area now holds: a format code of CSeqFrameDecoder and the
  // byte count (at most the file-area capacity).
  void SetFileContent(std::int32_t format, std::uint32_t bytes);

 private:
  std::unique_ptr<std::uint8_t[]> m_data;
  std::uint32_t m_dataCapacity = 0;
  std::int32_t m_threads;
  std::unique_ptr<std::uint8_t[]> m_file;
  std::uint32_t m_fileCapacity = 0;
  std::uint32_t m_fileBytes = 0;
  std::int32_t m_format = 0;
};
