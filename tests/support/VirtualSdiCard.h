// The virtual SDI card for the test suites: a configuration file in a
// temporary folder named by the card driver's variable for the life of the
// object, the streams the card writes, and 10-bit frames packed and unpacked
// as the card's v210 and r210 layouts (ffmpeg decodes the streams).
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class VirtualSdiCard {
 public:
  // body: the card sections ("[card]" ...); the output folder and the pacing
  // line are written before them.
  explicit VirtualSdiCard(const std::string& body, bool paced = false);
  ~VirtualSdiCard();
  VirtualSdiCard(const VirtualSdiCard&) = delete;
  VirtualSdiCard& operator=(const VirtualSdiCard&) = delete;

  // Rewrites the configuration (the next enumeration reads it).
  void Configure(const std::string& body, bool paced = false);
  const std::filesystem::path& Output() const { return output_; }
  // The raw streams written so far, in the order they were begun.
  std::vector<std::filesystem::path> Streams() const;

  struct IndexLine {
    std::uint64_t number = 0;
    std::uint64_t bytes = 0;
    std::string fourcc;
    std::string checksum;
    std::int64_t micros = 0;
  };
  // The header line ("# v210 1920x1080 24000/1001 name") and the frame lines
  // of a stream's index.
  static std::vector<IndexLine> ReadIndex(const std::filesystem::path& stream, std::string* header = nullptr);

 private:
  TempDir dir_;
  std::filesystem::path config_;
  std::filesystem::path output_;
  bool hadOld_ = false;
  std::string old_;
};

// 10-bit planes: Y, Cb, Cr at 4:2:2 (chroma width (w + 1) / 2), or G, B, R.
struct Planes10 {
  std::vector<std::uint16_t> p0, p1, p2;
};

// v210 rows of ((w + 47) / 48) * 128 bytes (padding zero) from 4:2:2 planes.
std::string PackV210(int width, int height, const Planes10& yuv);
// r210: one big-endian word per pixel, R in bits 29-20, G 19-10, B 9-0 (ffmpeg
// decodes widths that are multiples of 64: it pads its rows to 64 pixels).
std::string PackR210(int width, int height, const Planes10& gbr);
// ffmpeg decodes frame `frame` of the raw stream into 10-bit planes
// (yuv422p10le for v210, gbrp10le for r210); false when ffmpeg fails.
bool DecodeStreamFrame(const std::filesystem::path& stream, int width, int height, int frame, Planes10* out);
// ffmpeg decodes the raw stream's frames in one run, in order, and `visit`
// gets each (its number from 0 and its planes) as it comes: the number of
// frames decoded, or -1 when ffmpeg fails, its output ends inside a frame or
// the size has no samples.
int DecodeStreamFrames(const std::filesystem::path& stream, int width, int height,
                       const std::function<void(int frame, const Planes10& planes)>& visit);
// The number of frames ffmpeg finds in a raw stream; -1 when it fails.
int CountStreamFrames(const std::filesystem::path& stream, int width, int height);

}  // namespace testsupport
