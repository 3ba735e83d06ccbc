// Writes Tarnwick's demo clip when it is missing: a camera RAW clip (K70 RAW,
// 2048 x 1080 at 23.976 frames per second) of colour bars with the frame
// number moving across them, two channels of tone, start time code
// 01:00:00:00 and the camera's white balance, ISO and ASC CDL grade in its
// metadata.
//   tarnwick_demo_clip <folder> [frames [iso [white balance]]]
// (10 frames, ISO 800 and 4300 K unless given). Prints the clip's path.
#include "KitClip.h"

#include "grvn/CameraUnitMetadata.h"

#include <tolvane/Tolvane.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kStartFrame = 86400;  // 01:00:00:00 at 24 frames a second
constexpr std::uint32_t kSamplesPerFrame = 2002;  // 48 kHz at 24000/1001
std::uint16_t g_whiteBalance = 4300;
std::uint16_t g_iso = 800;

// 75 % bars: white, yellow, cyan, green, magenta, red, blue (12-bit sensor
// values of red, green and blue).
constexpr std::array<std::array<std::uint16_t, 3>, 7> kBars = {{
    {3000, 3000, 3000}, {3000, 3000, 200}, {200, 3000, 3000}, {200, 3000, 200},
    {3000, 200, 3000},  {3000, 200, 200},  {200, 200, 3000},
}};

// 5 x 7 digits, one row a byte (bit 4 leftmost).
constexpr std::array<std::array<std::uint8_t, 7>, 10> kDigits = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
}};

// The Bayer channel (0 red, 1 green, 2 blue) of a sample in RGGB order.
int Channel(std::uint32_t x, std::uint32_t y) {
  if ((y & 1u) == 0) return (x & 1u) == 0 ? 0 : 1;
  return (x & 1u) == 0 ? 1 : 2;
}

Bytes Picture(int frame) {
  std::vector<std::uint16_t> mosaic(std::size_t{kWidth} * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto& bar = kBars[x * kBars.size() / kWidth];
      mosaic[std::size_t{y} * kWidth + x] = bar[static_cast<std::size_t>(Channel(x, y))];
    }
  }
  // The frame number in white on black, moving right by 40 pixels a frame.
  const std::string number = std::to_string(frame);
  constexpr std::uint32_t kScale = 24;
  const std::uint32_t boxW = static_cast<std::uint32_t>(number.size()) * 6 * kScale + kScale;
  const std::uint32_t boxH = 9 * kScale;
  const std::uint32_t left = (static_cast<std::uint32_t>(frame) * 40u) % (kWidth - boxW);
  const std::uint32_t top = kHeight - boxH - 64;
  for (std::uint32_t y = 0; y < boxH; ++y) {
    for (std::uint32_t x = 0; x < boxW; ++x) {
      bool lit = false;
      const std::uint32_t gx = x / kScale;
      const std::uint32_t gy = y / kScale;
      if (gx >= 1 && gy >= 1 && gy <= 7) {
        const std::uint32_t digit = (gx - 1) / 6;
        const std::uint32_t column = (gx - 1) % 6;
        if (digit < number.size() && column < 5) {
          const auto& glyph = kDigits[static_cast<std::size_t>(number[digit] - '0')];
          lit = ((glyph[gy - 1] >> (4 - column)) & 1u) != 0;
        }
      }
      mosaic[std::size_t{top + y} * kWidth + left + x] = lit ? 3600 : 64;
    }
  }
  tolvane_dev::RawFrameInfo info;
  info.width = kWidth;
  info.height = kHeight;
  info.bitDepth = 12;
  Bytes out(tolvane_dev::rawFrameByteSize(kWidth, kHeight));
  std::size_t written = 0;
  if (tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written) != 0) {
    std::fprintf(stderr, "tarnwick_demo_clip: the RAW coder refused the frame\n");
    std::exit(3);
  }
  out.resize(written);
  return out;
}

// 24-bit little-endian samples: 1 kHz on channel 1, 440 Hz on channel 2, at
// -18 dBFS.
Bytes Tone(int frame, std::uint32_t channel) {
  const double hz = channel == 0 ? 1000.0 : 440.0;
  const double amplitude = 8388607.0 * std::pow(10.0, -18.0 / 20.0);
  Bytes out;
  out.reserve(kSamplesPerFrame * 3);
  for (std::uint32_t i = 0; i < kSamplesPerFrame; ++i) {
    const double t = (static_cast<double>(frame) * kSamplesPerFrame + i) / 48000.0;
    const auto v = static_cast<std::int32_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * t)));
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u >> 16));
  }
  return out;
}

// The camera unit set of every frame: white balance and ISO.
Bytes Metadata(int) {
  auto camera = CameraUnitMetadata::create();
  camera->setInstanceUID(InstanceUID{});
  camera->setWhiteBalance(g_whiteBalance);
  camera->setISOSensitivity(g_iso);
  camera->setExposureIndexOfPhotoMeter(800);
  // Slope, offset and power of red, green and blue, then saturation.
  std::vector<Binary16> cdl;
  for (float v : {1.125f, 1.0f, 0.875f, 0.125f, 0.0f, -0.125f, 1.0f, 1.0f, 1.25f, 0.875f})
    cdl.push_back(Binary16::fromFloat(v));
  camera->setASCCDL(cdl);
  const auto k70 = testsupport::UserSet(testsupport::CameraSpecificId(0x02), {});
  return testsupport::EncodeAncElement({camera, k70});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: tarnwick_demo_clip <folder> [frames [iso [white balance]]]\n");
    return 2;
  }
  const int frames = argc >= 3 ? std::atoi(argv[2]) : 10;
  const long iso = argc >= 4 ? std::atol(argv[3]) : 800;
  const long kelvin = argc >= 5 ? std::atol(argv[4]) : 4300;
  if (frames <= 0 || frames > 240 || iso < 0 || iso > 65535 || kelvin < 0 || kelvin > 65535) {
    std::fprintf(stderr, "tarnwick_demo_clip: frames 1 to 240, ISO and white balance 0 to 65535\n");
    return 2;
  }
  g_iso = static_cast<std::uint16_t>(iso);
  g_whiteBalance = static_cast<std::uint16_t>(kelvin);
  const fs::path folder = argv[1];
  const fs::path clip = folder / "A001C001.MXF";
  std::error_code ec;
  if (!fs::exists(clip, ec)) {
    fs::create_directories(folder, ec);
    testsupport::KitClip kit = testsupport::K90Clip(frames, 2, kStartFrame, 1);
    kit.metadata->setProfileAndLevel(0x400);  // K70 RAW
    kit.metadata->setDisplaySize({kWidth, kHeight});
    kit.metadata->setEditRate({24000, 1001});
    kit.picture = &Picture;
    kit.sound = &Tone;
    kit.data = &Metadata;
    kit.pictureKey = testsupport::kK90RawPictureKey;
    const fs::path partial = folder / "A001C001.MXF.part";
    try {
      testsupport::WriteKitMxf(partial, kit);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tarnwick_demo_clip: %s\n", e.what());
      fs::remove(partial, ec);
      return 1;
    }
    fs::rename(partial, clip, ec);
    if (ec) {
      std::fprintf(stderr, "tarnwick_demo_clip: cannot rename %s\n", partial.c_str());
      return 1;
    }
  }
  std::printf("%s\n", clip.c_str());
  return 0;
}
