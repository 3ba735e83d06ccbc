/*
 * Computes a synthetic RGGB mosaic, packs it with the development library's own frame coder and
 * hands out the coded bytes by pointer. The bytes live in a function static, so the first caller
 * pays for the making and later callers share the same memory. The colour settings are independent
 * of the frame and go straight into the caller's record.
 */
#include "rawdev/BenchFrame.h"

#include <fendrel/Log.h>

#include <tolvane/Tolvane.h>

#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 4096;
constexpr std::uint32_t kHeight = 2160;

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A scene with detail everywhere: colour ramps across the frame, a fine
// checker that the debayer has to resolve, and a bright corner.
std::vector<std::uint8_t> MakeFrame() {
  std::vector<std::uint16_t> mosaic(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const bool red = (y % 2 == 0) && (x % 2 == 0);
      const bool blue = (y % 2 == 1) && (x % 2 == 1);
      const double u = static_cast<double>(x) / kWidth;
      const double v = static_cast<double>(y) / kHeight;
      double level = red ? 0.15 + 0.6 * u : blue ? 0.15 + 0.6 * v : 0.2 + 0.4 * (1.0 - u) * v + 0.2 * u;
      if (((x / 16) + (y / 16)) % 2 == 0) level *= 0.85;
      // Set after the checker so that the corner is not dimmed. With x above 3584 and y below 270
      // the sample is 0.98 * 65535, rounded to 64224; the other levels stay below 0.98, so the
      // 16-bit cast cannot overflow.
      if (x > kWidth * 7 / 8 && y < kHeight / 8) level = 0.98;
      mosaic[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(std::lround(level * 65535.0));
    }
  }
  tolvane_dev::RawFrameInfo info;
  info.width = kWidth;
  info.height = kHeight;
  info.bitDepth = 16;
  info.bayerPhase = tolvane_dev::BAYER_RGGB;
  info.tag[0] = '4';
  info.tag[1] = 'K';
  info.tag[2] = 'D';
  info.tag[3] = 'R';
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(kWidth, kHeight)));
  std::size_t written = 0;
  if (tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, frame.data(), frame.size(), &written) != 0) {
    CRV_LOG(1, "<GetBenchFrame> <The benchmark frame cannot be made>");
    return {};
  }
  frame.resize(written);
  return frame;
}

}  // namespace

BenchFrame GetBenchFrame() {
  // An empty result is kept as well: after one failed encoding, later calls return the null frame
  // without trying again.
  static const std::vector<std::uint8_t> frame = MakeFrame();
  if (frame.empty()) return {};
  return {frame.data(), static_cast<std::int32_t>(frame.size())};
}

void SetBenchColorParam(ColorParam& c) {
  c.ict_color = 7;
  c.ict_gain_enable = true;
  c.ict_gain0 = FromBits(0x4021D057);
  c.ict_gain1 = FromBits(0x3FBD5055);
  c.ict_gain2 = FromBits(0x3FA2FFB0);
  c.ict_lut_enable = true;
  c.ict_lut_name = L"REC709";
  c.ict_lut_data_enable = true;
  // Master: a gentle lift of the shadows (0, 1, 3, 4, 6, 7, ... 255); red,
  // green and blue: the identity.
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    // Entries are on a 0 to 255 scale. For i = 2 the formula gives 2.99, stored as 3. The master
    // curve fills the first 256 entries, and channel ch starts at ch * 256.
    c.ict_lut_data[i] = static_cast<float>(std::lround(255.0 * (1.0 - std::pow(1.0 - x, 1.5))));
    for (int ch = 1; ch < 4; ++ch) c.ict_lut_data[ch * 256 + i] = static_cast<float>(i);
  }
  c.cdl_enable = true;
  const std::uint32_t cdl[10] = {0x3F836966, 0x3F836923, 0x3F83AC71, 0xBC962F16, 0xBC8DFDF0,
                                 0xBC088723, 0x3F7F7D31, 0x3F7F7D31, 0x3F8020C5, 0x3F80624E};
  for (int i = 0; i < 10; ++i) c.asc_cdl[i] = FromBits(cdl[i]);
  c.oct_lut_enable = true;
  c.oct_lut_name = L"709(800)";
  c.hdr_enable = false;
  c.hdr_in_name.clear();
  c.hdr_yinv_name.clear();
  c.hdr_out_name.clear();
}
