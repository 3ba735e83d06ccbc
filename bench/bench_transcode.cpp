// Speed of the image-sequence transcode graph: a 4096 x 2160 16-bit DPX
// sequence through CGraphTranscode_Seq_V (the sequence reader decoding each
// frame file, the sequence converter's colour conversion into 16-bit RGB
// planes) to a writer that only counts, with one and with three frame
// threads, as the executor runs them.
//
// Beside it, ffmpeg -threads 1 decoding the same files to rgb48le (decode
// only, no colour work): the goal is at least ffmpeg's rate per core.
//
// Counters: frames_per_s (wall clock) and cpu_ms_per_frame (processor time
// of the whole process for the graph, of ffmpeg for ffmpeg).
#include "pipeline/GraphFamily.h"
#include "transcode/FakeClip.h"
#include "transcode/RecordingWriter.h"
#include "writers/FormatDPX.h"
#include "transcode/FakeNodes.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
constexpr int kFrames = 8;

// The benchmark's folder, removed with everything in it at exit.
const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_transcode_");
  return folder.Path();
}

// The sequence S_0000.dpx ... of a 16-bit gradient, written by our DPX writer.
const fs::path& Sequence() {
  static const fs::path first = [] {
    const fs::path dir = WorkDir() / "source";
    fs::create_directories(dir);
    VideoFrameFormat f{kWidth, kHeight, 16, 0, 1, 0, 0, 0.0f};
    auto picture = std::make_shared<CBufVideo>(f);
    for (std::uint32_t p = 0; p < 3; ++p) {
      auto* d = reinterpret_cast<std::uint16_t*>(picture->GetPlane(p));
      for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
          d[std::size_t{y} * kWidth + x] = static_cast<std::uint16_t>((x * 13 + y * 7 + p * 4000) & 0xFFFF);
    }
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
    writer.Process(0, {picture.get()});
    writer.Close();
    for (int i = 1; i < kFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "S_%04d.dpx", i);
      fs::copy_file(dir / "S_0000.dpx", dir / name, fs::copy_options::overwrite_existing);
    }
    return dir / "S_0000.dpx";
  }();
  return first;
}

void Report(benchmark::State& state, double cpu, double wall, std::int64_t frames) {
  if (frames == 0) return;
  state.counters["frames_per_s"] = static_cast<double>(frames) / wall;
  state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(frames);
}

// The graph on the sequence; parallel frame threads take the frames in turn
// (the writer node lets them through in frame order).
void BM_SeqGraph(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  testsupport::FakeClip clip;
  clip.codec = 20;
  clip.path = Sequence().wstring();
  clip.hasVideoFormat = true;
  clip.videoFormat.width = kWidth;
  clip.videoFormat.height = kHeight;
  clip.videoFormat.bitDepth = 16;
  clip.videoFormat.formatCode = 25;
  clip.frameMode = corvel::FRAMEMODE_24;
  clip.durationFrames = kFrames;
  corvel::TRANSCODE_PARAM job;
  job.output_path = (WorkDir() / "out" / "O_%07d.dpx").wstring();
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.framing.flip = 1;
  fs::create_directories(WorkDir() / "out");
  testsupport::WriterScript script;
  script.format = VideoFrameFormat{kWidth, kHeight, 16, 0, 1, 0, 0, 0.0f};
  double cpu = 0.0;
  double wall = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto record = std::make_shared<testsupport::WriterRecord>();
    CGraphTranscode_Seq_V graph;
    graph.SetOption(&job, {std::make_shared<testsupport::RecordingVideoWriter>(script, record)});
    corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
    corvel::TRANSCODE_OPTION option;
    option.duplication = 1;
    graph.SetParam(&range, &option);
    if (graph.Create() != 0 || graph.Prepare() != 0) {
      state.SkipWithError("the graph did not build");
      return;
    }
    state.ResumeTiming();
    const double cpu0 = benchsupport::ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
      for (std::uint64_t f = next++; f < kFrames; f = next++)
        if (graph.Process(&f) != 0) failed = true;
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::ProcessCpuSeconds() - cpu0;
    frames += kFrames;
    state.PauseTiming();
    graph.Unprepare();
    graph.Finalize();
    graph.CloseFormats();
    if (failed || record->Frames().size() != static_cast<std::size_t>(kFrames)) {
      state.SkipWithError("a frame failed");
      return;
    }
    state.ResumeTiming();
  }
  Report(state, cpu, wall, frames);
}
BENCHMARK(BM_SeqGraph)->Arg(1)->Arg(3)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ffmpeg decoding the same files to rgb48le, one thread.
void BM_FfmpegDecode(benchmark::State& state) {
  const std::string command = "ffmpeg -nostdin -v error -threads 1 -f image2 -start_number 0 -i '" +
                              (Sequence().parent_path() / "S_%04d.dpx").string() +
                              "' -pix_fmt rgb48le -f null - >/dev/null 2>&1";
  double cpu = 0.0;
  double wall = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = benchsupport::ChildCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed or is missing");
      return;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::ChildCpuSeconds() - cpu0;
    frames += kFrames;
  }
  Report(state, cpu, wall, frames);
}
BENCHMARK(BM_FfmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
