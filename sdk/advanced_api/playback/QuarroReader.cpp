/*
 * Loads the file library at run time, opens one library instance per chunk and describes each
 * decoded picture as planes inside the library's own memory. A playlist frame number is mapped to
 * a chunk and to a frame of its file, read there, and handed to a buffer through SetBufInf. The
 * buffer's reference holds both the library frame and the instance it came from, so pictures in
 * use outlive a Close of the reader. When a frame cannot be read or described, GetFrame reopens
 * that chunk once with another pixel type.
 */
#include "playback/QuarroReader.h"

#include "mxf/MxfMeta.h"
#include "readers/MovNrtMeta.h"

#include <fendrel/Log.h>
#include <platform/os/Text.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <exception>

namespace {

constexpr const char* kLibrary = "libKelFileIO.so";

std::string Narrow(const std::wstring& w) { return platform::os::WideToUtf8(w); }

// The folder of the module that holds the engine's code.
std::string EngineFolder() {
  Dl_info info{};
  // The address of a function in this module makes dladdr name the file that the module was loaded
  // from; its parent folder is where the library is looked for first.
  if (dladdr(reinterpret_cast<void*>(&CQuarroSymbol::GetInstance), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

// One message of the library's decoders, as an engine log line.
void FileIOLogLine(std::int32_t severity, const char* text) {
  // The text is passed as an argument and not as the format, so a percent sign in a library
  // message is printed as it is.
  if (text != nullptr) CRV_LOG(severity, "<KelFileIO> <%s>", text);
}

bool IsMov(const std::wstring& path) {
  const std::string ext = std::filesystem::path(Narrow(path)).extension().string();
  std::string lower;
  // The cast to unsigned char is required: tolower is undefined for negative values, which plain
  // char can give for non-ASCII bytes. With the lowering, ".MOV" and ".Mov" match too.
  for (char c : ext) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".mov";
}

}  // namespace

CQuarroSymbol* CQuarroSymbol::GetInstance() {
  static CQuarroSymbol* symbol = [] {
    const std::string folder = EngineFolder();
    std::string path = folder.empty() ? std::string() : (std::filesystem::path(folder) / kLibrary).string();
    // A bare file name makes dlopen search the system's library paths instead of one folder.
    if (path.empty() || !std::filesystem::exists(path)) path = kLibrary;
    // Kept for the life of the process: frames may be released until exit.
    return new CQuarroSymbol(path);
  }();
  return symbol;
}

CQuarroSymbol::CQuarroSymbol(const std::string& path) {
  // RTLD_NOW resolves the library's symbols during loading, so an unresolved one fails here and
  // not in the middle of playback. RTLD_LOCAL keeps its symbols from being used to resolve those
  // of libraries loaded later.
  m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_module != nullptr) {
    m_getInstance = reinterpret_cast<GetFileIOInstanceFn>(dlsym(m_module, "GetFileIOInstance"));
    m_releaseInstance = reinterpret_cast<ReleaseFileIOInstanceFn>(dlsym(m_module, "ReleaseFileIOInstance"));
    // The decoding libraries' own messages go to the engine's log.
    if (const auto setLog = reinterpret_cast<SetFileIOLogFn>(dlsym(m_module, "SetFileIOLog"))) setLog(&FileIOLogLine);
  } else {
    // dlerror clears its message when read, so it is called once and the result kept; it may also
    // be null.
    const char* why = dlerror();
    m_failure = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
  }
  // Only the two instance entries are required. A library without the log entry is still valid and
  // just sends no messages.
  m_valid = m_module != nullptr && m_getInstance != nullptr && m_releaseInstance != nullptr;
  if (m_module != nullptr && !m_valid) m_failure = "cannot load " + path + ": it has no entry this engine can use";
  CRV_LOG1(3, "<%s><%s %p %d>", "CQuarroSymbol::CQuarroSymbol", path.c_str(), m_module, m_valid ? 1 : 0);
  if (!m_valid) CRV_LOG(1, "<CQuarroSymbol::CQuarroSymbol> <%s>", m_failure.c_str());
}

CQuarroApiObj::~CQuarroApiObj() {
  if (m_instance != nullptr && m_symbol != nullptr && m_symbol->m_valid) m_symbol->m_releaseInstance(m_instance);
}

// Takes over the library frame in info. Without an instance to keep alive, the frame is released
// at once and the record cleared, so the destructor does not release it a second time.
CQuarroBufRef::CQuarroBufRef(std::shared_ptr<CQuarroApiObj> api, const QuarroFrameInfo& info)
    : m_api(std::move(api)), m_info(info) {
  if (!m_api) {
    CRV_LOG1(3, "<%s> <Invalid ApiObj %p>", "CQuarroBufRef::CQuarroBufRef", static_cast<void*>(m_info.frame));
    if (m_info.frame != nullptr) m_info.frame->Release();
    m_info = QuarroFrameInfo{};
  }
}

CQuarroBufRef::~CQuarroBufRef() {
  // The frame goes back before the instance reference is dropped, because that may be the last one
  // and would release the instance the frame came from.
  if (m_info.frame != nullptr) m_info.frame->Release();
  m_api.reset();
}

void CQuarroReaderBuf::Empty() {
  // Clears only the description of the picture; the library frame stays with m_ref. Clean drops
  // both.
  m_frame = RawFrameDesc{};
}

void CQuarroReaderBuf::Clean() {
  m_ref.reset();
  Empty();
  ResetHeader(0);
}

// Takes over info.frame on every path: it is released at once for a null buffer, and otherwise
// belongs to the buffer's reference. The planes point into the library's memory, so they are valid
// only as long as that reference lives. Returns 0, or -1 when there is no picture or its pixel
// type has no plane layout here.
std::int32_t CQuarroReaderBuf::SetBufInf(CQuarroReaderBuf* buffer, std::shared_ptr<CQuarroApiObj> api,
                                         const QuarroFrameInfo& info) {
  static const char* kName = "CQuarroReaderBuf::SetBufInf";
  if (buffer == nullptr) {
    if (info.frame != nullptr) info.frame->Release();
    return -1;
  }
  if (info.frame == nullptr) {
    CRV_LOG1(3, "<%s> <No data>", kName);
    buffer->m_ref.reset();
    buffer->Empty();
    return -1;
  }
  // Replacing the reference also lets go of the buffer's previous library frame, unless another
  // holder shares it.
  buffer->m_ref = std::make_shared<CQuarroBufRef>(std::move(api), info);
  buffer->Empty();
  const QuarroFrameInfo& f = buffer->m_ref->Info();
  RawFrameDesc& d = buffer->m_frame;
  const std::uint32_t w = f.width;
  const std::uint32_t h = f.height;
  std::uint8_t* p = f.data;
  // A picture coded with 1088 rows shows 1080 of them. Sizes use the reduced height, but plane
  // offsets keep the full one, since all 1088 rows are in memory.
  const std::uint32_t hv = h == 1088 ? 1080 : h;
  d.width = w;
  d.height = h;
  auto plane = [](RawFramePlane& pl, std::uint8_t* ptr, std::uint64_t bytes, std::uint32_t src, std::uint32_t cont,
                  std::uint64_t pitch, std::uint32_t width, std::uint32_t height) {
    pl.pointer = ptr;
    // The byte count is limited to what the 32-bit field can hold instead of wrapping round.
    pl.validBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFF));
    pl.sourceBits = src;
    pl.containerBits = cont;
    pl.pitch = static_cast<std::uint32_t>(pitch);
    pl.width = width;
    pl.height = height;
  };
  auto empties = [&](std::uint32_t src, std::uint32_t cont) {
    plane(d.planes[1], nullptr, 0, src, cont, 0, 0, 0);
    plane(d.planes[2], nullptr, 0, src, cont, 0, 0, 0);
  };
  // Sizes are computed in 64 bits: 8 bytes per pixel at 32768 by 16384 is exactly 2^32, which
  // would wrap to 0 in 32 bits.
  const std::uint64_t W = w;
  const std::uint64_t H = h;
  if (p == nullptr || w == 0 || h == 0) {
    buffer->m_ref.reset();
    CRV_LOG1(3, "<%s> <No data>", kName);
    return -1;
  }
  switch (f.pixelType) {
    case KEL_PIXEL_GBR10:
    case KEL_PIXEL_GBR12: {
      const std::uint32_t bits = f.pixelType == KEL_PIXEL_GBR10 ? 10 : 12;
      d.colorKind = RawFrameDesc::COLOR_RGB;
      d.planeCount = 3;
      // Memory holds the planes as G, B, R while the description wants R, G, B, so the third
      // stored plane comes first. At 1920 by 1088, G starts at 0, B at 4177920 and R at 8355840,
      // each with 4147200 valid bytes.
      plane(d.planes[0], p + 4 * W * H, 2 * W * hv, bits, 16, 2 * W, w, hv);
      plane(d.planes[1], p, 2 * W * hv, bits, 16, 2 * W, w, hv);
      plane(d.planes[2], p + 2 * W * H, 2 * W * hv, bits, 16, 2 * W, w, hv);
      break;
    }
    case KEL_PIXEL_R10K:
      CRV_LOG2(3, "<%s><PixelType_R10k>", kName);
      d.colorKind = RawFrameDesc::COLOR_RGB;
      d.planeCount = 1;
      // The three 10-bit components of a pixel share one 32-bit word, hence 4 bytes per pixel.
      plane(d.planes[0], p, 4 * W * H, 10, 10, 4 * W, w, h);
      empties(10, 10);
      break;
    case KEL_PIXEL_ARGB16:
      CRV_LOG2(3, "<%s><PixelType_ARGB_16u>", kName);
      d.colorKind = RawFrameDesc::COLOR_RGB;
      d.planeCount = 1;
      // Four 16-bit components make 8 bytes per pixel.
      plane(d.planes[0], p, 8 * W * H, 10, 16, 8 * W, w, h);
      empties(10, 16);
      break;
    case KEL_PIXEL_Y416:
    case KEL_PIXEL_Y416B:
      CRV_LOG2(3, "<%s><PixelType_Y416 (a16)>", kName);
      d.colorKind = RawFrameDesc::COLOR_YUV;
      d.planeCount = 1;
      plane(d.planes[0], p, 8 * W * H, 10, 16, 8 * W, w, h);
      empties(10, 16);
      break;
    case KEL_PIXEL_V210: {
      CRV_LOG2(3, "<%s><PixelType_v210>", kName);
      // v210 packs 6 pixels into 16 bytes and pads rows to a multiple of 48 pixels. A width of
      // 1920 is already aligned and gives a pitch of 5120 bytes; 1280 is raised to 1296 and gives
      // 3456. The aligned width is divisible by 3, so the division leaves no remainder.
      const std::uint64_t aligned = (W + 47) / 48 * 48;
      d.colorKind = RawFrameDesc::COLOR_YUV;
      d.planeCount = 1;
      plane(d.planes[0], p, 8 * aligned * H / 3, 10, 10, 8 * aligned / 3, w, h);
      empties(10, 10);
      break;
    }
    case KEL_PIXEL_P210:
      CRV_LOG2(3, "<%s><PixelType_P210>", kName);
      d.colorKind = RawFrameDesc::COLOR_YUV;
      d.planeCount = 3;
      plane(d.planes[0], p, 2 * W * H, 10, 16, 2 * W, w, h);
      // P210 interleaves both chroma components in one plane after the luma, so planes 1 and 2
      // describe the same memory. At 1920 by 1080 it starts at byte 4147200.
      plane(d.planes[1], p + 2 * W * H, 2 * W * H, 10, 16, 2 * W, w, h);
      plane(d.planes[2], p + 2 * W * H, 2 * W * H, 10, 16, 2 * W, w, h);
      break;
    case KEL_PIXEL_YUV10:
    case KEL_PIXEL_YVU10: {
      const bool yvu = f.pixelType == KEL_PIXEL_YVU10;
      // With 1088 rows only the bytes of 1080 count as valid: 2 * 1080 * W for luma and half of
      // that for each chroma plane.
      const std::uint64_t yBytes = h == 1088 ? 2160 * W : 2 * W * H;
      const std::uint64_t cBytes = h == 1088 ? 1080 * W : W * H;
      d.colorKind = RawFrameDesc::COLOR_YUV;
      d.planeCount = 3;
      plane(d.planes[0], p, yBytes, 10, 16, 2 * W, w, h);
      // Each chroma plane has half the width in 16-bit samples, so W * H bytes. At 1920 by 1080
      // the two start at 4147200 and 6220800; YVU stores them the other way round, and swapping
      // the offsets keeps each component in the same plane of the description.
      plane(d.planes[1], p + (yvu ? 3 : 2) * W * H, cBytes, 10, 16, W, w / 2, h);
      plane(d.planes[2], p + (yvu ? 2 : 3) * W * H, cBytes, 10, 16, W, w / 2, h);
      break;
    }
    default: {
      switch (f.pixelType) {
        case 0: CRV_LOG2(3, "<%s><PixelType_Unknown>", kName); break;
        case 256: CRV_LOG2(3, "<%s><PixelType_RGBA_8u>", kName); break;
        case 257: CRV_LOG2(3, "<%s><PixelType_RGBA_16u>", kName); break;
        case 259: CRV_LOG2(3, "<%s><PixelType_RGBA_16f>", kName); break;
        case 260: CRV_LOG2(3, "<%s><PixelType_RGBA_32f>", kName); break;
        case 4096: CRV_LOG2(3, "<%s><PixelType_YUYV>", kName); break;
        case 4097: CRV_LOG2(3, "<%s><PixelType_UYVY>", kName); break;
        case 4100: CRV_LOG2(3, "<%s><PixelType_DNxHD10>", kName); break;
        case 8192: CRV_LOG2(3, "<%s><PixelType_I420>", kName); break;
        case 8194: CRV_LOG2(3, "<%s><PixelType_YV12>", kName); break;
        case 8195: CRV_LOG2(3, "<%s><PixelType_YV16>", kName); break;
        case 65536: CRV_LOG2(3, "<%s><PixelType_SRAW>", kName); break;
        default: CRV_LOG2(3, "<%s><PixelType default %x>", kName, f.pixelType); break;
      }
      buffer->Empty();
      // This -1 is also what makes GetFrame try the chunk again in YVU10.
      return -1;
    }
  }
  return 0;
}

CQuarroReader::CQuarroReader(CQuarroSymbol* symbol)
    : m_symbol(symbol != nullptr ? symbol : CQuarroSymbol::GetInstance()) {}

CQuarroReader::~CQuarroReader() {
  Close();
  m_chunks.clear();
}

void CQuarroReader::Close() {
  // Only the reader's own references go. An instance is released once the last buffer holding one
  // of its frames lets go, and the chunk records stay in the list.
  for (auto& c : m_chunks) c.api.reset();
}

std::int32_t CQuarroReader::init(QuarroChunk& chunk, std::uint32_t pixelType) {
  static const char* kName = "CQuarroReader::init";
  if (m_symbol == nullptr || !m_symbol->m_valid) return -1;
  IKelFileIO* instance = nullptr;
  const std::int32_t got = m_symbol->m_getInstance(&instance);
  if (got < 0) return got;
  if (instance == nullptr) return got;
  // Wrapped before Open is tried, so that an early return hands the instance back. The chunk
  // receives it only after a successful open, and a failed reopening therefore leaves the earlier
  // instance in place.
  auto api = std::make_shared<CQuarroApiObj>(m_symbol, instance);
  const std::int32_t opened = instance->Open(chunk.path.c_str(), pixelType);
  if (opened < 1) {
    CRV_LOG1(2, "<%s> <Failed to open file %s>", kName, Narrow(chunk.path).c_str());
    return -3;  // api hands the instance back
  }
  chunk.api = api;
  CRV_LOG1(3, "<%s> <Opened file %s %d>", kName, Narrow(chunk.path).c_str(), opened);
  QuarroFrameInfo probe;
  // Frame 0 is read just to learn the pixel type and the range flag; it is released below, once
  // both have been taken from it.
  instance->Read(0, 0, &probe, 0, 0, 0);
  chunk.pixelType = probe.pixelType;
  chunk.fullRange = QuarroFrameFullRange(probe);
  CRV_LOG1(3, "<%s> <PixelType %d>", kName, static_cast<int>(chunk.pixelType));
  if (probe.frame != nullptr) probe.frame->Release();
  // A .mov chunk gets no MXF metadata object, and GetFrameMeta returns nothing for its frames
  // because of that.
  if (IsMov(chunk.path)) {
    chunk.movMeta = std::make_shared<CMovNrtMeta>();
    CMovNrtMeta::ReadFromMOV(chunk.movMeta.get(), chunk.path);
    chunk.codecType = 18;
  } else {
    chunk.mxfMeta = std::make_shared<CMxfMeta>();
    chunk.codecType = static_cast<std::int32_t>(chunk.mxfMeta->ReadMeta(chunk.path, 0));
  }
  return chunk.frameCount;
}

std::int32_t CQuarroReader::OpenChunks(const std::vector<RawChunkRecord>* list) {
  try {
    Close();
    m_chunks.clear();
    if (list == nullptr) return 0;
    std::int32_t total = 0;
    for (const RawChunkRecord& r : *list) {
      QuarroChunk chunk;
      chunk.path = r.path;
      chunk.firstFrame = r.firstFrame;
      chunk.lastFrame = r.lastFrame;
      chunk.startOffset = r.startOffset;
      chunk.frameCount = r.lastFrame - r.firstFrame + 1;
      const std::int32_t result = r.path.empty() ? -1 : init(chunk, 0);
      // A record with an empty path is a gap: it is kept without an instance and its frames count,
      // though reading them gives -1. A named file that fails ends the list. With 100 frames, a
      // gap of 50 and then a failing file, the total is 150.
      if (!r.path.empty() && result <= 0) break;
      total += chunk.frameCount;
      m_chunks.push_back(std::move(chunk));
    }
    if (total < 0) Close();
    return total;
  } catch (const std::exception&) {
    return -101;
  }
}

std::int32_t CQuarroReader::GetFrameOnce(std::uint32_t frame, std::uint32_t endFrame, CQuarroReaderBuf* buffer) {
  const auto f = static_cast<std::int64_t>(frame);
  QuarroChunk* chunk = nullptr;
  std::size_t index = 0;
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    if (m_chunks[i].firstFrame <= f && f <= m_chunks[i].lastFrame) {
      chunk = &m_chunks[i];
      index = i;
      break;
    }
  }
  if (chunk == nullptr) {
    buffer->m_clipIndex = 0;
    buffer->m_frameInClip = 0;
    return -1;
  }
  buffer->m_clipIndex = static_cast<std::int32_t>(index);
  // Turns the playlist frame into a frame of the file. In a chunk that starts at playlist frame
  // 100 with an offset of 20, frame 105 is file frame 25. Index and number are stored before the
  // read, so the buffer names its place even if the read fails.
  const std::int64_t k = static_cast<std::int64_t>(chunk->startOffset) - chunk->firstFrame + f;
  buffer->m_frameInClip = static_cast<std::int32_t>(k);
  if (!chunk->api) return -1;
  // The end frame is mapped in the same way, so 149 becomes 69 in that chunk; 0xFFFFFFFF is passed
  // on as -1.
  const std::int64_t e = endFrame == 0xFFFFFFFFu
                             ? -1
                             : static_cast<std::int64_t>(chunk->startOffset) - chunk->firstFrame + endFrame;
  QuarroFrameInfo info;
  const std::int32_t r = chunk->api->Get()->Read(static_cast<std::int32_t>(k), static_cast<std::int32_t>(e), &info,
                                                 0, 0, 0);
  if (r < 0) {
    CRV_LOG1(3, "<%s> <GetFrame result=%d at %d>", "CQuarroReader::GetFrame", r, static_cast<int>(frame));
    // A failed read may still have delivered a frame. It is released and the record cleared, so
    // SetBufInf takes its path without data and the result becomes -1.
    if (info.frame != nullptr) info.frame->Release();
    info = QuarroFrameInfo{};
  }
  return CQuarroReaderBuf::SetBufInf(buffer, chunk->api, info);
}

std::int32_t CQuarroReader::GetFrame(std::uint32_t frame, std::uint32_t endFrame, CQuarroReaderBuf* buffer) {
  if (buffer == nullptr) return -1;
  try {
    const std::int32_t r = GetFrameOnce(frame, endFrame, buffer);
    if (r >= 0) return r;
    const auto f = static_cast<std::int64_t>(frame);
    for (auto& c : m_chunks) {
      if (c.firstFrame <= f && f <= c.lastFrame) {
        if (!c.retryAllowed || !c.api) return r;
        // Cleared before the attempt, so a chunk is reopened at most once, even if the attempt
        // fails or throws; otherwise each unreadable frame would open the file again.
        c.retryAllowed = false;
        CRV_LOG1(3, "<%s> <Retry Optimal YVU10>", "CQuarroReader::GetFrame");
        // Reopening replaces the chunk's instance and its pixel type. Buffers filled earlier keep
        // the old instance alive through their own references.
        if (init(c, KEL_PIXEL_YVU10) > 0) return GetFrameOnce(frame, endFrame, buffer);
        return r;
      }
    }
    return r;
  } catch (const std::exception&) {
    return -101;
  }
}

std::uint32_t CQuarroReader::GetPixelType(std::uint32_t chunk) const {
  return chunk < m_chunks.size() ? m_chunks[chunk].pixelType : 0;
}

bool CQuarroReader::FullRange(std::uint32_t chunk) const {
  return chunk < m_chunks.size() && m_chunks[chunk].fullRange;
}

std::shared_ptr<CMxfMeta> CQuarroReader::GetFrameMeta(std::uint32_t frame) const {
  const auto f = static_cast<std::int64_t>(frame);
  for (const auto& c : m_chunks) {
    if (c.firstFrame <= f && f <= c.lastFrame) {
      if (!c.mxfMeta) return {};
      // The frame's values are loaded into the chunk's one metadata object, which is then shared
      // with the caller, so a later call for the same chunk changes what an earlier caller still
      // holds.
      c.mxfMeta->ReadFrameMeta(static_cast<std::int64_t>(c.startOffset) - c.firstFrame + f);
      return c.mxfMeta;
    }
  }
  return {};
}
