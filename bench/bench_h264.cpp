// The H.264 MXF writer (format id 7) beside ffmpeg's libx264: each iteration
// writes a clip of kFrames frames (picture, eight sound channels, ANC) at
// 1920x1080 29.97 and at 3840x2160 25 class 480, as the graph hands frames
// over; ffmpeg codes the same frames from a raw file with the same coder
// settings (10-bit 4:2:2 intra, keyint 1, preset veryfast, the same average
// rate) into an MXF file with picture only.
//
// Counters: frames_per_s (wall clock, every core the coder uses) and
// cpu_s_per_frame (CPU time of this process, or of ffmpeg, per frame): the
// per-core cost. Files go to /dev/shm when there is one.
#include "pipeline/Buffers.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatHelvoH264.h"
#include "writers/MxfSound.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "HelvoPictureBuffer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFrames = 8;

struct Size {
  std::uint32_t width, height, codecClass;
  corvel::FRAMEMODE mode;
  const char* rate;            // for ffmpeg
  std::uint32_t averageKbps;   // the coder's rate: 85 % of frame bytes x rate
};

// 462848 bytes x 29.97 and 1999872 bytes x 25, x 8 / 1000 x 85 %.
const Size kSizes[] = {{1920, 1080, 0, corvel::FRAMEMODE_29_97, "30000/1001", 94324},
                       {3840, 2160, 1, corvel::FRAMEMODE_25, "25", 339978}};

// The benchmark's folder, removed with everything in it at exit.
const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_h264_");
  return folder.Path();
}

// A moving gradient with texture and colour: a realistic load for the coder.
std::shared_ptr<CBufVideo> Picture(const Size& s, std::uint32_t frame) {
  return helvobench::PictureBuffer(
      s.width, s.height,
      helvobench::Planes(static_cast<int>(s.width), static_cast<int>(s.height), static_cast<int>(frame)));
}

void Report(benchmark::State& state, double cpu, std::int64_t frames) {
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["cpu_s_per_frame"] = cpu / static_cast<double>(frames);
}

void BM_H264Writer(benchmark::State& state) {
  const Size& s = kSizes[state.range(0)];
  std::vector<std::shared_ptr<CBufVideo>> pictures;
  for (std::uint32_t f = 0; f < 4; ++f) pictures.push_back(Picture(s, f));
  const fs::path file = WorkDir() / "writer.mxf";
  double cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    testsupport::FakeClip clip;
    clip.frameMode = s.mode;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.sourcePackageNameReadable = true;
    testsupport::FakeGraphProperty property;
    property.clip = &clip;
    property.frameCount = kFrames;
    CFormatHelvo writer;
    const boost::any param = corvel::ParamHelvo{s.codecClass, static_cast<std::uint16_t>(s.width),
                                                static_cast<std::uint16_t>(s.height), false};
    WRITER_TARGET target{file.wstring(), 0};
    const double before = benchsupport::ProcessCpuSeconds();
    if (writer.Open(&param, &target) != 0 || writer.Initialize(&property) != 0) state.SkipWithError("initialise");
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      auto sound = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
      sound->SetSampleCount(mxfSamplesOfFrame(f, s.mode));
      if (writer.Process(f, {pictures[f % 4].get(), sound.get()}) != 0) state.SkipWithError("frame");
    }
    cpu += benchsupport::ProcessCpuSeconds() - before;
    frames += kFrames;
  }
  Report(state, cpu, frames);
}

void BM_FfmpegLibx264(benchmark::State& state) {
  const Size& s = kSizes[state.range(0)];
  const fs::path raw = WorkDir() / "frames.yuv";
  {
    std::ofstream out(raw, std::ios::binary);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      auto p = Picture(s, f % 4);
      for (std::uint32_t i = 0; i < 3; ++i) {
        out.write(reinterpret_cast<const char*>(p->GetPlane(i)), p->GetPlaneSize(i));
      }
    }
  }
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv422p10le -s " + std::to_string(s.width) +
                              "x" + std::to_string(s.height) + " -r " + s.rate + " -i '" + raw.string() +
                              "' -c:v libx264 -preset veryfast -pix_fmt yuv422p10le -profile:v high422 -x264-params "
                              "keyint=1 -b:v " + std::to_string(s.averageKbps) + "k -f mxf '" +
                              (WorkDir() / "ffmpeg.mxf").string() + "'";
  double cpu = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double before = benchsupport::ChildCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    cpu += benchsupport::ChildCpuSeconds() - before;
    frames += kFrames;
  }
  Report(state, cpu, frames);
  fs::remove(raw);
}

}  // namespace

BENCHMARK(BM_H264Writer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegLibx264)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
