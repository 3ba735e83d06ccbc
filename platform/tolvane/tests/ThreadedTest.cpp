// Development spread over worker threads gives the same picture for any
// thread count, and separate objects run side by side.
#include <random>
#include <thread>

#include "TolvaneTestUtil.h"

using namespace tvtest;

namespace {

// Develops the same frames with one worker thread and with several, and requires byte-identical
// pictures. This type holds a noisy frame and a colour setup with matrix, curve, CDL and 3D table
// all switched on, so those stages take part in the comparison. developWith adds flipping, markers
// and an output size, leaving the thread count as the difference between runs. The later tests
// repeat the check with one decoder kept over several frames, and with four decoders running at
// once on shared read-only input.
struct Fixture {
  Curve curve = rec709Curve();
  std::vector<float> cube;
  RawDevControlColorConv colour{};
  std::vector<uint8_t> frame;

  Fixture() {
    const int N = 9;
    cube.resize(N * N * N * 4);
    for (int r = 0; r < N; ++r)
      for (int g = 0; g < N; ++g)
        for (int b = 0; b < N; ++b) {
          // Red varies slowest and blue fastest, four floats per node, the fourth staying 0. Node
          // (1, 2, 3) is number 102 and starts at float 408. Dividing by 8, which is N - 1, puts
          // the last node at 1.
          float* p = &cube[((r * N + g) * N + b) * 4];
          p[0] = std::pow(r / 8.0f, 1.2f);
          p[1] = 0.8f * g / 8.0f + 0.2f * b / 8.0f;
          p[2] = std::sqrt(b / 8.0f);
        }
    colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
    colour.inputBlack = 512;
    colour.inputWhite = 6023;
    colour.outputWhite = 255;
    colour.matrixEnable = 1;
    // Each row of three adds up to 1.
    const float m[9] = {1.2f, -0.1f, -0.1f, -0.05f, 1.1f, -0.05f, 0.0f, -0.2f, 1.2f};
    std::memcpy(colour.colourMatrix, m, sizeof m);
    colour.lut1d.enable = 1;
    // colour keeps bare pointers into this object's curve and cube, so a Fixture has to outlive
    // each development and should not be copied.
    colour.lut1d.plane[0] = curve.data.data();
    colour.lut1d.minimum = curve.minimum;
    colour.lut1d.maximum = curve.maximum;
    colour.cdl.enable = 1;
    for (int i = 0; i < 3; ++i) {
      colour.cdl.slope[i] = 1.1f;
      colour.cdl.offset[i] = -0.02f;
      colour.cdl.power[i] = 0.9f;
    }
    colour.cdl.saturation = 1.2f;
    colour.outputLut3d.enable = 1;
    colour.outputLut3d.table = cube.data();
    colour.outputLut3d.size = N;
    colour.outputLut3d.maximum = 1.0f;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> d(0, 20000);
    frame = makeFrame(256, 128, BAYER_GBRG, [&](uint32_t x, uint32_t y) {
      // The ramp wraps at 9000, giving sharp edges, and the noise adds up to 499. Values run from
      // 600 to at most 10098, so some lie above inputWhite.
      return uint16_t(600 + (x * 40 + y * 25) % 9000 + d(rng) % 500);
    });
  }
};

Picture developWith(const Fixture& s, uint32_t threads, uint32_t sizeCode, bool high) {
  auto control = decoderControl(sizeCode, threads);
  control.debayerQuality = high ? DEBAYER_QUALITY_HIGH : DEBAYER_QUALITY_STANDARD;
  control.origin = ORIGIN_HORIZONTAL_FLIP;
  auto resizer = frameSize(256, 128);
  // 200x90 shrinks a 256x128 frame by different factors across and down.
  resizer.outputWidth = 200;
  resizer.outputHeight = 90;
  resizer.marker1Num = 4;
  resizer.marker1Den = 3;
  resizer.markerLevel1 = 0.8f;
  resizer.markerLevel2 = 0.3f;
  return develop(s.frame, control, resizer, s.colour);
}

}  // namespace

TEST(TolvaneThreaded, AnyThreadCountGivesTheSamePicture) {
  const Fixture s;
  struct Case {
    uint32_t code;
    bool high;
  };
  for (const Case& c : {Case{SIZE_FULL, false}, Case{SIZE_HALF, false}, Case{SIZE_OTHER, true}, Case{SIZE_OTHER, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << (c.high ? " high" : " standard"));
    // The single-thread picture is the reference. BGRX is packed, so comparing plane 0 covers all
    // the channels, and it must match exactly, without tolerance.
    const Picture one = developWith(s, 1, c.code, c.high);
    for (uint32_t threads : {2u, 5u, 8u}) {
      const Picture many = developWith(s, threads, c.code, c.high);
      EXPECT_EQ(many.plane[0], one.plane[0]) << threads << " threads";
    }
  }
}

// At full size without resampling, decoding and development share one pass:
// bands wait for the rows they read. A tall frame of odd cell counts spans
// many decoding bands at every level; flips reverse the order in which
// bands read them, and a letterbox leaves bands that read none.
TEST(TolvaneThreaded, OnePassDecodeAndDevelopMatchesOneThread) {
  const Fixture s;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 4000);
  struct Case {
    uint32_t levels, origin, outHeight;
  };
  // 250x394 gives 125x197 cells, then 63x99, 32x50 and 16x25 at successive levels. Output width
  // equals frame width, so nothing is resampled, and the height of 430 adds 36 rows that have no
  // source.
  for (const Case& c : {Case{3, ORIGIN_AS_RECORDED, 394}, Case{3, ORIGIN_VERTICAL_FLIP, 394},
                        Case{2, ORIGIN_BOTH_FLIPS, 394}, Case{1, ORIGIN_AS_RECORDED, 430},
                        Case{0, ORIGIN_VERTICAL_FLIP, 394}}) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, origin " << c.origin << ", height " << c.outHeight);
    // The generator runs on between cases, so the frame is built once per case and shared by all
    // its thread counts.
    const auto frame = makeFrame(
        250, 394, BAYER_RGGB, [&](uint32_t x, uint32_t y) { return uint16_t(700 + (x * 31 + y * 17) % 7000 + d(rng)); },
        16, c.levels);
    auto develop1 = [&](uint32_t threads, TolvaneInternal* decoder) {
      auto control = decoderControl(SIZE_OTHER, threads);
      control.origin = c.origin;
      auto resizer = frameSize(250, 394);
      resizer.outputWidth = 250;
      resizer.outputHeight = c.outHeight;
      return develop(frame, control, resizer, s.colour, decoder);
    };
    const Picture one = develop1(1, nullptr);
    ASSERT_EQ(one.attr.height, c.outHeight);
    for (uint32_t threads : {2u, 3u, 8u}) {
      // A new decoder per thread count, kept for three frames, would show row progress left over
      // from the previous frame.
      DecoderPtr decoder(TolvaneInternal::create());
      for (int frameNo = 0; frameNo < 3; ++frameNo)  // the same object frame after frame
        EXPECT_EQ(develop1(threads, decoder.get()).plane[0], one.plane[0]) << threads << " threads";
    }
  }
}

TEST(TolvaneThreaded, SeparateObjectsDevelopSideBySide) {
  const Fixture s;
  const Picture reference = developWith(s, 1, SIZE_FULL, false);
  std::vector<std::thread> workers;
  // Each worker writes only its own int, so no lock is needed.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is by reference and
    // must live until the joins.
    workers.emplace_back([&, t] {
      // These settings follow developWith except for its 200x90 output, so equality with the
      // reference relies on SIZE_FULL ignoring the requested output size.
      auto control = decoderControl(SIZE_FULL, 3);
      control.origin = ORIGIN_HORIZONTAL_FLIP;
      auto resizer = frameSize(256, 128);
      resizer.marker1Num = 4;
      resizer.marker1Den = 3;
      resizer.markerLevel1 = 0.8f;
      resizer.markerLevel2 = 0.3f;
      DecoderPtr dec(TolvaneInternal::create());
      Picture pic;
      if (dec->getAttribute(&control, &resizer, &s.colour, &pic.attr) != kOk ||
          dec->initialize(&control, &resizer, &s.colour) != kOk) {
        // Far above the five failures the loop below can count, so a failed setup is recognisable.
        bad[t] = 1000;
        return;
      }
      RawDevBuffer in{};
      in.plane[0] = const_cast<uint8_t*>(s.frame.data());
      in.size[0] = static_cast<uint32_t>(s.frame.size());
      RawDevBuffer out = pic.buffer();
      for (int i = 0; i < 5; ++i) {
        if (dec->process(&in, &out) != kOk || pic.plane[0] != reference.plane[0]) ++bad[t];
      }
    });
  }
  // Joining comes before bad is read, and before the threads are destroyed, which would end the
  // program if they were still joinable.
  for (auto& w : workers) w.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << "worker " << t;
}
