// Speed of our RAW development library, steady state (a warm-up frame is not
// timed):
// - developing a 4096x2160 RAW frame (matrix, Rec.709 1D LUT, CDL) to BGRx and
//   to half-float planes, with and without a 33^3 output cube, on 1 thread up
//   to every processor (fps, fps per core, processor time per frame);
// - a 33^3 cube, and a matrix + 1D LUT + 33^3 cube chain, over a 4096x2160
//   float picture, beside the same work by the peers in the same run on the
//   same picture and LUTs: ffmpeg (lut3d tetrahedral,
//   colorchannelmixer,lut3d,lut1d) and OpenColorIO's ocioperf. Like for like:
//   our adjuster writes a separate output picture, as ffmpeg's lut3d writes a
//   new frame when its input frame is shared (the loop below hands it shared
//   frames) and as ocioperf's "two buffers" figure does; the cube also runs
//   in place on both sides (our picture's planes as the output; ffmpeg's
//   lut3d on the writable frame a copy filter hands it). The cube runs on one
//   and four threads (ffmpeg's lut3d slices over its filter threads).
//   ffmpeg's figure is the time its filters add per frame: a run of
//   kPeerFrames frames through the filters minus the same run without them,
//   over the frame count (process start-up, reading and the copy cancel
//   out). ocioperf reports its own per-image processing time.
// The 3D LUT and one-thread development also run with the AVX2 and the
// AVX-512F builds forced, beside the automatic choice (per stage the form
// measured faster on this processor; printed first).
// The run ends with the ratios peer time / our time; with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true the
// sides take turns and the ratios come with their ranges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BenchSupport.h"
#include "tolvane/Tolvane.h"
#include "tolvane/TolvaneTesting.h"

using namespace tolvane_dev;
using benchsupport::Steady;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kW = 4096, kH = 2160;
constexpr int kPeerFrames = 48;

struct DecoderDeleter {
  void operator()(TolvaneInternal* d) const { TolvaneInternal::destroy(d); }
};
struct AdjusterDeleter {
  void operator()(ColorAdjustment* d) const { ColorAdjustment::destroy(d); }
};

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_tolvane_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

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

// 33^3, blue fastest, four floats a point.
void cubeFunction(double R, double G, double B, double out[3]) {
  out[0] = 0.8 * std::pow(R, 0.7) + 0.15 * G * B + 0.05 * B;
  out[1] = 0.6 * G + 0.3 * R * R + 0.1 * std::sqrt(B);
  out[2] = 0.5 * B * B + 0.3 * R * G + 0.2 * G;
}
const std::vector<float>& cube33() {
  static const std::vector<float> table = [] {
    const int N = 33;
    std::vector<float> t(size_t(N) * N * N * 4, 0.0f);
    for (int r = 0; r < N; ++r)
      for (int g = 0; g < N; ++g)
        for (int b = 0; b < N; ++b) {
          double o[3];
          cubeFunction(r / 32.0, g / 32.0, b / 32.0, o);
          float* p = &t[((size_t(r) * N + g) * N + b) * 4];
          for (int c = 0; c < 3; ++c) p[c] = float(o[c]);
        }
    return t;
  }();
  return table;
}

// The chain's matrix and 1D curve (65536 entries over 0..1).
constexpr float kChainMatrix[9] = {0.9f, 0.08f, 0.02f, 0.05f, 0.9f, 0.05f, 0.01f, 0.09f, 0.9f};
const std::vector<float>& chainCurve() {
  static const std::vector<float> curve = [] {
    std::vector<float> c(kLutLength);
    for (uint32_t i = 0; i < kLutLength; ++i) c[i] = float(std::pow(double(i) / (kLutLength - 1), 0.8));
    return c;
  }();
  return curve;
}

RawDevControlColorConv developColour(uint32_t format, bool withCube) {
  RawDevControlColorConv c{};
  c.outputFormat = format;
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

void developBench(benchmark::State& state, uint32_t sizeCode, uint32_t format, bool withCube) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::unique_ptr<TolvaneInternal, DecoderDeleter> dec(TolvaneInternal::create());
  RawDevControlEx2 control{};
  control.pictureFormat = 0;  // 4096x2160
  control.sizeCode = sizeCode;
  control.debayerQuality = DEBAYER_QUALITY_HIGH;
  control.clipKelvin = 5600;
  control.vpBlend = 1.0f;
  control.threadCount = threads;
  const RawDevControlColorConv colour = developColour(format, withCube);
  RawDevAttribute2 attr{};
  if (dec->getAttribute(&control, nullptr, &colour, &attr) != kOk ||
      dec->initialize(&control, nullptr, &colour) != kOk) {
    state.SkipWithError("initialize failed");
    return;
  }
  std::vector<uint8_t> out[3];
  const auto& frame = rawFrame();
  RawDevBuffer in{}, ob{};
  in.plane[0] = const_cast<uint8_t*>(frame.data());
  in.size[0] = static_cast<uint32_t>(frame.size());
  for (int p = 0; p < 3; ++p) {
    out[p].resize(attr.planeSize[p]);
    ob.plane[p] = out[p].empty() ? nullptr : out[p].data();
    ob.size[p] = attr.planeSize[p];
  }
  bool failed = false;
  auto frameOnce = [&] {
    if (dec->process(&in, &ob) != kOk) failed = true;
    benchmark::DoNotOptimize(out[0].data());
  };
  frameOnce();  // warm-up, not timed
  const double cpu0 = benchsupport::ProcessCpuSeconds();
  for (auto _ : state) frameOnce();
  const double cpu = benchsupport::ProcessCpuSeconds() - cpu0;
  if (failed) {
    state.SkipWithError("process failed");
    return;
  }
  const double n = double(state.iterations());
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["fps_per_core"] = benchmark::Counter(n / threads, benchmark::Counter::kIsRate);
  state.counters["cpu_ms_per_frame"] = benchmark::Counter(1000.0 * cpu / n);
}

void BM_Develop4K_BGRx(benchmark::State& state) { developBench(state, SIZE_FULL, PIXEL_FORMAT_BGRX_U8, false); }
void BM_Develop4K_BGRx_Cube(benchmark::State& state) { developBench(state, SIZE_FULL, PIXEL_FORMAT_BGRX_U8, true); }
void BM_Develop4K_Half(benchmark::State& state) { developBench(state, SIZE_FULL, PIXEL_FORMAT_RGB_F16, false); }
void BM_Develop4K_Half_Cube(benchmark::State& state) { developBench(state, SIZE_FULL, PIXEL_FORMAT_RGB_F16, true); }
void BM_Develop4K_to_HD_BGRx(benchmark::State& state) { developBench(state, SIZE_1920x1080, PIXEL_FORMAT_BGRX_U8, false); }

void threadArgs(benchmark::internal::Benchmark* b) {
  const unsigned all = benchsupport::Cores();
  for (unsigned t = 1; t < all; t *= 2) b->Arg(t);
  b->Arg(all);
}

BENCHMARK(BM_Develop4K_BGRx)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_BGRx_Cube)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_Half)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_Half_Cube)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_to_HD_BGRx)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- float picture ---

// The picture the float benchmarks and the peers work on: three planes.
struct FloatPicture {
  std::vector<float> plane[3];
  FloatPicture() {
    for (auto& p : plane) p.resize(size_t(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        size_t i = size_t(y) * kW + x;
        plane[0][i] = float(x) / (kW - 1);
        plane[1][i] = float(y) / (kH - 1);
        plane[2][i] = float((x * 7 + y * 3) % 1024) / 1023.0f;
      }
  }
};
const FloatPicture& floatPicture() {
  static const FloatPicture p;
  return p;
}

// Our side: the adjuster over the float picture with the given colour
// settings, float planes out.
void adjustBench(benchmark::State& state, RawDevControlColorConv colour) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  const FloatPicture& pic = floatPicture();
  std::vector<float> result[3];
  RawDevBuffer in{}, out{};
  for (int c = 0; c < 3; ++c) {
    result[c].resize(size_t(kW) * kH);
    in.plane[c] = const_cast<float*>(pic.plane[c].data());
    in.size[c] = kW * kH * 4;
    out.plane[c] = result[c].data();
    out.size[c] = kW * kH * 4;
  }
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_4096x2160;
  control.outputSizeCode = SIZE_4096x2160;
  control.threadCount = threads;
  std::unique_ptr<ColorAdjustment, AdjusterDeleter> adj(ColorAdjustment::create());
  if (adj->initialize(&control, nullptr, &colour) != kOk) {
    state.SkipWithError("initialize failed");
    return;
  }
  bool failed = false;
  Steady(state, [&] {
    if (adj->adjust(&in, &out) != kOk) failed = true;
    benchmark::DoNotOptimize(result[0].data());
  });
  if (failed) {
    state.SkipWithError("adjust failed");
    return;
  }
  state.counters["Mpix_per_s_per_core"] =
      benchmark::Counter(double(state.iterations()) * kW * kH / 1e6 / threads, benchmark::Counter::kIsRate);
}

RawDevControlColorConv cubeColour() {
  RawDevControlColorConv c{};
  c.lut3d.enable = 1;
  c.lut3d.table = cube33().data();
  c.lut3d.size = 33;
  c.lut3d.maximum = 1.0f;
  return c;
}

RawDevControlColorConv chainColour() {
  RawDevControlColorConv c = cubeColour();
  c.matrixEnable = 1;
  std::memcpy(c.colourMatrix, kChainMatrix, sizeof kChainMatrix);
  c.lut1d.enable = 1;
  c.lut1d.plane[0] = chainCurve().data();
  c.lut1d.minimum = 0.0f;
  c.lut1d.maximum = 1.0f;
  // The 1D LUT stands after the 3D LUT in our order; the peers get it there too.
  return c;
}

void BM_Cube33_4K_Float(benchmark::State& state) { adjustBench(state, cubeColour()); }
void BM_Chain_4K_Float(benchmark::State& state) { adjustBench(state, chainColour()); }
BENCHMARK(BM_Cube33_4K_Float)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain_4K_Float)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The cube with the picture's own planes as the output, beside ffmpeg's
// lut3d on a writable frame: each sample is read and written back in place,
// with no separate output to fetch. The picture is put back (untimed) before
// every frame, so each frame sees the same values.
void BM_Cube33_4K_Float_InPlace(benchmark::State& state) {
  const FloatPicture& pic = floatPicture();
  std::vector<float> work[3];
  RawDevBuffer io{};
  for (int c = 0; c < 3; ++c) {
    work[c] = pic.plane[c];
    io.plane[c] = work[c].data();
    io.size[c] = kW * kH * 4;
  }
  RawDevControlColorConv colour = cubeColour();
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_4096x2160;
  control.outputSizeCode = SIZE_4096x2160;
  control.threadCount = 1;
  std::unique_ptr<ColorAdjustment, AdjusterDeleter> adj(ColorAdjustment::create());
  if (adj->initialize(&control, nullptr, &colour) != kOk) {
    state.SkipWithError("initialize failed");
    return;
  }
  bool failed = adj->adjust(&io, &io) != kOk;  // warm-up, not timed
  for (auto _ : state) {
    state.PauseTiming();
    for (int c = 0; c < 3; ++c) std::memcpy(work[c].data(), pic.plane[c].data(), work[c].size() * sizeof(float));
    state.ResumeTiming();
    if (adj->adjust(&io, &io) != kOk) failed = true;
    benchmark::DoNotOptimize(work[0].data());
  }
  if (failed) state.SkipWithError("adjust failed");
}
BENCHMARK(BM_Cube33_4K_Float_InPlace)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with a chosen build of the inner loops (the automatic choice is
// the widest the processor has), so builds compare in one run.
template <testhooks::CodePath kPath>
void withBuild(benchmark::State& state, void (*bench)(benchmark::State&)) {
  if (!testhooks::forceCodePath(kPath)) {
    state.SkipWithError("this processor lacks the build");
    return;
  }
  bench(state);
  testhooks::forceCodePath(testhooks::CodePath::kAuto);
}
void BM_Cube33_4K_Float_AVX2(benchmark::State& state) {
  withBuild<testhooks::CodePath::kVector>(state, BM_Cube33_4K_Float);
}
void BM_Cube33_4K_Float_AVX512(benchmark::State& state) {
  withBuild<testhooks::CodePath::kWide>(state, BM_Cube33_4K_Float);
}
void BM_Develop4K_BGRx_AVX2(benchmark::State& state) {
  withBuild<testhooks::CodePath::kVector>(state, BM_Develop4K_BGRx);
}
BENCHMARK(BM_Cube33_4K_Float_AVX2)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cube33_4K_Float_AVX512)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Develop4K_BGRx_AVX2)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// -------------------------------------------------------------------- peers ---

// The peers' inputs: the picture as raw planar float (G, B, R planes, as
// ffmpeg's gbrpf32le) and as a PFM, the cube and the curve as .cube files, an
// OpenColorIO config with the cube and the chain. Empty when writing failed.
struct PeerFiles {
  fs::path raw, pfm, config;
  bool ok = false;
};

std::string cubeLine(const float v[3]) {
  char line[96];
  std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", v[0], v[1], v[2]);
  return line;
}

const PeerFiles& peerFiles() {
  static const PeerFiles files = [] {
    PeerFiles f;
    const fs::path dir = WorkDir();
    const FloatPicture& pic = floatPicture();
    f.raw = dir / "picture.gbrpf32";
    {
      std::ofstream raw(f.raw, std::ios::binary);
      for (int c : {1, 2, 0})
        raw.write(reinterpret_cast<const char*>(pic.plane[c].data()), std::streamsize(pic.plane[c].size() * 4));
      if (!raw) return f;
    }
    f.pfm = dir / "picture.pfm";
    {
      // PFM rows run bottom to top.
      std::ofstream pfm(f.pfm, std::ios::binary);
      pfm << "PF\n" << kW << " " << kH << "\n-1.0\n";
      std::vector<float> row(size_t(kW) * 3);
      for (uint32_t y = kH; y-- > 0;) {
        for (uint32_t x = 0; x < kW; ++x)
          for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = pic.plane[c][size_t(y) * kW + x];
        pfm.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * 4));
      }
      if (!pfm) return f;
    }
    {
      // Red fastest in .cube files.
      std::ofstream cube(dir / "cube33.cube");
      cube << "LUT_3D_SIZE 33\n";
      const auto& t = cube33();
      for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
          for (int r = 0; r < 33; ++r) cube << cubeLine(&t[((size_t(r) * 33 + g) * 33 + b) * 4]);
      std::ofstream curve(dir / "curve.cube");
      curve << "LUT_1D_SIZE " << kLutLength << "\n";
      for (float v : chainCurve()) {
        const float rgb[3] = {v, v, v};
        curve << cubeLine(rgb);
      }
      if (!cube || !curve) return f;
    }
    f.config = dir / "config.ocio";
    {
      const float* m = kChainMatrix;
      char matrix[512];
      std::snprintf(matrix, sizeof matrix, "[%.9g, %.9g, %.9g, 0, %.9g, %.9g, %.9g, 0, %.9g, %.9g, %.9g, 0, 0, 0, 0, 1]",
                    m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
      std::ofstream cfg(f.config);
      cfg << "ocio_profile_version: 2\n"
             "search_path: " << dir.string() << "\n"
             "roles:\n  default: src\n"
             "file_rules:\n  - !<Rule> {name: Default, colorspace: src}\n"
             "displays:\n  none:\n    - !<View> {name: raw, colorspace: src}\n"
             "colorspaces:\n"
             "  - !<ColorSpace>\n    name: src\n"
             "  - !<ColorSpace>\n    name: cubed\n"
             "    from_scene_reference: !<FileTransform> {src: cube33.cube, interpolation: tetrahedral}\n"
             "  - !<ColorSpace>\n    name: chained\n"
             "    from_scene_reference: !<GroupTransform>\n"
             "      children:\n"
             "        - !<MatrixTransform> {matrix: " << matrix << "}\n"
             "        - !<FileTransform> {src: cube33.cube, interpolation: tetrahedral}\n"
             "        - !<FileTransform> {src: curve.cube, interpolation: linear}\n";
      if (!cfg) return f;
    }
    f.ok = true;
    return f;
  }();
  return files;
}

// Seconds ffmpeg's filters add per frame on `threads` filter threads: the
// picture is read once and looped kPeerFrames times in memory through the
// filters (as our side adjusts one picture held in memory, and ffmpeg's frame
// pool is reused as our buffers are), minus the same loop with no filter,
// which carries the start-up, the read and the loop's own cost. The loop
// hands on frames it still holds, so the filters write new frames; inPlace
// puts a copy filter in both runs, whose writable frames the filters work on
// in place.
double ffmpegFilterSeconds(const std::string& filters, int threads, bool inPlace) {
  const PeerFiles& f = peerFiles();
  const std::string t = std::to_string(threads);
  const std::string input = "cd '" + WorkDir().string() + "' && ffmpeg -nostdin -v error -filter_threads " + t +
                            " -threads " + t + " -f rawvideo -pix_fmt gbrpf32le -s " + std::to_string(kW) + "x" +
                            std::to_string(kH) + " -i '" + f.raw.string() + "' -vf 'loop=loop=" +
                            std::to_string(kPeerFrames - 1) + ":size=1:start=0" + (inPlace ? ",copy" : "");
  const double base = benchsupport::TimeCommand(input + "' -f null -");
  const double with = benchsupport::TimeCommand(input + "," + filters + "' -f null -");
  if (base < 0 || with < 0) return -1.0;
  return (with - base) / kPeerFrames;
}

void ffmpegPeer(benchmark::State& state, const std::string& filters, int threads = 1, bool inPlace = false) {
  if (!peerFiles().ok) {
    state.SkipWithError("could not write the peer files");
    return;
  }
  if (ffmpegFilterSeconds(filters, threads, inPlace) < 0) {  // warm-up (page cache), not timed
    state.SkipWithError("ffmpeg failed");
    return;
  }
  for (auto _ : state) {
    const double s = ffmpegFilterSeconds(filters, threads, inPlace);
    if (s < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(s);
  }
}

// ocioperf's own figure for processing the whole picture once from one
// buffer into another (as our adjuster does), in seconds: the mean of its
// iterations after the first. It prints
// "Process the complete image (two buffers): For 10 iterations, it took: [first, mean after the first, mean] ms".
double ocioperfSeconds(const std::string& colourSpace) {
  const PeerFiles& f = peerFiles();
  const std::string command = "OCIO='" + f.config.string() + "' ocioperf --test 0 --iter 10 --image '" + f.pfm.string() +
                              "' --colorspaces src " + colourSpace + " --out f32 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1.0;
  double ms = -1.0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    const std::string s(line);
    if (s.find("complete image (two buffers)") == std::string::npos) continue;
    const size_t open = s.rfind('[');
    double first = 0, steady = 0;
    if (open != std::string::npos && std::sscanf(s.c_str() + open, "[%lf, %lf", &first, &steady) == 2) ms = steady;
  }
  if (::pclose(p) != 0) return -1.0;
  return ms < 0 ? -1.0 : ms / 1000.0;
}

void ocioPeer(benchmark::State& state, const std::string& colourSpace) {
  if (!peerFiles().ok) {
    state.SkipWithError("could not write the peer files");
    return;
  }
  if (ocioperfSeconds(colourSpace) < 0) {
    state.SkipWithError("ocioperf failed or printed no figure");
    return;
  }
  for (auto _ : state) {
    const double s = ocioperfSeconds(colourSpace);
    if (s < 0) {
      state.SkipWithError("ocioperf failed");
      return;
    }
    state.SetIterationTime(s);
  }
}

const char kFfmpegCube[] = "lut3d=file=cube33.cube:interp=tetrahedral";
void BM_Peer_Ffmpeg_Cube33(benchmark::State& state) { ffmpegPeer(state, kFfmpegCube, int(state.range(0))); }
void BM_Peer_Ffmpeg_Cube33_InPlace(benchmark::State& state) { ffmpegPeer(state, kFfmpegCube, 1, true); }
void BM_Peer_Ffmpeg_Chain(benchmark::State& state) {
  const float* m = kChainMatrix;
  char mixer[256];
  std::snprintf(mixer, sizeof mixer, "colorchannelmixer=rr=%g:rg=%g:rb=%g:gr=%g:gg=%g:gb=%g:br=%g:bg=%g:bb=%g", m[0], m[1],
                m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  ffmpegPeer(state, std::string(mixer) + ",lut3d=file=cube33.cube:interp=tetrahedral,lut1d=file=curve.cube");
}
void BM_Peer_Ocioperf_Cube33(benchmark::State& state) { ocioPeer(state, "cubed"); }
void BM_Peer_Ocioperf_Chain(benchmark::State& state) { ocioPeer(state, "chained"); }
BENCHMARK(BM_Peer_Ffmpeg_Cube33)->Arg(1)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ffmpeg_Cube33_InPlace)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ocioperf_Cube33)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ffmpeg_Chain)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ocioperf_Chain)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Automatic choice of the inner loops here: %s\n", testhooks::automaticChoice());
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({
      {"3D LUT, new frame, ffmpeg lut3d / ours, 1 thread",
       {"BM_Peer_Ffmpeg_Cube33/1/iterations:3/manual_time", "BM_Cube33_4K_Float/1/real_time"}},
      {"3D LUT, new frame, ffmpeg lut3d / ours, 4 threads",
       {"BM_Peer_Ffmpeg_Cube33/4/iterations:3/manual_time", "BM_Cube33_4K_Float/4/real_time"}},
      {"3D LUT, in place, ffmpeg lut3d / ours, 1 thread",
       {"BM_Peer_Ffmpeg_Cube33_InPlace/iterations:3/manual_time", "BM_Cube33_4K_Float_InPlace/real_time"}},
      {"3D LUT, new frame, ffmpeg lut3d / ours AVX2, 1 thread",
       {"BM_Peer_Ffmpeg_Cube33/1/iterations:3/manual_time", "BM_Cube33_4K_Float_AVX2/1/real_time"}},
      {"3D LUT, new frame, ffmpeg lut3d / ours AVX-512F, 1 thread",
       {"BM_Peer_Ffmpeg_Cube33/1/iterations:3/manual_time", "BM_Cube33_4K_Float_AVX512/1/real_time"}},
      {"3D LUT, ocioperf / ours", {"BM_Peer_Ocioperf_Cube33/iterations:3/manual_time", "BM_Cube33_4K_Float/1/real_time"}},
      {"chain, ffmpeg mixer,lut3d,lut1d / ours", {"BM_Peer_Ffmpeg_Chain/iterations:3/manual_time", "BM_Chain_4K_Float/1/real_time"}},
      {"chain, ocioperf / ours", {"BM_Peer_Ocioperf_Chain/iterations:3/manual_time", "BM_Chain_4K_Float/1/real_time"}},
  });
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
