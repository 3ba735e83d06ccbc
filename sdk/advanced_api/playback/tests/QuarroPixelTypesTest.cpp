// One compressed-video picture in every pixel type libKelFileIO.so hands
// over (v210, planar Y, U, V and Y, V, U, P210, and planar Y, V, U after the
// reader's retry of a type it cannot take), described by the reader and
// colour-adjusted with the input formats and levels the compressed-video
// colour stage gives each: the same display picture within one code.
#include "playback/QuarroReader.h"

#include "TestSupport.h"
#include "Tools.h"
#include "rawdev/RawSdk.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace tolvane_dev;

namespace quarro_pixel_types_test {

constexpr std::uint32_t kPictureW = 96;
constexpr std::uint32_t kPictureH = 64;

CQuarroSymbol* Symbol() {
  static CQuarroSymbol* s = new CQuarroSymbol(KELFILEIO_PATH);
  return s;
}

// Forces the library's native pixel type for the openings while it lives.
class ForcedType {
 public:
  explicit ForcedType(std::uint32_t type)
      : m_force(reinterpret_cast<KelFileIOTestForceNativeFn>(dlsym(Symbol()->m_module, "KelFileIOTestForceNative"))) {
    EXPECT_NE(nullptr, m_force);
    if (m_force != nullptr) m_force(type);
  }
  ~ForcedType() {
    if (m_force != nullptr) m_force(0);
  }
  ForcedType(const ForcedType&) = delete;
  ForcedType& operator=(const ForcedType&) = delete;

 private:
  KelFileIOTestForceNativeFn m_force;
};

// The display picture (BGRx, 8-bit) of a frame the reader described, with
// the input format and levels SetRawDevOutputFormat gives the clip's
// format id and the frame's pixel type.
std::vector<std::uint8_t> Display(CQuarroReaderBuf& buf, std::int32_t formatId, std::uint32_t pixelType,
                                  std::uint32_t* inputFormat) {
  RawDevControlColorConv colour{};
  InitColorConvControl(&colour, false);
  SetRawDevOutputFormat(&colour, 1, formatId, 1, 10, false, static_cast<std::int32_t>(pixelType));
  *inputFormat = colour.inputFormat;
  ColorAdjControl2 control{};
  control.inputSizeCode = 0xF001;
  control.outputSizeCode = 0xF001;
  control.threadCount = 1;
  RawDevControlResizer resizer{};
  resizer.inputWidth = resizer.outputWidth = kPictureW;
  resizer.inputHeight = resizer.outputHeight = kPictureH;
  ColorAdjustment* a = ColorAdjustment::create();
  RawDevAttribute2 attr{};
  std::vector<std::uint8_t> out;
  if (a->getAttribute(&control, &resizer, &colour, &attr) == 0 && a->initialize(&control, &resizer, &colour) == 0) {
    const RawFrameDesc& d = buf.GetFrameDesc();
    RawDevBuffer in{};
    for (int p = 0; p < 3; ++p) {
      in.plane[p] = d.planes[p].pointer;
      in.size[p] = d.planes[p].validBytes;
      in.pitch[p] = d.planes[p].pitch;
    }
    out.resize(attr.planeSize[0]);
    RawDevBuffer o{};
    o.plane[0] = out.data();
    o.size[0] = attr.planeSize[0];
    if (a->adjust(&in, &o) != 0) {
      char why[256] = {};
      a->getLastError(why, sizeof why);
      ADD_FAILURE() << "adjust: " << why;
      out.clear();
    }
  } else {
    ADD_FAILURE() << "the adjuster refused its set-up for format " << colour.inputFormat;
  }
  ColorAdjustment::destroy(a);
  return out;
}

TEST(QuarroPixelTypes, OnePictureInEveryTypeGivesOneDisplayPicture) {
  QM_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(Symbol()->m_valid);
  testsupport::TempDir dir;
  const std::string clip = (dir / "a.mov").string();
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 6 -c:v prores_ks -profile:v 2 "
                                  "-pix_fmt yuv422p10le '" +
                                  clip + "'"));
  struct Case {
    const char* name;
    std::uint32_t forced;    // native type the library is made to give; 0 its own
    std::int32_t formatId;   // 18 ProRes, 10 Helvo, 9 Vesp
    std::uint32_t type;      // the frame's pixel type
    std::uint32_t input;     // the colour stage's input format
    std::uint32_t planes;
  };
  const Case cases[] = {
      {"4098 v210", 0, 18, KEL_PIXEL_V210, PIXEL_FORMAT_V210, 1},
      {"8202 Y, U, V", KEL_PIXEL_YUV10, 9, KEL_PIXEL_YUV10, PIXEL_FORMAT_YCC422_U16, 3},
      {"8203 Y, V, U as v210", KEL_PIXEL_YVU10, 18, KEL_PIXEL_YVU10, PIXEL_FORMAT_V210, 3},
      {"8201 P210", KEL_PIXEL_P210, 10, KEL_PIXEL_P210, PIXEL_FORMAT_YCC422_SEMI_U16, 3},
      {"4097 retried as 8203", KEL_PIXEL_UYVY, 18, KEL_PIXEL_YVU10, PIXEL_FORMAT_V210, 3},
  };
  std::vector<std::uint8_t> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ForcedType> force = c.forced != 0 ? std::make_unique<ForcedType>(c.forced) : nullptr;
    CQuarroReader r(Symbol());
    std::vector<RawChunkRecord> list = {{(dir / "a.mov").wstring(), 0, 5, 0}};
    ASSERT_EQ(6, r.OpenChunks(&list));
    force.reset();
    CQuarroReaderBuf buf;
    ASSERT_EQ(0, r.GetFrame(3, 3, &buf));
    EXPECT_EQ(c.type, r.GetPixelType(0));
    ASSERT_EQ(c.planes, buf.GetFrameDesc().planeCount);
    std::uint32_t input = 0;
    const std::vector<std::uint8_t> picture = Display(buf, c.formatId, c.type, &input);
    EXPECT_EQ(c.input, input);
    ASSERT_EQ(std::size_t{kPictureW} * kPictureH * 4, picture.size());
    if (reference.empty()) {
      reference = picture;
      // testsrc2 is colourful: the picture is far from one flat value.
      const auto [lo, hi] = std::minmax_element(reference.begin(), reference.end());
      EXPECT_GT(*hi - *lo, 150);
      continue;
    }
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
      const int d = std::abs(int(picture[i]) - int(reference[i]));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    EXPECT_LE(worst, 1) << "byte " << at << ": " << int(picture[at]) << " against " << int(reference[at]);
  }
}

}  // namespace quarro_pixel_types_test
