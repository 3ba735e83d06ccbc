// Speed of the image-sequence writers on 4K (4096 x 2160) frames held in
// frame buffers, as the graph hands them over: 10-bit and 16-bit DPX from
// 16-bit planes, OpenEXR half uncompressed (own serialiser) and ZIP (the
// library, one thread and all threads), 16-bit TIFF uncompressed. Each
// iteration writes one frame file (through its temporary file) into a
// memory file system, so the disk does not decide.
//
// Beside them, oiiotool converting the same picture from a 16-bit DPX file
// to the same outputs with --threads 1 and with all threads: that includes
// decoding the DPX, which the writers do not do (the export graph's reader
// does), so these lines are context, not a like-for-like race.
//
// BM_Export does what an export of a 16-bit DPX sequence does per frame, in
// one thread: read the frame file, unpack it into the frame buffer with the
// sequence reader's decoder, turn the 16-bit integers into halves for
// OpenEXR (a table, standing in for the converter node), and write the
// frame. That is oiiotool's work too, so these lines compare per core; with
// as many threads as cores, each thread runs its own frames.
//
// Counters: frames_per_s (wall clock; summed over the threads of BM_Export)
// and cpu_ms_per_frame (CPU time of the whole process, of the thread for
// BM_Export, or of oiiotool).
#include "pipeline/Buffers.h"
#include "sequence/SeqFrameDecoder.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatDPX.h"
#include "writers/FormatEXR.h"
#include "writers/FormatTIF.h"

#include <Imath/half.h>
#include <OpenEXR/ImfThreading.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 4096;
constexpr std::uint32_t kHeight = 2160;

// The benchmark's folder, removed with everything in it at exit.
const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_writers_");
  return folder.Path();
}

// A 4K picture of 16-bit integer or half samples: a gradient with a little
// noise, so that compression has work to do.
std::shared_ptr<CBufVideo> Picture(bool half) {
  VideoFrameFormat f{kWidth, kHeight, 16, half ? 1u : 0u, 1, 0, 0, 0.0f};
  auto buf = std::make_shared<CBufVideo>(f);
  std::uint32_t noise = 12345;
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* d = reinterpret_cast<std::uint16_t*>(buf->GetPlane(p));
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const float v = (static_cast<float>(x + y + p * 700) / (kWidth + kHeight + 1400)) +
                        static_cast<float>(noise >> 24) / 4096.0f;
        std::uint16_t s;
        if (half) {
          s = Imath::half(v).bits();
        } else {
          s = static_cast<std::uint16_t>(std::min(65535.0f, v * 60000.0f));
        }
        d[std::size_t{y} * kWidth + x] = s;
      }
    }
  }
  return buf;
}

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Report(benchmark::State& state, double cpu, double wall, std::int64_t frames) {
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / wall);
  state.counters["cpu_ms_per_frame"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(frames));
}

// One writer over the picture: the frame file is rewritten each iteration.
void RunWriter(benchmark::State& state, IFormat& writer, const boost::any& param, const std::string& name,
               IBuf* picture) {
  testsupport::FakeClip clip;
  clip.frameMode = corvel::FRAMEMODE_23_976;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = 1;
  property.option.duplication = 1;
  property.colour.ict_color = 7;
  const fs::path dir = WorkDir() / name;
  fs::create_directories(dir);
  const WRITER_TARGET target{(dir / ("F_%07d" + name.substr(name.rfind('.')))).wstring(), 0};
  if (writer.Open(&param, &target) != 0 || writer.Initialize(&property) != 0) {
    state.SkipWithError("the writer did not open");
    return;
  }
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (writer.Process(0, {picture}) != 0) {
      state.SkipWithError("a frame failed");
      return;
    }
    ++frames;
  }
  Report(state, CpuSeconds() - cpu0, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(),
         frames);
}

const std::shared_ptr<CBufVideo>& Integers() {
  static const auto p = Picture(false);
  return p;
}
const std::shared_ptr<CBufVideo>& Halves() {
  static const auto p = Picture(true);
  return p;
}

void BM_Dpx(benchmark::State& state) {
  corvel::ParamDPX p;
  p.width = kWidth;
  p.height = kHeight;
  p.bit_depth = static_cast<std::uint8_t>(state.range(0));
  CFormatDPX writer;
  RunWriter(state, writer, p, "dpx" + std::to_string(state.range(0)) + ".dpx", Integers().get());
}
BENCHMARK(BM_Dpx)->Arg(10)->Arg(16)->ArgName("bits")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExrHalf(benchmark::State& state) {
  corvel::ParamEXR p;
  p.width = kWidth;
  p.height = kHeight;
  p.bit_depth = 16;
  p.compression = static_cast<std::uint32_t>(state.range(0));
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  p.threads = static_cast<std::uint32_t>(state.range(1) == 0 ? all : state.range(1));
  CFormatEXR writer;
  RunWriter(state, writer, p, "exr" + std::to_string(state.range(0)) + "_" + std::to_string(p.threads) + ".exr",
            Halves().get());
  Imf::setGlobalThreadCount(0);
}
// compression 0 (own serialiser) and 3 (ZIP); threads 1 and 0 = all cores.
BENCHMARK(BM_ExrHalf)
    ->Args({0, 1})
    ->Args({3, 1})
    ->Args({3, 0})
    ->ArgNames({"compression", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Tiff16(benchmark::State& state) {
  corvel::ParamTIF p;
  p.width = kWidth;
  p.height = kHeight;
  p.bit_depth = 16;
  p.compression = static_cast<std::uint32_t>(state.range(0));
  CFormatTIF writer;
  RunWriter(state, writer, p, "tif" + std::to_string(state.range(0)) + ".tif", Integers().get());
}
BENCHMARK(BM_Tiff16)->Arg(0)->ArgName("compression")->Unit(benchmark::kMillisecond)->UseRealTime();

// oiiotool converting a 16-bit DPX frame of the same picture.
const fs::path& SourceDpx() {
  static const fs::path p = [] {
    const fs::path dir = WorkDir() / "source";
    fs::create_directories(dir);
    corvel::ParamDPX param;
    param.width = kWidth;
    param.height = kHeight;
    param.bit_depth = 16;
    CFormatDPX writer;
    testsupport::FakeClip clip;
    testsupport::FakeGraphProperty property;
    property.clip = &clip;
    const WRITER_TARGET target{(dir / "S_%04d.dpx").wstring(), 0};
    const boost::any any(param);
    writer.Open(&any, &target);
    writer.Initialize(&property);
    writer.Process(0, {Integers().get()});
    return dir / "S_0000.dpx";
  }();
  return p;
}

void BM_Oiiotool(benchmark::State& state, const std::string& args, const std::string& ext) {
  if (std::system("oiiotool --help >/dev/null 2>&1") != 0) {
    state.SkipWithError("oiiotool is missing");
    return;
  }
  const std::string threads = state.range(0) == 0 ? "" : " --threads " + std::to_string(state.range(0));
  const fs::path out = WorkDir() / ("oiio_" + std::to_string(state.range(0)) + ext);
  const std::string command =
      "oiiotool" + threads + " '" + SourceDpx().string() + "' " + args + " -o '" + out.string() + "' >/dev/null 2>&1";
  const double cpu0 = benchsupport::ChildCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("oiiotool failed");
      return;
    }
    ++frames;
  }
  Report(state, benchsupport::ChildCpuSeconds() - cpu0,
         std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(), frames);
}
BENCHMARK_CAPTURE(BM_Oiiotool, dpx10, "-d uint10", ".dpx")
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Oiiotool, exr_half_none, "-d half --compression none", ".exr")
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Oiiotool, exr_half_zip, "-d half --compression zip", ".exr")
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 16-bit integer sample -> half of v / 65535.
const std::vector<std::uint16_t>& HalfTable() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> t(65536);
    for (std::uint32_t v = 0; v < t.size(); ++v) t[v] = Imath::half(static_cast<float>(v) / 65535.0f).bits();
    return t;
  }();
  return table;
}

// Output kinds of BM_Export.
enum ExportKind { kDpx10 = 0, kExrHalfNone = 1, kExrHalfZip = 2 };

void BM_Export(benchmark::State& state) {
  const auto kind = static_cast<ExportKind>(state.range(0));
  const fs::path& source = SourceDpx();
  (void)HalfTable();
  boost::any param;
  std::string ext;
  std::unique_ptr<IFormat> writer;
  if (kind == kDpx10) {
    corvel::ParamDPX p;
    p.width = kWidth;
    p.height = kHeight;
    p.bit_depth = 10;
    param = p;
    ext = ".dpx";
    writer = std::make_unique<CFormatDPX>();
  } else {
    corvel::ParamEXR p;
    p.width = kWidth;
    p.height = kHeight;
    p.bit_depth = 16;
    p.compression = kind == kExrHalfZip ? 3 : 0;
    p.threads = 0;  // the library compresses in the calling thread
    param = p;
    ext = ".exr";
    writer = std::make_unique<CFormatEXR>();
  }
  testsupport::FakeClip clip;
  clip.frameMode = corvel::FRAMEMODE_23_976;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = 1;
  property.option.duplication = 1;
  property.colour.ict_color = 7;
  const fs::path dir = WorkDir() / ("export" + std::to_string(kind) + "_" + std::to_string(state.thread_index()));
  fs::create_directories(dir);
  const WRITER_TARGET target{(dir / ("F_%07d" + ext)).wstring(), 0};
  if (writer->Open(&param, &target) != 0 || writer->Initialize(&property) != 0) {
    state.SkipWithError("the writer did not open");
    return;
  }
  const VideoFrameFormat format{kWidth, kHeight, 16, kind == kDpx10 ? 0u : 1u, 1, 0, 0, 0.0f};
  CBufVideo frame(format);
  const std::uint64_t capacity = 3 * CSeqFrameDecoder::PlaneStride(kWidth, kHeight, 2);
  if (frame.GetPlane(0) == nullptr || frame.GetPlane(2) + frame.GetPlaneSize(2) > frame.GetPlane(0) + capacity) {
    state.SkipWithError("unexpected plane layout");
    return;
  }
  const CSeqFrameDecoder decoder(kWidth, kHeight, CSeqFrameDecoder::FORMAT_DPX_16, 1);
  const std::vector<std::uint16_t>& half = HalfTable();
  std::vector<std::uint8_t> file;

  const double cpu0 = ThreadCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::ifstream in(source, std::ios::binary);
    file.resize(static_cast<std::size_t>(fs::file_size(source)));
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::uint32_t offset = static_cast<std::uint32_t>(file[4]) << 24 | static_cast<std::uint32_t>(file[5]) << 16 |
                                 static_cast<std::uint32_t>(file[6]) << 8 | file[7];
    if (!in || offset >= file.size() ||
        !decoder.Decode(file.data() + offset, file.size() - offset, frame.GetPlane(0), capacity)) {
      state.SkipWithError("the source frame did not decode");
      return;
    }
    if (kind != kDpx10) {
      for (std::uint32_t p = 0; p < 3; ++p) {
        auto* d = reinterpret_cast<std::uint16_t*>(frame.GetPlane(p));
        for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) d[i] = half[d[i]];
      }
    }
    if (writer->Process(0, {&frame}) != 0) {
      state.SkipWithError("a frame failed");
      return;
    }
    ++frames;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / wall);
  state.counters["cpu_ms_per_frame"] =
      benchmark::Counter((ThreadCpuSeconds() - cpu0) * 1e3 / static_cast<double>(frames), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_Export)
    ->Arg(kDpx10)
    ->Arg(kExrHalfNone)
    ->Arg(kExrHalfZip)
    ->ArgName("kind")
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
