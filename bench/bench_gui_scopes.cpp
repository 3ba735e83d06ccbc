// The viewer's scope data (waveform columns, histogram and vectorscope plane
// together) of one frame on the eight data workers: a UHD frame sampled
// every 2nd pixel (the fast mode) and an HD frame at every pixel, the
// workers held to 2 processors and free on all. Beside them ffmpeg's
// waveform, histogram and vectorscope filters on the same frame (planar RGB
// in, the three filters in one graph, 48 repeats), per frame. Then the
// paint of each scope view (960 x 540) with the data of an HD frame, on
// the GUI thread.
#include "BenchSupport.h"

#include "ClipViewer/calculatergbthread.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <QImage>

#include <sched.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kFfmpegFrames = 48;

// A made-up picture: colour ramps over the width, bars over the height.
QImage MakeFrame(int width, int height) {
  QImage frame(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
    const int bar = (y * 7) / height;
    for (int x = 0; x < width; ++x) {
      const int ramp = (x * 255) / width;
      line[x] = qRgb((bar & 1) != 0 ? ramp : 255 - ramp, (bar & 2) != 0 ? 200 : (x + y) & 255,
                     (bar & 4) != 0 ? ramp / 2 : 64);
    }
  }
  return frame;
}

// Holds the calling thread (and the threads it starts) to the first
// `cores` processors it may use; the previous set comes back with the
// object.
class CoreLimit {
 public:
  explicit CoreLimit(int cores) {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    if (cores <= 0) return;
    cpu_set_t limited;
    CPU_ZERO(&limited);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &limited);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof(limited), &limited);
  }
  ~CoreLimit() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

 private:
  cpu_set_t saved_;
};

// Arguments: width, height, step, processors (0: all).
void BM_ScopeData(benchmark::State& state) {
  const QImage frame = MakeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int step = static_cast<int>(state.range(2));
  const CoreLimit limit(static_cast<int>(state.range(3)));
  CalculateRGBThread calc;
  CalculateRGBThread::Outputs outputs;
  outputs.waveform = outputs.histogram = outputs.vector = true;
  ScopeTarget target;
  benchsupport::Steady(state, [&] {
    calc.computeFrame(frame, step, outputs, target);
    benchmark::DoNotOptimize(calc.histogram().counts[0]);
  });
  state.counters["cores"] = state.range(3) == 0 ? benchsupport::Cores() : static_cast<double>(state.range(3));
}

// ffmpeg's three scope filters on the same frame, seconds per frame.
void BM_FfmpegScopes(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(3));
  const benchsupport::WorkFolder folder("scopes");
  const std::string raw = (folder.Path() / "frame.bgra").string();
  const std::string planar = (folder.Path() / "frame.gbrp").string();
  {
    const QImage frame = MakeFrame(width, height);
    std::ofstream out(raw, std::ios::binary);
    for (int y = 0; y < height; ++y) out.write(reinterpret_cast<const char*>(frame.constScanLine(y)), width * 4);
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (benchsupport::TimeCommand("ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + size + " -i " + raw +
                                " -pix_fmt gbrp -f rawvideo " + planar) < 0) {
    state.SkipWithError("ffmpeg is missing or failed");
    return;
  }
  const std::string threadArgs = threads > 0 ? " -threads " + std::to_string(threads) + " -filter_threads " +
                                                   std::to_string(threads) + " -filter_complex_threads " +
                                                   std::to_string(threads)
                                             : std::string();
  const std::string command = "ffmpeg -v error" + threadArgs + " -stream_loop " + std::to_string(kFfmpegFrames - 1) +
                              " -f rawvideo -pix_fmt gbrp -s " + size + " -i " + planar +
                              " -filter_complex \"split=3[a][b][c];[a]waveform[w];[b]histogram[h];"
                              "[c]vectorscope[v]\" -map \"[w]\" -f null - -map \"[h]\" -f null - -map \"[v]\" -f null -";
  for (auto _ : state) {
    const double seconds = benchsupport::TimeCommand(command);
    if (seconds < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(seconds / kFfmpegFrames);
  }
}

// Argument: 0 waveform (overlay), 1 histogram (overlay), 2 vectorscope
// (colour), 3 vectorscope (xy).
void BM_ScopePaint(benchmark::State& state) {
  const QImage frame = MakeFrame(1920, 1080);
  CalculateRGBThread calc;
  CalculateRGBThread::Outputs outputs;
  outputs.waveform = outputs.histogram = outputs.vector = true;
  ScopeTarget target;
  calc.computeFrame(frame, 1, outputs, target);
  CWaveform waveform;
  CHistogram histogram;
  CVecscope vecscope;
  waveform.setMode(CWaveform::Overlay);
  histogram.setMode(CHistogram::Overlay);
  if (state.range(0) == 3) vecscope.setFlags(CVecscope::XY);
  QWidget* view = state.range(0) == 0 ? static_cast<QWidget*>(&waveform)
                  : state.range(0) == 1 ? static_cast<QWidget*>(&histogram)
                                        : static_cast<QWidget*>(&vecscope);
  view->resize(960, 540);
  QImage canvas(960, 540, QImage::Format_ARGB32_Premultiplied);
  benchsupport::Steady(state, [&] {
    // New data each time: the trace and density images are rebuilt.
    waveform.setData(calc.columns(), 1920, 1080);
    histogram.setData(&calc.histogram(), 1920, 1080);
    vecscope.setData(&calc.plane(), 1920, 1080);
    view->render(&canvas);
  });
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height", "step", "cores"});
  b->Args({3840, 2160, 2, 2})->Args({3840, 2160, 2, 0})->Args({1920, 1080, 1, 2})->Args({1920, 1080, 1, 0});
}

}  // namespace

BENCHMARK(BM_ScopeData)->Apply(Cases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScopePaint)->ArgName("view")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegScopes)->Apply(Cases)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({
      {"UHD step 2, 2 cores", {"BM_FfmpegScopes/width:3840/height:2160/step:2/cores:2/iterations:3/manual_time",
                               "BM_ScopeData/width:3840/height:2160/step:2/cores:2/real_time"}},
      {"UHD step 2, all cores", {"BM_FfmpegScopes/width:3840/height:2160/step:2/cores:0/iterations:3/manual_time",
                                 "BM_ScopeData/width:3840/height:2160/step:2/cores:0/real_time"}},
      {"HD step 1, 2 cores", {"BM_FfmpegScopes/width:1920/height:1080/step:1/cores:2/iterations:3/manual_time",
                              "BM_ScopeData/width:1920/height:1080/step:1/cores:2/real_time"}},
      {"HD step 1, all cores", {"BM_FfmpegScopes/width:1920/height:1080/step:1/cores:0/iterations:3/manual_time",
                                "BM_ScopeData/width:1920/height:1080/step:1/cores:0/real_time"}},
  });
  benchmark::Shutdown();
  return 0;
}
