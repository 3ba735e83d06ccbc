// CQuarroReader: decoded frames of compressed-video clips (studio-profile
// MPEG-4 and AVC in MXF, ProRes in QuickTime) through the file-reader library
// libKelFileIO.so, loaded by name once per process. One library instance per
// chunk file; each frame stays in the library's memory, held by the buffer
// that describes its planes, until the pipeline lets it go.
#pragma once

#include "base/RawCtlBuf.h"
#include "playback/RawCtlReader.h"

#include <kelfileio/KelFileIO.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMxfMeta;
class CMovNrtMeta;

// The loaded library and its two entry points.
class CQuarroSymbol {
 public:
  // The process's symbol: the library beside the engine's module, else the
  // one the loader finds by name. Never unloaded before the process ends.
  static CQuarroSymbol* GetInstance();
  // A symbol on the library at path (tests: a library that is not there).
  explicit CQuarroSymbol(const std::string& path);
  CQuarroSymbol(const CQuarroSymbol&) = delete;
  CQuarroSymbol& operator=(const CQuarroSymbol&) = delete;

  void* m_module = nullptr;
  GetFileIOInstanceFn m_getInstance = nullptr;
  ReleaseFileIOInstanceFn m_releaseInstance = nullptr;
  bool m_valid = false;
  // Why the library is not usable ("cannot load <file>: <reason>"); empty
  // when it is.
  std::string m_failure;
};

// Owns one library instance; hands it back when the last share goes.
class CQuarroApiObj {
 public:
  CQuarroApiObj(CQuarroSymbol* symbol, IKelFileIO* instance) : m_symbol(symbol), m_instance(instance) {}
  ~CQuarroApiObj();
  CQuarroApiObj(const CQuarroApiObj&) = delete;
  CQuarroApiObj& operator=(const CQuarroApiObj&) = delete;
  IKelFileIO* Get() const { return m_instance; }

 private:
  CQuarroSymbol* m_symbol;
  IKelFileIO* m_instance;
};

// One frame of the library with a share of its instance: the frame is
// released first, then the share.
class CQuarroBufRef {
 public:
  CQuarroBufRef(std::shared_ptr<CQuarroApiObj> api, const QuarroFrameInfo& info);
  ~CQuarroBufRef();
  CQuarroBufRef(const CQuarroBufRef&) = delete;
  CQuarroBufRef& operator=(const CQuarroBufRef&) = delete;
  const QuarroFrameInfo& Info() const { return m_info; }

 private:
  std::shared_ptr<CQuarroApiObj> m_api;
  QuarroFrameInfo m_info;
};

class CQuarroReaderBuf final : public CRawCtlBufPlanes {
 public:
  CQuarroReaderBuf() = default;
  ~CQuarroReaderBuf() override = default;
  // Drops the frame and the description.
  void Clean() override;
  // Describes the frame of info held through api: 0, or -1 for no frame or
  // a pixel type the colour stages cannot take.
  static std::int32_t SetBufInf(CQuarroReaderBuf* buffer, std::shared_ptr<CQuarroApiObj> api,
                                const QuarroFrameInfo& info);

 private:
  void Empty();
  std::shared_ptr<CQuarroBufRef> m_ref;
};

struct QuarroChunk {
  std::wstring path;
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::int32_t startOffset = 0;
  std::int32_t frameCount = 0;
  std::shared_ptr<CMovNrtMeta> movMeta;
  std::shared_ptr<CMxfMeta> mxfMeta;
  std::int32_t codecType = 0;
  std::shared_ptr<CQuarroApiObj> api;
  std::uint32_t pixelType = 0;
  bool fullRange = false;  // the probed picture's codes are full range
  bool retryAllowed = true;
};

class CQuarroReader {
 public:
  // symbol: null for the process's.
  explicit CQuarroReader(CQuarroSymbol* symbol = nullptr);
  ~CQuarroReader();
  CQuarroReader(const CQuarroReader&) = delete;
  CQuarroReader& operator=(const CQuarroReader&) = delete;

  std::int32_t OpenChunks(const std::vector<RawChunkRecord>* list);
  void Close();
  std::int32_t GetFrame(std::uint32_t frame, std::uint32_t endFrame, CQuarroReaderBuf* buffer);
  std::uint32_t GetPixelType(std::uint32_t chunk) const;
  // The chunk's pictures come full range (the stream says so).
  bool FullRange(std::uint32_t chunk) const;
  bool IsOpened() const { return !m_chunks.empty(); }
  std::shared_ptr<CMxfMeta> GetFrameMeta(std::uint32_t frame) const;
  std::int32_t init(QuarroChunk& chunk, std::uint32_t pixelType);

 private:
  std::int32_t GetFrameOnce(std::uint32_t frame, std::uint32_t endFrame, CQuarroReaderBuf* buffer);
  CQuarroSymbol* m_symbol;
  std::vector<QuarroChunk> m_chunks;
};
