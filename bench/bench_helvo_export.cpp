// Recording-codec MXF exports per core: processor seconds per frame of the
// synchronous writer (tavrin::CFormatHelvo) and the parallel writer
// (tavrin::parallel::CFormatHelvo) writing whole files of the same frames,
// beside the bare encoder layer coding those frames and beside ffmpeg's
// libx264 at the same preset ("veryfast") and average bit rate:
//   ffmpeg -f image2 -i frame%03d.yuv -c:v libx264 -pix_fmt yuv422p10le
//          -x264-params keyint=1 -f mxf
// reading the same planes from raw yuv422p10le files. 1920x1080 25p
// (class 300) and 3840x2160 59.94 (class 480).
//
// Counters: cpu_s_per_frame (processor time of the whole process, or of
// ffmpeg as a child) and frames_per_s (wall clock, all cores).
#include "BenchSupport.h"
#include "HelvoPictureBuffer.h"
#include "helvo/HelvoEncoder.h"
#include "pipeline/Buffers.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatHelvo.h"
#include "writers/FormatHelvoParallel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

struct Format {
  const char* name;
  int width, height;
  std::uint32_t codecClass;
  corvel::FRAMEMODE mode;
  int fpsNum, fpsDen;
  std::int32_t encoderCode;
  std::uint64_t budget;  // bytes of one coded picture
  int frames;            // frames of one export
};

const Format kFormats[] = {
    {"1920x1080 25p", 1920, 1080, 0, corvel::FRAMEMODE_25, 25, 1, 1104, 559104, 12},
    {"3840x2160 59.94", 3840, 2160, 1, corvel::FRAMEMODE_59_94, 60000, 1001, 2207, 1999872, 6},
};

// The encoder layer's average rate: 85% of the budget at the frame rate.
std::uint64_t Kbps(const Format& f) {
  return f.budget * 8 * static_cast<std::uint64_t>(f.fpsNum) / static_cast<std::uint64_t>(f.fpsDen) / 1000 * 85 / 100;
}

// The benchmark's folder, removed with everything in it at exit.
const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_helvo_export_");
  return folder.Path();
}

// Four different pictures, repeated over the export.
const std::vector<helvobench::Planes>& Pictures(const Format& f) {
  static std::vector<helvobench::Planes> cache[2];
  auto& p = cache[&f == &kFormats[0] ? 0 : 1];
  if (p.empty())
    for (int i = 0; i < 4; ++i) p.emplace_back(f.width, f.height, i);
  return p;
}

std::shared_ptr<CBufVideo> PictureBuffer(const Format& f, const helvobench::Planes& planes) {
  return helvobench::PictureBuffer(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height), planes);
}

// Two channels of a quiet tone, as many samples as the frame's cadence gives.
std::shared_ptr<CBufAudio> SoundBuffer(const Format& f, int frame) {
  static constexpr std::array<std::uint32_t, 5> k5994 = {801, 801, 800, 801, 801};
  const std::uint32_t samples = f.fpsNum == 25 ? 1920 : k5994[static_cast<std::size_t>(frame) % 5];
  auto buf = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
  buf->SetSampleCount(samples);
  for (std::uint32_t c = 0; c < 2; ++c) {
    auto* s = reinterpret_cast<std::int16_t*>(buf->GetPlane(c));
    for (std::uint32_t i = 0; i < samples; ++i) s[i] = static_cast<std::int16_t>((i * 37 + c * 11) % 2000 - 1000);
  }
  return buf;
}

void Report(benchmark::State& state, double cpu, double wall, std::int64_t frames) {
  state.counters["cpu_s_per_frame"] = cpu / static_cast<double>(frames);
  state.counters["frames_per_s"] = static_cast<double>(frames) / wall;
}

// One whole file per iteration through the writer, as the writer node calls it.
template <class Writer>
void ExportWith(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const auto& pictures = Pictures(f);
  std::vector<std::shared_ptr<CBufVideo>> buffers;
  for (const auto& p : pictures) buffers.push_back(PictureBuffer(f, p));
  std::vector<std::shared_ptr<CBufAudio>> sounds;
  for (int i = 0; i < 5; ++i) sounds.push_back(SoundBuffer(f, i));
  double cpu = 0, wall = 0;
  std::int64_t frames = 0;
  const fs::path file = WorkDir() / "export.mxf";
  for (auto _ : state) {
    fs::remove(file);
    testsupport::FakeClip clip;
    clip.frameMode = f.mode;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.sourcePackageNameReadable = true;
    clip.sourcePackageName = L"BENCH001";
    testsupport::FakeGraphProperty property;
    property.clip = &clip;
    property.frameCount = static_cast<std::uint32_t>(f.frames);
    const double cpu0 = benchsupport::ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    {
      Writer writer;
      const boost::any param = corvel::ParamHelvo{f.codecClass, static_cast<std::uint16_t>(f.width),
                                                  static_cast<std::uint16_t>(f.height), false};
      const WRITER_TARGET target{file.wstring(), 0};
      writer.Open(&param, &target);
      if (writer.Initialize(&property) != 0) {
        state.SkipWithError("initialise");
        return;
      }
      for (int i = 0; i < f.frames; ++i) {
        const std::uint64_t n = static_cast<std::uint64_t>(i);
        if (writer.Process(n, {buffers[n % 4].get(), sounds[n % 5].get()}) != 0) {
          state.SkipWithError("frame failed");
          return;
        }
      }
      writer.Close();
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::ProcessCpuSeconds() - cpu0;
    frames += f.frames;
  }
  Report(state, cpu, wall, frames);
  state.SetLabel(f.name);
}

void BM_SynchronousWriter(benchmark::State& state) { ExportWith<tavrin::CFormatHelvo>(state); }
void BM_ParallelWriter(benchmark::State& state) { ExportWith<tavrin::parallel::CFormatHelvo>(state); }

// The encoder layer alone on the same frames, synchronous with two coding
// threads as the synchronous writer sets it up.
void BM_BareEncoder(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const auto& pictures = Pictures(f);
  std::array<unsigned char, 120> settings{};
  settings[0] = 120;
  settings[48] = 1;
  settings[68] = 2;
  double cpu = 0, wall = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = benchsupport::ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    helvo::HelvoEncoder* e = createTavrinHelvoEncoder();
    std::uint32_t maxBytes = 0;
    if (e->Initialize(f.encoderCode, settings.data(), &maxBytes, nullptr) != 0) {
      destroyTavrinHelvoEncoder(e);
      state.SkipWithError("initialise");
      return;
    }
    std::vector<unsigned char> out(maxBytes);
    for (int i = 0; i < f.frames; ++i) {
      const auto& p = pictures[static_cast<std::size_t>(i % 4)];
      std::uint32_t bytes = maxBytes;
      e->Encode(p.y.data(), static_cast<std::uint32_t>(p.y.size() * 2), p.cb.data(),
                static_cast<std::uint32_t>(p.cb.size() * 2), p.cr.data(), static_cast<std::uint32_t>(p.cr.size() * 2),
                false, out.data(), &bytes, 0);
      benchmark::DoNotOptimize(bytes);
    }
    destroyTavrinHelvoEncoder(e);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::ProcessCpuSeconds() - cpu0;
    frames += f.frames;
  }
  Report(state, cpu, wall, frames);
  state.SetLabel(f.name);
}

// ffmpeg on the same frames, written once as raw yuv422p10le files.
void BM_FfmpegLibx264(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const auto& pictures = Pictures(f);
  const fs::path folder = WorkDir() / ("frames" + std::to_string(state.range(0)));
  fs::create_directories(folder);
  for (int i = 0; i < f.frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.yuv", i);
    std::ofstream out(folder / name, std::ios::binary);
    const auto& p = pictures[static_cast<std::size_t>(i % 4)];
    for (const auto* plane : {&p.y, &p.cb, &p.cr})
      out.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size() * 2));
  }
  const std::string command = "ffmpeg -nostdin -v error -y -f image2 -c:v rawvideo -pix_fmt yuv422p10le -video_size " +
                              std::to_string(f.width) + "x" + std::to_string(f.height) + " -framerate " +
                              std::to_string(f.fpsNum) + "/" + std::to_string(f.fpsDen) + " -i '" +
                              (folder / "frame%03d.yuv").string() +
                              "' -c:v libx264 -preset veryfast -b:v " + std::to_string(Kbps(f)) +
                              "k -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" +
                              (WorkDir() / "ffmpeg.mxf").string() + "'";
  double cpu = 0, wall = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = benchsupport::ChildCpuSeconds();
    const double seconds = benchsupport::TimeCommand(command);
    if (seconds < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    cpu += benchsupport::ChildCpuSeconds() - cpu0;
    wall += seconds;
    frames += f.frames;
  }
  Report(state, cpu, wall, frames);
  state.SetLabel(f.name);
}

}  // namespace

BENCHMARK(BM_BareEncoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SynchronousWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParallelWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegLibx264)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
