// The trim's copying speed: 200 frames from frame 20 of a 4K H.264 MXF that
// the MXF kit writes (AVC intra recording-codec essence, 240 frames, a
// variable-size index, two 24-bit sound channels), copied by CNodeTrim into a new
// MXF file with its sidecar; side by side with `ffmpeg -c copy -f mxf` of the
// same range of the same file.
//
// Per core: cpu_s is the processor time of one copy (ours: this process's;
// ffmpeg's: its child process's, every thread), MB_per_cpu_s the megabytes of
// the new file per processor second. The H.264 frames come from the ffmpeg
// command line (24 encoded frames, repeated).
#include "nrt/XMLParser.h"
#include "pipeline/NodeTrim.h"

#include "MxfFixture.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <fendrel/TranscodeParam.h>

#include <benchmark/benchmark.h>

#include <boost/any.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kClipFrames = 240;
constexpr std::uint32_t kFirst = 20;
constexpr std::uint32_t kCount = 200;

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_trim_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const fs::path& SourceClip() {
  static const fs::path file = [] {
    const std::vector<testsupport::Bytes> frames = testsupport::H264Frames(WorkDir(), 24, 3840, 2160, 24);
    if (frames.empty()) return fs::path();
    const fs::path p = WorkDir() / "uhd_avc.mxf";
    testsupport::KitClip clip = testsupport::RecordingCodecClip(kClipFrames, 2, &frames);
    // 2002 samples of 24 bits a channel and frame, as 48 kHz gives at 23.976.
    const testsupport::Bytes sound = testsupport::PatternBytes(2002 * 3, 5);
    clip.sound = [sound](int, std::uint32_t) { return sound; };
    testsupport::WriteKitMxf(p, clip);
    return p;
  }();
  return file;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  const auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void Report(benchmark::State& state, double cpu, std::uintmax_t bytes) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / iterations;
  state.counters["MB_per_cpu_s"] = cpu > 0 ? static_cast<double>(bytes) / 1e6 / cpu : 0.0;
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6 / iterations;
}

void BM_TrimNode200Of4KAvc(benchmark::State& state) {
  const fs::path& input = SourceClip();
  if (input.empty()) {
    state.SkipWithError("ffmpeg could not make the frames");
    return;
  }
  const fs::path output = WorkDir() / "trim.mxf";
  double cpu = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    testsupport::FakeClip clip;
    clip.path = input.wstring();
    clip.durationFrames = kClipFrames;
    testsupport::FakeGraphProperty property;
    property.clip = &clip;
    property.startFrame = kFirst;
    property.frameCount = kCount;
    CNodeTrim node;
    const boost::any parameter = corvel::ParamTrim{};
    node.SetTrimParam(&parameter);
    node.SetOutputPath(output.wstring());
    const double start = ProcessCpuSeconds();
    bool ok = node.Initialize(&property) == 0;
    for (std::uint64_t f = 0; ok && f < kCount; ++f) ok = node.Process(&f) == 0;
    node.Finalize();
    cpu += ProcessCpuSeconds() - start;
    if (!ok) {
      state.SkipWithError("the trim failed");
      return;
    }
    bytes += fs::file_size(output);
  }
  Report(state, cpu, bytes);
}
BENCHMARK(BM_TrimNode200Of4KAvc)->Unit(benchmark::kMillisecond);

void BM_FfmpegCopyMxf200Of4KAvc(benchmark::State& state) {
  const fs::path& input = SourceClip();
  if (input.empty()) {
    state.SkipWithError("ffmpeg could not make the frames");
    return;
  }
  const fs::path output = WorkDir() / "ffmpeg.mxf";
  // Frame 20 at 24000/1001.
  const std::string command = "ffmpeg -nostdin -y -v error -ss " + std::to_string(kFirst * 1001.0 / 24000.0) + " -i '" +
                              input.string() + "' -map 0 -frames:v " + std::to_string(kCount) +
                              " -c copy -f mxf '" + output.string() + "' >/dev/null 2>&1";
  double cpu = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const double start = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    cpu += ChildrenCpuSeconds() - start;
    bytes += fs::file_size(output);
  }
  Report(state, cpu, bytes);
}
BENCHMARK(BM_FfmpegCopyMxf200Of4KAvc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
