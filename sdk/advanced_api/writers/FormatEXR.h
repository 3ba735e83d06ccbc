// CFormatEXR: an export's video as a sequence of OpenEXR files, one
// single-part scan-line file per frame, with half or float R, G and B
// channels. Uncompressed files are written by the writer's own serialiser;
// every compressed kind goes through the OpenEXR library, ZIP and ZIPS with
// the library's header and the chunks coded by libdeflate on the writer's
// threads (the files read as those of the library's own ZIP coder, which
// gives other bytes for the same pixels). Header attributes:
// chromaticities and adopted neutral by ict_color, the ACES container flag,
// frame rate, time code, pixel aspect and, when asked, the source clip's
// metadata of each frame as string attributes. Format id 3.
//
// Open sets OpenEXR's process-wide thread count. Each frame is checked whole
// (name, existing file, buffer) before any file is made, written to a
// temporary file beside its name and moved into place when complete.
#pragma once

#include <fendrel/TranscodeParam.h>
#include "writers/FormatSequential.h"

#include <OpenEXR/ImfForward.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CExrDeflater;
class CMxfMeta;
class CNrtMeta;
struct FrameWindow;

class CFormatEXR : public CFormatSequential {
 public:
  // The header attributes of a frame (string attributes by name).
  using MetadataMap = std::map<std::string, std::string>;

  CFormatEXR();
  ~CFormatEXR() override;

  // Copies a held corvel::ParamEXR (anything else keeps the defaults), sets
  // OpenEXR's global thread count, opens the source clip's metadata when
  // add_metadata is set, then parses the target's name.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // ((bits / 8) x width x 3 + 16) x height + 4096; 0xFFFFFFFF for a null out.
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  // {width, height, bits, float, three full planes, RGB, full range}; the
  // aspect field is left as it is.
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;

  // The string attributes of job frame `frame`: 0 with the map (only the
  // application entries when the clip's metadata cannot be read), 0x80000001
  // (empty map) when there is no source clip to read. Public for tests.
  corvel::RESULT BuildMetadata(std::uint64_t frame, MetadataMap* map);
  // The "pixelAspectRatio" value.
  float PixelAspectValue() const;
  // The primaries row of ict_color (red, green, blue, white x/y); null for a
  // code without one.
  static const float* PrimariesOf(int ictColor);

  std::uint16_t Width() const { return width; }
  std::uint16_t Height() const { return height; }
  std::uint8_t BitDepth() const { return bit_depth; }
  std::int32_t Compression() const { return compression; }
  std::int32_t Threads() const { return threads; }
  bool AddMetadata() const { return add_metadata; }
  bool HasMetadataSource() const { return mxfMeta != nullptr && nrtMeta != nullptr; }

 private:
  struct FrameSettings;
  FrameSettings Settings(std::int32_t timecode) const;
  corvel::RESULT WriteOwn(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                          const MetadataMap* metadata) const;
  corvel::RESULT WriteLibrary(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                              const MetadataMap* metadata) const;
  corvel::RESULT WriteZip(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                          const MetadataMap* metadata);
  Imf::Header LibraryHeader(const FrameSettings& s, const MetadataMap* metadata) const;

  std::uint16_t width = 4096;
  std::uint16_t height = 2160;
  std::uint8_t bit_depth = 32;
  std::int32_t compression = 0;
  std::int32_t desqueeze = 0;
  std::int32_t threads = 4;
  bool add_metadata = false;
  std::wstring source_path;
  std::uint32_t source_frame = 0;
  std::string application;
  std::string version;
  std::shared_ptr<CMxfMeta> mxfMeta;
  std::shared_ptr<CNrtMeta> nrtMeta;
  // ZIP and ZIPS: the coded chunks of a frame and one coder per thread,
  // kept from frame to frame.
  std::vector<std::vector<std::uint8_t>> m_chunks;
  std::vector<std::size_t> m_chunkBytes;
  std::vector<std::unique_ptr<CExrDeflater>> m_deflaters;
};

std::unique_ptr<IFormat> CreateFormatEXR();
