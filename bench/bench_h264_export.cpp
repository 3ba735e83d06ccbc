// The H.264 MXF export (format id 7: 4096x2160 23.98, class 300, 24 frames)
// beside bare ffmpeg and libx264 in the same run, on three kinds of picture
// (H264Scenes.h: colour bars, a camera-like gradient with grain, uniform
// noise), on one and on four processors (the first n of the process's set:
// run it under `taskset -c 4-7`).
//
//   BM_Export    the writer as the graph drives it: 24 frames of picture
//                and two channels of sound into an MXF file (/dev/shm).
//   BM_Coder     the libx264 coding core alone on the same pictures, with
//                the writer's settings: what the export adds beyond it is
//                the copies, the sound, the ANC and the MXF write.
//   BM_Peer      ffmpeg with the settings a user would set to compare: the
//                same preset (veryfast), 10-bit 4:2:2 High 4:2:2 Intra
//                (keyint 1), sliced threads on the same processors (one slice
//                a thread, as ours), an average rate of 85 % of the class's
//                frame bytes (as our coder aims) with every picture capped to
//                those bytes (maxrate at the class rate, a buffer of one
//                picture), into MXF. Its most favourable form: the four
//                pictures are read once and looped in memory, and the same
//                run without the coder and muxer (start-up, read, loop) is
//                taken off.
//
// Each side has an untimed warm-up; iterations are whole 24-frame exports.
// The run ends with the ratios peer time / our time (above 0.91: ours within
// 10 %). With --benchmark_repetitions=N --benchmark_enable_random_interleaving
// the sides take turns and the ratios come with their ranges.
#include "pipeline/Buffers.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatHelvoH264.h"
#include "writers/MxfSound.h"
#include "x264core/IntraCoder.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "H264Scenes.h"
#include "HelvoPictureBuffer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using helvobench::Scene;

constexpr int kWidth = 4096;
constexpr int kHeight = 2160;
constexpr int kFrames = 24;
constexpr int kPictures = 4;  // different pictures, repeated over the export
constexpr std::uint32_t kFrameBytes = 1250304;
constexpr std::uint32_t kClass300 = 0;
constexpr std::uint64_t kFpsNum = 24000, kFpsDen = 1001;
// The class rate (every picture at its frame bytes) and the average our
// coder aims at, in kbit/s.
constexpr std::uint64_t kClassKbps = std::uint64_t{kFrameBytes} * 8 * kFpsNum / kFpsDen / 1000;
constexpr std::uint64_t kAverageKbps = kClassKbps * 85 / 100;

const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_h264_export_");
  return folder.Path();
}

const std::vector<helvobench::Planes>& Pictures(Scene scene) {
  static std::map<Scene, std::vector<helvobench::Planes>> cache;
  auto& pictures = cache[scene];
  if (pictures.empty())
    for (int i = 0; i < kPictures; ++i) pictures.push_back(helvobench::ScenePlanes(scene, kWidth, kHeight, i));
  return pictures;
}

std::string What(Scene scene, int cores) {
  std::string what = helvobench::SceneName(scene);
  what += ", ";
  what += std::to_string(cores);
  what += cores == 1 ? " processor" : " processors";
  return what;
}

void Label(benchmark::State& state, Scene scene, int cores) { state.SetLabel(What(scene, cores)); }

// One whole export through the writer; false when a step fails.
bool ExportOnce(const std::vector<std::shared_ptr<CBufVideo>>& pictures, int frames, const fs::path& file) {
  fs::remove(file);
  testsupport::FakeClip clip;
  clip.frameMode = corvel::FRAMEMODE_23_976;
  clip.hasAudio = true;
  clip.audioFormat.channelCount = 2;
  clip.sourcePackageNameReadable = true;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = static_cast<std::uint32_t>(frames);
  CFormatHelvo writer;
  const boost::any param =
      corvel::ParamHelvo{kClass300, static_cast<std::uint16_t>(kWidth), static_cast<std::uint16_t>(kHeight), false};
  const WRITER_TARGET target{file.wstring(), 0};
  if (writer.Open(&param, &target) != 0 || writer.Initialize(&property) != 0) return false;
  for (int f = 0; f < frames; ++f) {
    auto sound = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
    sound->SetSampleCount(mxfSamplesOfFrame(f, corvel::FRAMEMODE_23_976));
    if (writer.Process(static_cast<std::uint64_t>(f),
                       {pictures[static_cast<std::size_t>(f % kPictures)].get(), sound.get()}) != 0) {
      return false;
    }
  }
  return writer.Close() == 0;
}

void BM_Export(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int cores = static_cast<int>(state.range(1));
  const benchsupport::CoreLimit limit(cores);
  std::vector<std::shared_ptr<CBufVideo>> pictures;
  for (const auto& p : Pictures(scene)) pictures.push_back(helvobench::PictureBuffer(kWidth, kHeight, p));
  const fs::path file = WorkDir() / "export.mxf";
  if (!ExportOnce(pictures, 2, file)) {  // warm-up, not timed
    state.SkipWithError("export failed");
    return;
  }
  for (auto _ : state) {
    if (!ExportOnce(pictures, kFrames, file)) {
      state.SkipWithError("export failed");
      return;
    }
  }
  state.counters["bytes_per_frame"] = static_cast<double>(fs::file_size(file)) / kFrames;
  Label(state, scene, cores);
}

// The coding core with the settings the writer gives it (threads: the
// processors the process may use).
bool CodeOnce(Scene scene, int frames, int threads, std::size_t* bytes) {
  x264core::IntraCoderSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.fpsNum = kFpsNum;
  s.fpsDen = kFpsDen;
  s.level = 51;
  s.budget = kFrameBytes;
  s.threads = threads;
  s.colour = {1, 1, 1};
  x264core::IntraCoder coder;
  if (!coder.open(s)) return false;
  std::vector<unsigned char> out;
  *bytes = 0;
  const auto& pictures = Pictures(scene);
  for (int f = 0; f < frames; ++f) {
    const auto& p = pictures[static_cast<std::size_t>(f % kPictures)];
    if (!coder.encode({p.y.data(), p.cb.data(), p.cr.data(), kWidth * 2, kWidth, kWidth}, kFrameBytes, out))
      return false;
    *bytes += out.size();
  }
  return true;
}

void BM_Coder(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int cores = static_cast<int>(state.range(1));
  const benchsupport::CoreLimit limit(cores);
  std::size_t bytes = 0;
  if (!CodeOnce(scene, 2, cores, &bytes)) {
    state.SkipWithError("coding failed");
    return;
  }
  for (auto _ : state) {
    if (!CodeOnce(scene, kFrames, cores, &bytes)) {
      state.SkipWithError("coding failed");
      return;
    }
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / kFrames;
  Label(state, scene, cores);
}

// The scene's pictures as one raw yuv422p10le file for ffmpeg.
fs::path RawPictures(Scene scene) {
  const fs::path raw = WorkDir() / (std::string(helvobench::SceneName(scene)) + ".yuv");
  if (fs::exists(raw)) return raw;
  std::ofstream out(raw, std::ios::binary);
  for (const auto& p : Pictures(scene))
    for (const auto* plane : {&p.y, &p.cb, &p.cr})
      out.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size() * 2));
  return out ? raw : fs::path();
}

// Seconds ffmpeg's coder and muxer take for the export: the run minus the
// same run with no coder (frames handed to the null muxer as they are).
double PeerSeconds(const fs::path& raw) {
  const std::string input = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv422p10le -s " +
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -framerate 24000/1001 -i '" +
                            raw.string() + "' -vf loop=loop=" + std::to_string(kFrames / kPictures - 1) +
                            ":size=" + std::to_string(kPictures) + ":start=0 -frames:v " + std::to_string(kFrames);
  const std::string coder = " -c:v libx264 -preset veryfast -profile:v high422 -pix_fmt yuv422p10le -threads 0"
                            " -x264-params keyint=1:sliced-threads=1 -b:v " + std::to_string(kAverageKbps) +
                            "k -maxrate " + std::to_string(kClassKbps) + "k -bufsize " +
                            std::to_string(std::uint64_t{kFrameBytes} * 8 / 1000) + "k -f mxf '" +
                            (WorkDir() / "ffmpeg.mxf").string() + "'";
  const double base = benchsupport::TimeCommand(input + " -f null -");
  const double with = benchsupport::TimeCommand(input + coder);
  if (base < 0 || with < 0) return -1.0;
  return with - base;
}

void BM_Peer(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int cores = static_cast<int>(state.range(1));
  const benchsupport::CoreLimit limit(cores);
  const fs::path raw = RawPictures(scene);
  if (raw.empty() || PeerSeconds(raw) < 0) {  // warm-up (page cache), not timed
    state.SkipWithError("ffmpeg failed");
    return;
  }
  for (auto _ : state) {
    const double s = PeerSeconds(raw);
    if (s < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.counters["bytes_per_frame"] = static_cast<double>(fs::file_size(WorkDir() / "ffmpeg.mxf")) / kFrames;
  Label(state, scene, cores);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (const int cores : {1, 4})
    for (const Scene s : {Scene::Bars, Scene::Grain, Scene::Noise}) b->Args({static_cast<int>(s), cores});
}

BENCHMARK(BM_Export)->Apply(Cases)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coder)->Apply(Cases)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer)->Apply(Cases)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
  for (const int cores : {1, 4}) {
    for (const Scene s : {Scene::Bars, Scene::Grain, Scene::Noise}) {
      std::string args = "/";
      args += std::to_string(static_cast<int>(s));
      args += '/';
      args += std::to_string(cores);
      const std::string what = What(s, cores);
      pairs.push_back({"export, ffmpeg / ours, " + what,
                       {"BM_Peer" + args + "/iterations:1/manual_time", "BM_Export" + args + "/iterations:1/real_time"}});
      pairs.push_back({"coder alone, ffmpeg / ours, " + what,
                       {"BM_Peer" + args + "/iterations:1/manual_time", "BM_Coder" + args + "/iterations:1/real_time"}});
    }
  }
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}
