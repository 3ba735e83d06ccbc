/*
 * Makes test pictures for the fixtures, raw mosaics coded in memory and H.264 access units cut
 * from a stream that ffmpeg writes into the caller's folder. Both functions report a failure to
 * the running test and answer an empty result, so callers need to check for empty before using it.
 */
#include "MxfFixture.h"

#include "TestSupport.h"
#include "Tools.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;

namespace testsupport {

Bytes CodeRawMosaic(const std::vector<std::uint16_t>& mosaic, std::uint32_t w, std::uint32_t h, std::uint32_t bitDepth,
                    std::uint32_t waveletLevels) {
  tolvane_dev::RawFrameInfo info;
  info.width = w;
  info.height = h;
  info.bitDepth = bitDepth;
  info.waveletLevels = waveletLevels;
  Bytes out(tolvane_dev::rawFrameByteSize(w, h));
  std::size_t written = 0;
  // The size is compared first, so the coder is not called with a mosaic shorter than w * h.
  // Widening w before multiplying keeps a large product from wrapping at 32 bits.
  if (mosaic.size() != std::size_t{w} * h ||
      tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written) != 0) {
    ADD_FAILURE() << "the RAW coder refused a " << w << " x " << h << " mosaic";
    return {};
  }
  out.resize(written);
  return out;
}

std::vector<Bytes> H264Frames(const fs::path& dir, int count, int width, int height, int rate, bool intra, int gop) {
  const fs::path out = dir / ("frames_" + std::to_string(width) + "x" + std::to_string(height) + ".h264");
  // min-keyint equal to keyint, with scene cuts off, fixes the GOP length: gop 12 puts key frames
  // at 0, 12, 24.
  const std::string params = intra ? "keyint=1:repeat-headers=1:aud=1"
                                   : "keyint=" + std::to_string(gop) + ":min-keyint=" + std::to_string(gop) +
                                         ":bframes=2:scenecut=0:repeat-headers=1:aud=1";
  const bool ok = Ffmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                         ":rate=" + std::to_string(rate) + " -frames:v " + std::to_string(count) +
                         " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -x264-params " + params + " -f h264 '" +
                         out.string() + "'");
  if (!ok) {
    ADD_FAILURE() << "ffmpeg could not encode the H.264 fixture";
    return {};
  }
  const std::string all = ReadFile(out);
  std::vector<std::size_t> starts;
  // Both parameter sets ask for aud=1, so a delimiter opens every picture. The low five bits of
  // the byte after the start code are the NAL type: 0x09 gives 9, a cut, while 0x67 gives 7, a
  // parameter set that stays inside its unit.
  for (std::size_t i = 0; i + 4 < all.size(); ++i)
    if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 0 && all[i + 3] == 1 && (all[i + 4] & 0x1F) == 9)
      starts.push_back(i);
  std::vector<Bytes> frames;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // A unit runs to the next delimiter, the last one to the end: starts 0 and 900 in 2000 bytes
    // give 900 and 1100 bytes.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                        all.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return frames;
}

}  // namespace testsupport
