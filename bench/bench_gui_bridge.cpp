// The media player bridge on the real engine:
// - frames per second of a 48-frame RAW clip of our coding played through
//   the bridge to a taker that takes each frame as soon as it is woken,
//   beside a bare capture on a player of the same host playing the same
//   clip; each run also reports the processor seconds per frame
//   (cpu_s_per_frame) of the whole process;
// - the GUI thread's time for a clip change (Ready and cue-up through the
//   facade and the parameter manager's reset) per clip kind: RAW, ProRes in
//   QuickTime, H.264 4:2:2 intra in MXF, DPX sequence.
#include "BenchSupport.h"
#include "GuiMedia.h"
#include "RawClipFixture.h"

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>
#include <fendrel/Host.h>
#include <fendrel/Player.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 48;

const fs::path& Folder() {
  static QTemporaryDir dir;
  static const fs::path path = dir.path().toStdString();
  return path;
}

// Two clips of a kind ("raw", "mov", "mxf", "dpx"); empty when a tool failed.
std::vector<QString> ClipsOf(const std::string& kind) {
  std::vector<QString> out;
  for (int i = 1; i <= 2; ++i) {
    const fs::path dir = Folder() / (kind + std::to_string(i));
    fs::create_directories(dir);
    fs::path file;
    bool ok = true;
    if (kind == "raw") {
      file = dir / "A001C001.MXF";
      if (!fs::exists(file)) testsupport::WriteKitMxf(file, playback_test::RawClip(kFrames, static_cast<std::uint32_t>(i)));
    } else if (kind == "mov" || kind == "mxf") {
      file = dir / (kind == "mov" ? "B001.MOV" : "H001.MXF");
      const std::string enc = kind == "mov" ? "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"
                                            : "-c:v libx264 -profile:v high422 -pix_fmt yuv422p10le "
                                              "-x264-params keyint=1 -f mxf";
      if (!fs::exists(file)) {
        ok = std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 4 " + enc +
                          " " + file.string()).c_str()) == 0;
      }
    } else {
      file = dir / "D_0001.dpx";
      if (!fs::exists(file)) ok = guimedia::makeDpxSequence(dir, "D", 4);
    }
    if (!ok) return {};
    out.push_back(QString::fromStdString(file.string()));
  }
  return out;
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

// A capture that counts frames and wakes the benchmark at the last.
class CountingCapture final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer->GetFrameNumber() == kFrames - 1) {
      m_done = true;
      m_cond.notify_all();
    }
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    const bool done = m_cond.wait_for(lock, std::chrono::seconds(120), [&] { return m_done; });
    m_done = false;
    return done;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_done = false;
};

void BM_BareCapture(benchmark::State& state) {
  const auto clips = ClipsOf("raw");
  CClipDataNotifier* clip = rig().engine.clipManager().clipThread().openClip(clips.front());
  corvel::ILocalHost* host = rig().engine.localHost();
  corvel::IPlayer* player = nullptr;
  if (clip == nullptr || host == nullptr || corvel::Failed(host->CreatePlayer(&player)) || player == nullptr) {
    state.SkipWithError("no player");
    return;
  }
  CountingCapture capture;
  player->Initialize(0);
  player->SetVideoCapture(&capture);
  player->SetLoopMode(false);
  bool failed = player->Ready(clip->getIClip(), false) != corvel::rc::OK;
  const double cpu = benchsupport::ProcessCpuSeconds();
  if (!failed) {
    benchsupport::Steady(state, [&] {
      player->Play(0, -1);
      failed = failed || !capture.Wait();
    });
  }
  state.counters["cpu_s_per_frame"] =
      (benchsupport::ProcessCpuSeconds() - cpu) / (static_cast<double>(state.iterations() + 1) * kFrames);
  player->SetVideoCapture(nullptr);
  host->DeletePlayer(player);
  if (failed) state.SkipWithError("the clip did not play");
  state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BridgeWithImmediateTaker(benchmark::State& state) {
  const auto clips = ClipsOf("raw");
  CEngine& engine = rig().engine;
  CClipDataNotifier* clip = engine.clipManager().clipThread().openClip(clips.front());
  QObject* object = nullptr;
  if (clip == nullptr || !engine.createMediaPlayer(&object)) {
    state.SkipWithError("no bridge");
    return;
  }
  auto* bridge = qobject_cast<MediaPlayer*>(object);
  PaintWakeup wakeup;
  bridge->setPaintWakeup(&wakeup);
  std::atomic<bool> stop{false};
  std::mutex lastLock;
  std::condition_variable lastCond;
  bool last = false;
  std::thread taker([&] {
    while (!stop.load()) {
      {
        std::unique_lock<std::mutex> lock(wakeup.mutex);
        wakeup.condition.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakeup.pending > 0; });
        wakeup.pending = 0;
      }
      if (auto frame = bridge->takeVideoBuffer(); frame && frame->GetFrameNumber() == kFrames - 1) {
        std::lock_guard<std::mutex> lock(lastLock);
        last = true;
        lastCond.notify_all();
      }
    }
  });
  engine.setCurrentClip(clip);
  bridge->setShowMode(1);
  if (ParameterDataNotifier* block = engine.parameterMng()->getParameterData(clip)) block->notifyDataReseted();
  bridge->setLoopMode(0);
  bool failed = bridge->currentClip() != clip;
  const double cpu = benchsupport::ProcessCpuSeconds();
  if (!failed) {
    benchsupport::Steady(state, [&] {
      bridge->play(0);
      std::unique_lock<std::mutex> lock(lastLock);
      failed = failed || !lastCond.wait_for(lock, std::chrono::seconds(120), [&] { return last; });
      last = false;
    });
  }
  state.counters["cpu_s_per_frame"] =
      (benchsupport::ProcessCpuSeconds() - cpu) / (static_cast<double>(state.iterations() + 1) * kFrames);
  stop = true;
  taker.join();
  engine.releaseMediaPlayer(bridge);
  if (failed) state.SkipWithError("the clip did not play through the bridge");
  state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BridgeWithImmediateTaker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One clip change each iteration, between two clips of the kind: the
// facade's current clip and the parameter reset that readies and cues it.
void BM_ClipChange(benchmark::State& state, const std::string& kind) {
  const auto paths = ClipsOf(kind);
  if (paths.size() != 2) {
    state.SkipWithError("the clips could not be made");
    return;
  }
  CEngine& engine = rig().engine;
  CClipDataNotifier* clips[2] = {engine.clipManager().clipThread().openClip(paths[0]),
                                 engine.clipManager().clipThread().openClip(paths[1])};
  QObject* object = nullptr;
  if (clips[0] == nullptr || clips[1] == nullptr || !engine.createMediaPlayer(&object)) {
    state.SkipWithError("no clips or bridge");
    return;
  }
  auto* bridge = qobject_cast<MediaPlayer*>(object);
  bridge->setShowMode(1);
  int next = 0;
  bool failed = false;
  benchsupport::Steady(state, [&] {
    CClipDataNotifier* clip = clips[next];
    next = 1 - next;
    engine.setCurrentClip(clip);
    if (ParameterDataNotifier* block = engine.parameterMng()->getParameterData(clip)) block->notifyDataReseted();
    failed = failed || bridge->currentClip() != clip;
  });
  engine.releaseMediaPlayer(bridge);
  if (failed) state.SkipWithError("a clip change failed");
}
BENCHMARK_CAPTURE(BM_ClipChange, raw, std::string("raw"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK_CAPTURE(BM_ClipChange, prores_mov, std::string("mov"))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK_CAPTURE(BM_ClipChange, h264_mxf, std::string("mxf"))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK_CAPTURE(BM_ClipChange, dpx, std::string("dpx"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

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
