// What the writer suites share: pictures and audio in frame buffers filled
// with known samples, a writer opened and initialised as a graph would do
// it, byte readers for the files written and the listing of a folder.
#pragma once

#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "pipeline/Buffers.h"
#include "pipeline/Format.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace writertest {

namespace fs = std::filesystem;

// A 16-bit sample of plane p at (x, y): distinct per plane and position,
// spread over the whole range.
inline std::uint16_t Sample16(int p, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>((x * 977u + y * 4099u + static_cast<std::uint32_t>(p) * 21841u + 7u) * 2654435761u >>
                                    16);
}
// A float sample of plane p at (x, y), exact in half precision too.
inline float SampleFloat(int p, std::uint32_t x, std::uint32_t y) {
  return static_cast<float>(static_cast<int>((x * 7 + y * 13 + static_cast<std::uint32_t>(p) * 5) % 64)) / 32.0f -
         0.5f;
}

// An RGB picture of three full planes: 16-bit integers (Sample16), halves
// or floats (SampleFloat).
enum class Samples { U16, Half, Float };
inline std::shared_ptr<CBufVideo> Picture(std::uint32_t width, std::uint32_t height, Samples kind,
                                          std::int32_t timecode = 0) {
  VideoFrameFormat f;
  f.width = width;
  f.height = height;
  f.bits = kind == Samples::Float ? 32 : 16;
  f.sampleKind = kind == Samples::U16 ? 0 : 1;
  f.chromaLayout = 1;
  f.colorModel = 0;
  auto buf = std::make_shared<CBufVideo>(f);
  for (std::uint32_t p = 0; p < 3; ++p) {
    std::uint8_t* plane = buf->GetPlane(p);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t i = std::size_t{y} * width + x;
        if (kind == Samples::U16) {
          const std::uint16_t v = Sample16(static_cast<int>(p), x, y);
          std::memcpy(plane + 2 * i, &v, 2);
        } else if (kind == Samples::Half) {
          const Imath::half h(SampleFloat(static_cast<int>(p), x, y));
          const std::uint16_t bits = h.bits();
          std::memcpy(plane + 2 * i, &bits, 2);
        } else {
          const float v = SampleFloat(static_cast<int>(p), x, y);
          std::memcpy(plane + 4 * i, &v, 4);
        }
      }
    }
  }
  buf->SetTimecode(timecode);
  return buf;
}

// A blank Y'CbCr 4:2:2 picture of `bits`-bit samples in 16-bit words, as
// the MXF writers ask of the converter.
inline std::shared_ptr<CBufVideo> Picture422(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  VideoFrameFormat f;
  f.width = width;
  f.height = height;
  f.bits = bits;
  f.chromaLayout = 2;
  f.colorModel = 1;
  f.writerFlag = 1;
  return std::make_shared<CBufVideo>(f);
}

// A frame that failed before its file was made: no file and nothing listed
// as unfinished.
inline void ExpectNoFileLeft(IFormat& writer, const fs::path& file) {
  EXPECT_FALSE(fs::exists(file));
  std::vector<std::wstring> unfinished;
  writer.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty());
}

// A graph's view of a job for Initialize: a clip and the job's settings.
struct Job {
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  Job() { property.clip = &clip; }
};

// Opens the writer on the target with the parameter and initialises it for
// the job; asserts both succeed unless told otherwise.
inline void OpenAndInitialize(IFormat& writer, const boost::any& param, const std::wstring& target,
                              std::uint64_t firstNumber, Job& job) {
  WRITER_TARGET t{target, firstNumber};
  ASSERT_EQ(writer.Open(&param, &t), 0);
  ASSERT_EQ(writer.Initialize(&job.property), 0);
}

inline std::wstring W(const fs::path& p) { return p.wstring(); }

// The entries of a folder, by name.
inline std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

inline std::uint32_t BE32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<unsigned char>(b[at + 3]);
}
inline std::uint16_t BE16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}
inline std::uint32_t LE32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline std::uint16_t LE16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline float BEFloat(const std::string& b, std::size_t at) {
  const std::uint32_t bits = BE32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// True when every byte of [at, at + size) is `value`.
inline bool AllBytes(const std::string& b, std::size_t at, std::size_t size, unsigned char value) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + size),
                     [value](char c) { return static_cast<unsigned char>(c) == value; });
}

// A buffer that is no video buffer.
class PlainBuffer : public CBuf {
 public:
  PlainBuffer() : CBuf(3) {}
};

// A video buffer whose planes are smaller than its format says.
class ShortPlanes : public CBuf, public IBufVideo {
 public:
  ShortPlanes(std::uint32_t w, std::uint32_t h, std::uint32_t bytes) : CBuf(3), m_data(bytes), m_format{w, h, 16, 0, 1, 0, 0, 0} {
    for (std::uint32_t p = 0; p < 3; ++p) SetPlane(p, m_data.data(), bytes);
  }
  void GetFormat(VideoFrameFormat* out) override { *out = m_format; }
  bool SetFormat(const VideoFrameFormat&) override { return false; }
  std::int32_t GetTimecode() override { return 0; }
  bool SetTimecode(const std::int32_t&) override { return false; }

 private:
  std::vector<std::uint8_t> m_data;
  VideoFrameFormat m_format;
};

}  // namespace writertest
