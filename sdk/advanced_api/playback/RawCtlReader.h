// CRawCtlReader: random access to the compressed pictures of a RAW clip held
// in one MXF file or a chain of chunk files. Turns a clip frame number into a
// chunk and a byte range, reads chunk files unbuffered (sector-aligned) where
// the volume allows it, and reads either the whole picture or, for a reduced
// decode, the leading part of its bitstream the development library needs.
#pragma once

#include "mxf/K90File.h"
#include "mxf/MxfValidator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane_dev {
class TolvaneInternal;
}
class CMxfMeta;

// One element of the chunk list a player hands to its reader.
struct RawChunkRecord {
  std::wstring path;  // empty when the chunk's file is missing
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;  // inclusive
  std::int32_t startOffset = 0;  // edit unit of the file holding the first frame

  bool operator==(const RawChunkRecord&) const = default;
};

// One checked chunk file.
struct RawChunkEntry {
  std::int64_t alignmentMask = -1;
  std::int64_t sectorMask = -1;
  std::wstring path;  // "NOTLINK" for a missing chunk
  MxfPosInf fileInfo{};
  std::shared_ptr<CK90File> file;  // open once OpenFile opened it
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::int32_t sectorSize = 0;
  std::int32_t startOffset = 0;
  std::shared_ptr<CMxfMeta> meta;
  std::int32_t codecType = 0;
};

class CRawCtlReader {
 public:
  static constexpr const wchar_t* kMissingChunk = L"NOTLINK";
  static constexpr std::int32_t kDecodeWhole = 256;

  CRawCtlReader();
  ~CRawCtlReader();
  CRawCtlReader(const CRawCtlReader&) = delete;
  CRawCtlReader& operator=(const CRawCtlReader&) = delete;

  bool OpenFile(const std::vector<RawChunkRecord>* list);
  void Close();
  bool IsOpened();
  std::int32_t GetAlignment();
  std::uint32_t GetPictureSize();

  // Lookups (no lock: used only between OpenFile and Close).
  const RawChunkEntry* GetFrameInfo(std::uint32_t frame, std::uint32_t* chunk = nullptr,
                                    std::int32_t* frameInChunk = nullptr) const;
  std::wstring GetFilePath(std::uint32_t frame) const;
  std::int32_t GetCodecType(std::uint32_t frame) const;
  std::shared_ptr<CMxfMeta> GetFrameMeta(std::uint32_t frame) const;
  // The chunk a frame lies in; false when it lies in none or nothing is open.
  bool GetChunkIndex(std::uint32_t frame, std::uint32_t* chunk) const;

  bool ReadPicture(std::uint32_t frame, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* size,
                   std::uint32_t* dataOffset, std::uint32_t* chunk, std::int32_t* frameInChunk);

  // Written by the read stage while no read runs.
  void SetDecodeModes(std::vector<std::int32_t> modes, std::uint32_t debayerQuality) {
    m_decodeModes = std::move(modes);
    m_debayerQuality = debayerQuality;
  }

  std::int32_t m_startFrame = 0;
  std::int32_t m_duration = 0;

 private:
  std::int32_t CheckFile(const std::wstring& path, std::int32_t first, std::int32_t last, std::int32_t startOffset);
  // Bytes read at position, -1 on failure.
  static std::int64_t ReadAt(RawChunkEntry& entry, std::uint64_t position, std::uint8_t* destination,
                             std::uint64_t length);
  void CloseLocked();

  bool m_opened = false;
  std::vector<std::int32_t> m_decodeModes;
  std::uint32_t m_debayerQuality = 0;
  std::shared_ptr<tolvane_dev::TolvaneInternal> m_decoder;
  mutable std::mutex m_mutex;
  std::vector<RawChunkEntry> m_entries;
};
