// Speed of our RAW development library: developing a 4096x2160 RAW frame to
// BGRx on 1 to all processors, and a 33^3 cube on a 4096x2160 float picture
// on one processor (compare with `ocioperf`, see platform/tolvane/README.md).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tolvane/Tolvane.h"

using namespace tolvane_dev;

namespace {

constexpr uint32_t kW = 4096, kH = 2160;

struct DecoderDeleter {
  void operator()(TolvaneInternal* d) const { TolvaneInternal::destroy(d); }
};
struct AdjusterDeleter {
  void operator()(ColorAdjustment* d) const { ColorAdjustment::destroy(d); }
};

// A camera-like mosaic: smooth gradients with some texture, 12-bit range
// above black 512.
const std::vector<uint8_t>& rawFrame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint16_t> m(size_t(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        double v = 0.5 + 0.4 * std::sin(x * 0.003 + (x & 1) * 0.7) * std::cos(y * 0.002 + (y & 1) * 0.4);
        m[size_t(y) * kW + x] = static_cast<uint16_t>(512 + v * 7000 + ((x * 7 + y * 13) % 97));
      }
    RawFrameInfo info;
    info.width = kW;
    info.height = kH;
    std::vector<uint8_t> out(rawFrameByteSize(kW, kH));
    size_t written = 0;
    encodeRawFrame(info, m.data(), 0, out.data(), out.size(), &written);
    return out;
  }();
  return frame;
}

// The Rec.709 curve over camera codes (black 512, 90 % white at 5472).
const std::vector<float>& rec709() {
  static const std::vector<float> curve = [] {
    std::vector<float> c(kLutLength);
    for (uint32_t i = 0; i < kLutLength; ++i) {
      float x = (static_cast<float>(i) - 512.0f) / 4960.0f;
      c[i] = x < 0.018f ? 4.5f * x : 1.099f * std::pow(x, 0.45f) - 0.099f;
    }
    return c;
  }();
  return curve;
}

// 33^3, blue fastest, four floats a point: the same function the README's
// ocioperf cube is written from.
const std::vector<float>& cube33() {
  static const std::vector<float> table = [] {
    const int N = 33;
    std::vector<float> t(size_t(N) * N * N * 4, 0.0f);
    for (int r = 0; r < N; ++r)
      for (int g = 0; g < N; ++g)
        for (int b = 0; b < N; ++b) {
          double R = r / 32.0, G = g / 32.0, B = b / 32.0;
          float* p = &t[((size_t(r) * N + g) * N + b) * 4];
          p[0] = float(0.8 * std::pow(R, 0.7) + 0.15 * G * B + 0.05 * B);
          p[1] = float(0.6 * G + 0.3 * R * R + 0.1 * std::sqrt(B));
          p[2] = float(0.5 * B * B + 0.3 * R * G + 0.2 * G);
        }
    return t;
  }();
  return table;
}

RawDevControlColorConv developColour(bool withCube) {
  RawDevControlColorConv c{};
  c.outputFormat = PIXEL_FORMAT_BGRX_U8;
  c.inputBlack = 512;
  c.inputWhite = 6023;
  c.outputWhite = 255;
  c.matrixEnable = 1;
  const float m[9] = {2.085946f, -1.015704f, -0.070242f, -0.107159f, 1.320839f, -0.21368f, 0.0284f, -0.27187f, 1.24347f};
  std::memcpy(c.colourMatrix, m, sizeof m);
  c.lut1d.enable = 1;
  c.lut1d.plane[0] = rec709().data();
  c.lut1d.minimum = -0.9f * 512 / 4960;
  c.lut1d.maximum = 0.9f * (65535 - 512) / 4960.0f;
  c.cdl.enable = 1;
  for (int i = 0; i < 3; ++i) {
    c.cdl.slope[i] = 1.02f;
    c.cdl.offset[i] = -0.01f;
    c.cdl.power[i] = 0.98f;
  }
  c.cdl.saturation = 1.05f;
  if (withCube) {
    c.outputLut3d.enable = 1;
    c.outputLut3d.table = cube33().data();
    c.outputLut3d.size = 33;
    c.outputLut3d.maximum = 1.0f;
  }
  return c;
}

void developBench(benchmark::State& state, uint32_t sizeCode, bool withCube) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::unique_ptr<TolvaneInternal, DecoderDeleter> dec(TolvaneInternal::create());
  RawDevControlEx2 control{};
  control.pictureFormat = 0;  // 4096x2160
  control.sizeCode = sizeCode;
  control.debayerQuality = DEBAYER_QUALITY_HIGH;
  control.clipKelvin = 5600;
  control.vpBlend = 1.0f;
  control.threadCount = threads;
  const RawDevControlColorConv colour = developColour(withCube);
  RawDevAttribute2 attr{};
  if (dec->getAttribute(&control, nullptr, &colour, &attr) != kOk ||
      dec->initialize(&control, nullptr, &colour) != kOk) {
    state.SkipWithError("initialize failed");
    return;
  }
  std::vector<uint8_t> out(attr.planeSize[0]);
  const auto& frame = rawFrame();
  RawDevBuffer in{}, ob{};
  in.plane[0] = const_cast<uint8_t*>(frame.data());
  in.size[0] = static_cast<uint32_t>(frame.size());
  ob.plane[0] = out.data();
  ob.size[0] = static_cast<uint32_t>(out.size());
  for (auto _ : state) {
    if (dec->process(&in, &ob) != kOk) {
      state.SkipWithError("process failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["fps_per_core"] =
      benchmark::Counter(double(state.iterations()) / threads, benchmark::Counter::kIsRate);
}

void BM_Develop4K_BGRx(benchmark::State& state) { developBench(state, SIZE_FULL, false); }
void BM_Develop4K_BGRx_Cube(benchmark::State& state) { developBench(state, SIZE_FULL, true); }
void BM_Develop4K_to_HD_BGRx(benchmark::State& state) { developBench(state, SIZE_1920x1080, false); }

void threadArgs(benchmark::internal::Benchmark* b) {
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 1; t < all; t *= 2) b->Arg(t);
  b->Arg(all);
}

BENCHMARK(BM_Develop4K_BGRx)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_BGRx_Cube)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_to_HD_BGRx)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 33^3 cube over a 4096x2160 float RGB picture, one thread: the per-core
// figure to set beside `ocioperf --test 0` on the same cube and size.
void BM_Cube33_4K_Float(benchmark::State& state) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::vector<float> plane[3], result[3];
  RawDevBuffer in{}, out{};
  for (int c = 0; c < 3; ++c) {
    plane[c].resize(size_t(kW) * kH);
    result[c].resize(size_t(kW) * kH);
    in.plane[c] = plane[c].data();
    in.size[c] = kW * kH * 4;
    out.plane[c] = result[c].data();
    out.size[c] = kW * kH * 4;
  }
  // Same picture as the README's ocioperf image.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      size_t i = size_t(y) * kW + x;
      plane[0][i] = float(x) / (kW - 1);
      plane[1][i] = float(y) / (kH - 1);
      plane[2][i] = float((x * 7 + y * 3) % 1024) / 1023.0f;
    }
  RawDevControlColorConv colour{};
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  colour.lut3d.enable = 1;
  colour.lut3d.table = cube33().data();
  colour.lut3d.size = 33;
  colour.lut3d.maximum = 1.0f;
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_4096x2160;
  control.outputSizeCode = SIZE_4096x2160;
  control.threadCount = threads;
  std::unique_ptr<ColorAdjustment, AdjusterDeleter> adj(ColorAdjustment::create());
  if (adj->initialize(&control, nullptr, &colour) != kOk) {
    state.SkipWithError("initialize failed");
    return;
  }
  for (auto _ : state) {
    if (adj->adjust(&in, &out) != kOk) {
      state.SkipWithError("adjust failed");
      return;
    }
    benchmark::DoNotOptimize(result[0].data());
  }
  state.counters["Mpix_per_s_per_core"] =
      benchmark::Counter(double(state.iterations()) * kW * kH / 1e6 / threads, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Cube33_4K_Float)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
