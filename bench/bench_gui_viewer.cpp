// The clip viewer on the real engine, offscreen:
// - frames painted per second while a clip plays through the viewer (the
//   bridge, the viewer's worker, the GUI thread's take and the picture
//   area's paint), with the frames skipped and the GUI thread's longest
//   stall while playing (stall_ms: the largest gap between two ticks of a
//   1 ms timer; stalls_over_50ms: how many gaps passed 50 ms), beside the
//   same clip played by a player of the same host into a bare capture;
// - the GUI thread's time of a clip change with the viewer attached (the
//   facade's change and the parameter reset that readies and cues the clip,
//   until the call returns).
// Clips: the demo clip (RAW, 2048x1080) of 240 frames and a 1920x1080 H.264
// MXF from ffmpeg.
#include "BenchSupport.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"

#include <fendrel/DeliverBuffer.h>
#include <fendrel/Host.h>
#include <fendrel/Player.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kRawFrames = 240;
constexpr int kH264Frames = 120;

const fs::path& Folder() {
  static QTemporaryDir dir;
  static const fs::path path = dir.path().toStdString();
  return path;
}

int FramesOf(const std::string& kind) { return kind == "raw" ? kRawFrames : kH264Frames; }

// The clip of a kind ("raw": the demo clip; "h264": H.264 in MXF) in the
// numbered folder; empty when the writer failed.
QString ClipOf(const std::string& kind, int number) {
  const fs::path dir = Folder() / (kind + std::to_string(number));
  fs::create_directories(dir);
  if (kind == "raw") {
    const std::string command = std::string("'") + DEMO_CLIP_PROGRAM + "' '" + dir.string() + "' " +
                                std::to_string(kRawFrames);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) return {};
    return QString::fromLocal8Bit(line).trimmed();
  }
  const fs::path file = dir / "H001.MXF";
  if (!fs::exists(file)) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v " +
                                std::to_string(kH264Frames) +
                                " -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf " +
                                file.string();
    if (std::system(command.c_str()) != 0) return {};
  }
  return QString::fromStdString(file.string());
}

struct Rig {
  CEngine engine;
  Rig() {
    // The file reader the engine decodes pictures with, found by its path
    // before the engine looks it up by name.
    static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
    (void)module;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

// The frames the picture area paints for the first time (the paint that
// completes the hand-off).
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(CViewRadar* radar) : m_radar(radar) { radar->installEventFilter(this); }
  std::set<int> painted;
  int last = -1;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == m_radar && m_radar->paintState() == 5) {
      if (const auto held = m_radar->heldBuffer()) {
        last = held->GetFrameNumber();
        painted.insert(last);
      }
    }
    return false;
  }

 private:
  CViewRadar* m_radar;
};

// The GUI thread's longest gap between two ticks of a 1 ms timer.
class StallMeter {
 public:
  StallMeter() {
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last >= 0) {
        m_longest = std::max(m_longest, now - m_last);
        if (now - m_last > kStallGoalNs) ++m_over;
      }
      m_last = now;
    });
  }
  // Gaps above the goal (50 ms) since start.
  int over() const { return m_over; }
  void start() {
    m_over = 0;
    m_longest = 0;
    m_last = -1;
    m_clock.start();
    m_timer.start();
  }
  double stop() {
    m_timer.stop();
    return static_cast<double>(m_longest) / 1e6;
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  static constexpr qint64 kStallGoalNs = 50'000'000;
  qint64 m_last = -1;
  qint64 m_longest = 0;
  int m_over = 0;
};

// Runs the GUI thread's events until done() or the seconds pass.
template <typename Done>
bool RunUntil(Done done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000LL) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The viewer with the clip selected and its first frame painted.
struct ViewerRig {
  explicit ViewerRig(const QString& path) {
    viewer = std::make_unique<CClipViewer>();
    viewer->resize(1280, 720);
    viewer->show();
    if (!viewer->setEngine(&rig().engine)) return;
    counter = std::make_unique<PaintCounter>(viewer->viewRadar());
    clip = rig().engine.clipManager().clipThread().openClip(path);
    if (clip == nullptr) return;
    select();
    ok = RunUntil([&] { return !counter->painted.empty(); }, 60);
  }
  ~ViewerRig() {
    counter.reset();
    viewer.reset();
  }
  // The facade's change and the reset the grading panel sends.
  void select() {
    rig().engine.setCurrentClip(clip);
    if (ParameterDataNotifier* block = rig().engine.parameterMng()->getParameterData(clip)) {
      block->notifyDataReseted();
    }
  }

  std::unique_ptr<CClipViewer> viewer;
  std::unique_ptr<PaintCounter> counter;
  CClipDataNotifier* clip = nullptr;
  bool ok = false;
};

void BM_ViewerPlay(benchmark::State& state, const std::string& kind) {
  const QString path = ClipOf(kind, 1);
  const int frames = FramesOf(kind);
  if (path.isEmpty()) {
    state.SkipWithError("the clip could not be made");
    return;
  }
  ViewerRig viewerRig(path);
  if (!viewerRig.ok) {
    state.SkipWithError("the viewer showed no first frame");
    return;
  }
  CClipViewer& viewer = *viewerRig.viewer;
  PaintCounter& counter = *viewerRig.counter;
  StallMeter stalls;
  double longestStall = 0;
  int stallsOver50 = 0;
  int skipped = 0;
  bool failed = false;
  for (auto _ : state) {
    viewer.onSkipBackwardBtnClicked();
    RunUntil([&] { return counter.last == 0; }, 30);
    counter.painted.clear();
    counter.last = -1;
    stalls.start();
    const auto start = std::chrono::steady_clock::now();
    viewer.onPlayBtnClicked();
    failed = failed || !RunUntil([&] { return counter.last == frames - 1; }, 300);
    const auto end = std::chrono::steady_clock::now();
    longestStall = std::max(longestStall, stalls.stop());
    stallsOver50 += stalls.over();
    RunUntil([&] { return viewer.isStopped(); }, 30);
    skipped += frames - static_cast<int>(counter.painted.size());
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (failed) state.SkipWithError("the clip did not play to its end");
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["skipped"] = skipped;
  state.counters["stall_ms"] = longestStall;
  state.counters["stalls_over_50ms"] = stallsOver50;
}
BENCHMARK_CAPTURE(BM_ViewerPlay, raw_2048x1080, std::string("raw"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_ViewerPlay, h264_mxf_1920x1080, std::string("h264"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// A capture that wakes the benchmark at the clip's last frame.
class LastFrameCapture final : public corvel::IVideoCapture {
 public:
  explicit LastFrameCapture(int frames) : m_last(frames - 1) {}
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer->GetFrameNumber() == m_last) {
      m_done = true;
      m_cond.notify_all();
    }
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    const bool done = m_cond.wait_for(lock, std::chrono::seconds(300), [&] { return m_done; });
    m_done = false;
    return done;
  }

 private:
  const int m_last;
  std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_done = false;
};

void BM_BareCapture(benchmark::State& state, const std::string& kind) {
  const QString path = ClipOf(kind, 1);
  const int frames = FramesOf(kind);
  CClipDataNotifier* clip = path.isEmpty() ? nullptr : rig().engine.clipManager().clipThread().openClip(path);
  corvel::ILocalHost* host = rig().engine.localHost();
  corvel::IPlayer* player = nullptr;
  if (clip == nullptr || host == nullptr || corvel::Failed(host->CreatePlayer(&player)) || player == nullptr) {
    state.SkipWithError("no clip or player");
    return;
  }
  LastFrameCapture capture(frames);
  player->Initialize(0);
  player->SetVideoCapture(&capture);
  player->SetLoopMode(false);
  corvel::VIDEO_SCALE scale{};
  scale.width = 2048;  // the viewer's " 2K 2048*1080" output size
  scale.height = 1080;
  std::int32_t anamorphic = 0;
  corvel::DEBAYER_SETTING debayer{0, false};
  corvel::MARKER_LINE marker{0, 0, 0};
  bool monitor = false;
  player->SetDisplaySetting(&scale, &anamorphic, &debayer, &marker, &monitor);
  bool failed = player->Ready(clip->getIClip(), false) != corvel::rc::OK;
  for (auto _ : state) {
    if (failed) break;
    const auto start = std::chrono::steady_clock::now();
    player->Play(0, -1);
    failed = !capture.Wait();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  player->SetVideoCapture(nullptr);
  host->DeletePlayer(player);
  if (failed) state.SkipWithError("the clip did not play");
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_BareCapture, raw_2048x1080, std::string("raw"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_BareCapture, h264_mxf_1920x1080, std::string("h264"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// One clip change each iteration between two RAW clips, with the viewer
// attached: the GUI thread's time until the change returns.
void BM_ViewerClipChange(benchmark::State& state) {
  const QString paths[2] = {ClipOf("raw", 1), ClipOf("raw", 2)};
  if (paths[0].isEmpty() || paths[1].isEmpty()) {
    state.SkipWithError("the clips could not be made");
    return;
  }
  ViewerRig viewerRig(paths[0]);
  CClipDataNotifier* clips[2] = {viewerRig.clip, rig().engine.clipManager().clipThread().openClip(paths[1])};
  if (!viewerRig.ok || clips[1] == nullptr) {
    state.SkipWithError("no viewer or clips");
    return;
  }
  int next = 1;
  for (auto _ : state) {
    viewerRig.clip = clips[next];
    next = 1 - next;
    const auto start = std::chrono::steady_clock::now();
    viewerRig.select();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The still is shown before the next change.
    viewerRig.counter->painted.clear();
    RunUntil([&] { return !viewerRig.counter->painted.empty(); }, 30);
  }
}
BENCHMARK(BM_ViewerClipChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  // The engine's settings and logs go to a home of the run's own.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
