// Speed of the RAW player, whole pipeline (read, decode and colour, display
// stage, frame clock) on 4096 x 2160 frames of our RAW coding:
// - delivered frames per second with the clock at 60/1 (its fastest), the
//   clip's colour ending in a 33-point cube, the player's decode placement
//   limited to 1, 2, 4 and all processors (the process affinity the
//   development object's default placement follows), in total and per
//   processor;
// - beside ffmpeg's Bayer-to-BGR0 conversion of the same mosaics through the
//   same cube on all threads;
// - pacing at 24000/1001 with an SDI output on the virtual card at
//   1080p23.98 (developed at 1920 x 1080): mean and worst interval between
//   deliveries, and the frames the card shows;
// - Play to the first frame, Cueup to the still frame.
#include "MxfFixture.h"
#include "SdiTestSupport.h"
#include "VirtualSdiCard.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "playback/RawPlayer.h"
#include "rawdev/RawDevObject.h"
#include "readers/K90RawNrtMeta.h"
#include "sequence/DeckLink.h"

#include <tolvane/Tolvane.h>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kW = 4096;
constexpr std::uint32_t kH = 2160;
constexpr int kFrames = 6;

struct WorkFolder {
  fs::path dir = fs::temp_directory_path() / ("bench_rawplayer_" + std::to_string(::getpid()));
  WorkFolder() { fs::create_directories(dir); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& WorkDir() {
  static const WorkFolder folder;
  return folder.dir;
}

std::vector<std::uint16_t> Mosaic(int frame) {
  std::vector<std::uint16_t> m(std::size_t{kW} * kH);
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = static_cast<std::uint16_t>(((i % kW) * 7 + (i / kW) * 3 + static_cast<std::size_t>(frame) * 101) & 0xFFF);
  }
  return m;
}

// The 33-point cube of both pipelines (an identity, red fastest), registered
// with the development object once under the name "look".
const fs::path& Cube() {
  static const fs::path cube = [] {
    const fs::path path = WorkDir() / "look.cube";
    std::ofstream lut(path);
    lut << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b) {
      for (int g = 0; g < 33; ++g) {
        for (int r = 0; r < 33; ++r) lut << r / 32.0 << ' ' << g / 32.0 << ' ' << b / 32.0 << '\n';
      }
    }
    lut.close();
    std::int32_t profile = 0;
    CRawDevelopment::GetInstance()->Load3DLut(path.wstring(), L"", &profile);
    return path;
  }();
  return cube;
}

// A 4096 x 2160 clip at the given edit rate.
fs::path Clip(std::int32_t rateNum, std::int32_t rateDen) {
  const fs::path path = WorkDir() / ("clip_" + std::to_string(rateNum) + "_" + std::to_string(rateDen) + ".mxf");
  if (fs::exists(path)) return path;
  testsupport::KitClip clip = testsupport::K90Clip(kFrames, 2, 1000, 1);
  clip.metadata->setEditRate({rateNum, rateDen});
  clip.picture = [](int n) {
    const std::vector<std::uint16_t> mosaic = Mosaic(n);
    tolvane_dev::RawFrameInfo info;
    info.width = kW;
    info.height = kH;
    info.bitDepth = 12;
    info.waveletLevels = 2;
    testsupport::Bytes out(tolvane_dev::rawFrameByteSize(kW, kH));
    std::size_t written = 0;
    tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written);
    out.resize(written);
    return out;
  };
  testsupport::WriteKitMxf(path, clip);
  return path;
}

std::unique_ptr<CClip> EngineClip(const fs::path& path) {
  CMxfMeta mxf;
  mxf.ReadMeta(path.wstring(), 0);
  auto meta = std::make_unique<CK90RawNrtMeta>();
  meta->Read(corvel::METADATATYPE_MXF, path.wstring(), &mxf);
  MXFRational rate{0, 0};
  meta->GetMXFRational(rate);
  auto clip = std::make_unique<CClip>(path.wstring(), std::wstring(), corvel::CLIP_STATE_SINGLE, nullptr);
  clip->SetNrtMeta(std::move(meta));
  clip->SetParameters(&rate);
  clip->SetAvailable();
  return clip;
}

class Deliveries final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer>) override {
    std::lock_guard lock(m_mutex);
    m_times.push_back(Clock::now());
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
  // The delivery times once n frames came (all there are after a minute).
  std::vector<Clock::time_point> Wait(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return m_times.size() >= n; });
    return m_times;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_times.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<Clock::time_point> m_times;
};

// Limits the process to the first n processors (0: all) for its life.
class Affinity {
 public:
  explicit Affinity(int n) {
    sched_getaffinity(0, sizeof m_old, &m_old);
    if (n <= 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < n; ++c) {
      if (CPU_ISSET(c, &m_old)) {
        CPU_SET(c, &set);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof set, &set);
  }
  ~Affinity() { sched_setaffinity(0, sizeof m_old, &m_old); }
  static int Count() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
  }

 private:
  cpu_set_t m_old;
};

// A player readied on a clip, looping, developing at full size or at the
// given size; with cube, the clip's colour ends in the 33-point cube.
struct Ready {
  explicit Ready(const fs::path& path, bool cube = false, std::uint32_t width = kW, std::uint32_t height = kH)
      : clip(EngineClip(path)) {
    if (CRawDevelopment* dev = CRawDevelopment::GetInstance()) dev->ClearSettings();
    player.Initialize(0);
    player.SetVideoCapture(&capture);
    player.SetLoopMode(true);
    corvel::VIDEO_SCALE scale{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0, 0, 0};
    player.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr);
    if (cube) {
      Cube();
      ColorParam colour;
      colour.oct_lut_enable = true;
      colour.oct_lut_name = L"look";
      player.SetColorSetting(&colour, 1);
    }
    ok = player.Ready(clip.get(), false) == 0;
  }
  ~Ready() { player.Finalize(); }
  std::unique_ptr<CClip> clip;
  Deliveries capture;
  corvel::CRawPlayer player;
  bool ok = false;
};

void BM_PlayerFps(benchmark::State& state) {
  const int limit = static_cast<int>(state.range(0));
  Affinity affinity(limit);
  const int cores = Affinity::Count();
  Ready r(Clip(60, 1), true);
  if (!r.ok) {
    state.SkipWithError("Ready failed");
    return;
  }
  r.player.Play(0, -1);
  r.capture.Wait(3);  // the pipeline is full
  double frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    r.capture.Clear();
    const auto start = Clock::now();
    const auto times = r.capture.Wait(30);
    seconds += std::chrono::duration<double>(times.empty() ? Clock::now() - start : times.back() - start).count();
    frames += static_cast<double>(times.size());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  r.player.Stop(false);
  state.counters["fps"] = frames / seconds;
  state.counters["fps_per_core"] = frames / seconds / cores;
  state.counters["cores"] = cores;
}
BENCHMARK(BM_PlayerFps)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ffmpeg over the same mosaics (little-endian 16-bit RGGB) through a
// 33-point cube, on all threads.
void BM_FfmpegBayerLut(benchmark::State& state) {
  const fs::path raw = WorkDir() / "mosaics.raw";
  const fs::path& cube = Cube();
  if (!fs::exists(raw)) {
    std::ofstream out(raw, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<std::uint16_t> m = Mosaic(f);
      out.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size() * 2));
    }
  }
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt bayer_rggb16le -s " +
                              std::to_string(kW) + "x" + std::to_string(kH) + " -i '" + raw.string() +
                              "' -vf lut3d='" + cube.string() + "' -pix_fmt bgr0 -f null -";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  state.counters["fps"] = static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_FfmpegBayerLut)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Pacing at 24000/1001 with the virtual card showing the SDI copies at
// 1080p23.98 (paced as a card is; the player develops at the card's size):
// the intervals between deliveries, and the frames delivered and shown by
// the card while they came.
void BM_Pacing2398(benchmark::State& state) {
  testsupport::VirtualSdiCard card(sdi_test::kHdCard, true);
  GetDeckLinkInstance()->Finalize();
  if (!sdi_test::SelectMode(1920, 1080, 0)) {
    state.SkipWithError("no 1080p23.98 mode on the virtual card");
    return;
  }
  // Frames the card has shown, and how many different pictures among them.
  std::set<std::string> pictures;
  const auto shown = [&card, &pictures] {
    std::size_t n = 0;
    for (const auto& stream : card.Streams()) {
      for (const auto& line : testsupport::VirtualSdiCard::ReadIndex(stream)) {
        pictures.insert(line.checksum);
        ++n;
      }
    }
    return n;
  };
  double mean = 0;
  double worst = 0;
  std::size_t delivered = 0;
  std::size_t onCard = 0;
  {
    Ready r(Clip(24000, 1001), false, 1920, 1080);
    if (!r.ok) {
      state.SkipWithError("Ready failed");
      return;
    }
    for (auto _ : state) {
      r.capture.Clear();
      const std::size_t before = shown();
      r.player.Play(0, -1);
      const auto times = r.capture.Wait(25);
      r.player.Stop(false);
      // The card shows a frame one period after its delivery at most.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      delivered = times.size();
      onCard = shown() - before;
      double sum = 0;
      for (std::size_t i = 2; i < times.size(); ++i) {  // once the pipeline is full
        const double d = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
        sum += d;
        worst = std::max(worst, d);
      }
      mean = times.size() > 3 ? sum / static_cast<double>(times.size() - 2) : 0;
      state.SetIterationTime(1);
    }
  }
  GetDeckLinkInstance()->Finalize();
  state.counters["mean_ms"] = mean;
  state.counters["worst_ms"] = worst;
  state.counters["delivered"] = static_cast<double>(delivered);
  state.counters["card_frames"] = static_cast<double>(onCard);
  state.counters["card_pictures"] = static_cast<double>(pictures.size());
}
BENCHMARK(BM_Pacing2398)->UseManualTime()->Iterations(1);

void BM_PlayToFirstFrame(benchmark::State& state) {
  Ready r(Clip(60, 1));
  for (auto _ : state) {
    r.player.Stop(false);
    r.capture.Wait(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.capture.Clear();
    const auto start = Clock::now();
    r.player.Play(0, -1);
    const auto times = r.capture.Wait(1);
    state.SetIterationTime(std::chrono::duration<double>((times.empty() ? Clock::now() : times.front()) - start).count());
  }
  r.player.Stop(false);
}
BENCHMARK(BM_PlayToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CueupToStill(benchmark::State& state) {
  Ready r(Clip(60, 1));
  int frame = 0;
  for (auto _ : state) {
    r.capture.Clear();
    const auto start = Clock::now();
    r.player.Cueup(frame, false);
    frame = (frame + 1) % kFrames;
    const auto times = r.capture.Wait(1);
    state.SetIterationTime(std::chrono::duration<double>((times.empty() ? Clock::now() : times.front()) - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
BENCHMARK(BM_CueupToStill)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
