// Speed of the image-sequence readers, each beside ffmpeg on the same files
// in the same run:
// - CSeqNrtMeta::ReadFromSequence per clip over a folder of a few hundred
//   small DPX clips;
// - the sequence read stage (CSeqRdMng) on 10-bit DPX sequences of
//   1920 x 1080 and 4096 x 2160, big- and little-endian: the stage's worker
//   reads every frame file into its buffers and each buffer is unpacked on 1
//   or 4 threads (besides the reading worker) as the colour stage unpacks
//   it, beside `ffmpeg -threads N -f image2 -i ... -f null -`;
// - CSeqReader::GetFrame (read and decode) on 4096 x 2160 half-float ZIP
//   OpenEXR sequences beside the same ffmpeg command, with 1 and 4 threads:
//   a smooth gradient, and the gradient with a film-like grain of its own in
//   every frame (which is what camera pictures compress like); and the
//   decoding of a frame held in memory alone (CSeqReaderBuf::Decode, as the
//   colour stage does it). These run in rounds, ours then ffmpeg's, and the
//   ratios are printed per round with their range.
// A run of N threads runs on N processors: every thread of this process, the
// reading worker and the libraries' pools included, and ffmpeg's process are
// held to the first N processors the program may use (taskset chooses
// those), so "1 thread" is one core for both sides.
// Figures are seconds per frame after an untimed warm-up. ffmpeg's is the
// time of its run over the sequence minus that of the same command on a
// one-frame sequence of the same first file (its process start-up and
// set-up), over the frames that leaves; cpu_ms_per_frame is the processor
// time of every thread of the side, the same way. The files live in memory
// (/dev/shm); every frame of a sequence is a file of its own, read through
// the page cache by both sides. The run ends with the ratios ffmpeg / ours
// and big-endian / little-endian.
#include "BenchSupport.h"
#include "playback/RawCtlMng.h"
#include "playback/RawPlayCmd.h"
#include "playback/SeqCtlMngRd.h"
#include "sequence/SeqFrameDecoder.h"
#include "sequence/SeqNrtMeta.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 300;
// Frames of a timed sequence: more than the read stage's buffers, so that
// no frame is served from a buffer that still holds it.
constexpr int kFrames = 24;
constexpr std::int32_t kStageBuffers = 8;

const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_sequence_");
  return folder.Path();
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Numbered(const std::string& prefix, int n, const std::string& ext) {
  std::ostringstream s;
  s << prefix << std::setw(4) << std::setfill('0') << n << ext;
  return s.str();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A sequence of kFrames frames, each a file of its own, and a one-frame
// sequence of a copy of its first file beside it. oiiotool makes frame n
// from `oiioArgs(n)` over a colour gradient; where the arguments are the
// same for every frame the first file is copied.
struct Sequence {
  fs::path first;     // F_0001 of the kFrames-frame sequence
  fs::path oneFirst;  // F_0001 of the one-frame sequence
  std::string ext;
};

template <class Args>
Sequence MakeSequence(const std::string& name, const std::string& size, Args&& oiioArgs, const std::string& ext) {
  const fs::path folder = WorkDir() / name;
  const fs::path one = WorkDir() / (name + "_one");
  fs::create_directories(folder);
  fs::create_directories(one);
  for (int n = 1; n <= kFrames; ++n) {
    const fs::path frame = folder / Numbered("F_", n, ext);
    if (n > 1 && oiioArgs(n) == oiioArgs(1)) {
      fs::copy_file(folder / Numbered("F_", 1, ext), frame);
    } else if (!Shell("oiiotool --pattern fill:topleft=0,0,0:topright=1,0,0:bottomleft=0,1,0:bottomright=0,0,1 " +
                      size + " 3 " + oiioArgs(n) + " -o '" + frame.string() + "'")) {
      return {};
    }
  }
  const fs::path first = folder / Numbered("F_", 1, ext);
  fs::copy_file(first, one / Numbered("F_", 1, ext));
  return {first, one / Numbered("F_", 1, ext), ext};
}

// 10-bit DPX of one picture size and byte order.
const Sequence& Dpx(bool big4K, bool bigEndian) {
  static std::map<std::pair<bool, bool>, Sequence> made;
  auto it = made.find({big4K, bigEndian});
  if (it == made.end()) {
    const std::string size = big4K ? "4096x2160" : "1920x1080";
    const std::string name = std::string("dpx_") + (big4K ? "4k" : "hd") + (bigEndian ? "_be" : "_le");
    const std::string order = bigEndian ? " --attrib oiio:Endian big" : " --attrib oiio:Endian little";
    const std::string args = "-d uint10" + order;
    it = made.emplace(std::make_pair(big4K, bigEndian),
                      MakeSequence(name, size, [&](int) { return args; }, ".dpx"))
             .first;
  }
  return it->second;
}

// Rounds of the OpenEXR comparisons (each: ours, then ffmpeg).
constexpr int kExrRounds = 3;

// Half-float ZIP OpenEXR (oiiotool's default compression): the gradient, or
// the gradient with a Gaussian grain of 1 % added to every sample, new grain
// in every frame.
const Sequence& Exr4K(bool grain) {
  static const Sequence smooth =
      MakeSequence("exr", "4096x2160", [](int) { return std::string("-d half --compression zip"); }, ".exr");
  static const Sequence grainy = MakeSequence(
      "exr_grain", "4096x2160",
      [](int n) {
        return "--pattern noise:type=gaussian:mean=0:stddev=0.01:seed=" + std::to_string(n) +
               " 4096x2160 3 --add -d half --compression zip";
      },
      ".exr");
  return grain ? grainy : smooth;
}

// kClips clips of two frames each in one folder.
const std::vector<fs::path>& Clips() {
  static const std::vector<fs::path> clips = [] {
    std::vector<fs::path> out;
    const fs::path folder = WorkDir() / "clips";
    fs::create_directories(folder);
    const fs::path source = WorkDir() / "clip.dpx";
    if (!Shell("oiiotool --pattern constant:color=0.5,0.25,0.125 320x240 3 -d uint10 --attrib:type=float dpx:FrameRate "
               "23.976 --attrib:type=timecode smpte:TimeCode 01:00:00:00 -o '" + source.string() + "'")) {
      return out;
    }
    for (int c = 0; c < kClips; ++c) {
      std::string prefix(1, 'C');
      prefix += std::to_string(1000 + c);
      prefix += '_';
      for (int n = 1; n <= 2; ++n) fs::copy_file(source, folder / Numbered(prefix, n, ".dpx"));
      out.push_back(folder / Numbered(prefix, 1, ".dpx"));
    }
    return out;
  }();
  return clips;
}

void BM_ReadFromSequencePerClip(benchmark::State& state) {
  const auto& clips = Clips();
  if (clips.empty()) {
    state.SkipWithError("oiiotool could not make the clips");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    CSeqNrtMeta meta;
    meta.ReadFromSequence(clips[i++ % clips.size()].wstring(), 20, false);
    if (!meta.IsSupportedSize() || meta.GetFrameCount() != 2) {
      state.SkipWithError("a clip was not read");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["clips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFromSequencePerClip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor milliseconds a frame (every thread of the side measured).
void CpuPerFrame(benchmark::State& state, double cpuSeconds, int framesPerIteration) {
  const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
  if (frames > 0) state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / frames;
}

// ---------------------------------------------------------------- read stage

class StageOwner final : public CRawCtlMng {
 public:
  StageOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return RAW_OWNER_PLAYING; }
};

// Every frame of the sequence through the read stage, each buffer it hands
// out unpacked on `threads` threads; false when a frame failed.
bool DriveReadStage(StageOwner& owner, CSeqRdMng& rd, const std::shared_ptr<_SRawPlayCmd>& command,
                    std::int32_t threads) {
  int issued = 0;
  int done = 0;
  while (done < kFrames) {
    while (issued < kFrames && rd.ReadReq(static_cast<std::uint32_t>(issued), issued, 1, command) == 0) ++issued;
    bool any = false;
    while (RawCtlContPtr c = rd.GetOutBuf()) {
      any = true;
      auto* b = static_cast<CSeqReaderBuf*>(c->GetBuf());
      const RawFrameDesc& d = b->GetFrameDesc();
      const CSeqFrameDecoder decoder(d.width, d.height, b->GetFormatCode(), threads);
      // A frame the image library read (format code 0) is no direct read.
      if (c->m_status != 0 || b->GetFormatCode() == CSeqFrameDecoder::FORMAT_NONE ||
          !decoder.Decode(b->GetFileArea(), b->GetFileBytes(), b->GetDataArea(), b->GetDataCapacity())) {
        return false;
      }
      benchmark::DoNotOptimize(b->GetDataArea()[0]);
      ++done;
    }
    if (!any) owner.Wait(20);
  }
  return true;
}

void BM_ReadStageDpx(benchmark::State& state, bool big4K, bool bigEndian) {
  const Sequence& s = Dpx(big4K, bigEndian);
  if (s.first.empty()) {
    state.SkipWithError("oiiotool could not make the sequence");
    return;
  }
  const auto threads = static_cast<std::int32_t>(state.range(0));
  const benchsupport::ProcessCoreLimit cores(threads);
  StageOwner owner;
  CSeqRdMng rd(&owner);
  if (rd.Initialize(s.first.wstring(), kStageBuffers, threads) != 0 || rd.GetFrameCount() != kFrames) {
    state.SkipWithError("the read stage could not open the sequence");
    return;
  }
  const auto command = std::make_shared<_SRawPlayCmd>();
  bool failed = !DriveReadStage(owner, rd, command, threads);  // warm-up, not timed
  const double cpu = benchsupport::ProcessCpuSeconds();
  for (auto _ : state) {
    if (failed) break;
    const auto start = std::chrono::steady_clock::now();
    failed = !DriveReadStage(owner, rd, command, threads);
    state.SetIterationTime(Seconds(start) / kFrames);
  }
  CpuPerFrame(state, benchsupport::ProcessCpuSeconds() - cpu, kFrames);
  rd.Terminate();
  if (failed) state.SkipWithError("a frame was not read directly");
}

// ---------------------------------------------------------------- GetFrame

void BM_GetFrameExr4KHalf(benchmark::State& state, bool grain) {
  const Sequence& s = Exr4K(grain);
  if (s.first.empty()) {
    state.SkipWithError("oiiotool could not make the sequence");
    return;
  }
  CSeqReader reader;
  const auto threads = static_cast<std::int32_t>(state.range(0));
  const benchsupport::ProcessCoreLimit cores(threads);
  if (reader.Open(s.first.wstring(), threads) != kFrames) {
    state.SkipWithError("sequence did not open");
    return;
  }
  CSeqReaderBuf buffer(threads);
  std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
  const auto size = static_cast<std::int32_t>(reader.GetFrameSize());
  auto pass = [&] {
    for (int k = 0; k < kFrames; ++k) {
      if (reader.GetFrame(k, data, size, &buffer, true) != 0 || !buffer.Decode()) return false;
    }
    return true;
  };
  bool failed = !pass();
  const double cpu = benchsupport::ProcessCpuSeconds();
  for (auto _ : state) {
    if (failed) break;
    const auto start = std::chrono::steady_clock::now();
    failed = !pass();
    state.SetIterationTime(Seconds(start) / kFrames);
  }
  CpuPerFrame(state, benchsupport::ProcessCpuSeconds() - cpu, kFrames);
  if (failed) state.SkipWithError("frame read failed");
}

// The decoding alone, as the colour stage does it for a deferred frame: the
// file's bytes are in memory already.
void BM_DecodeExr4KHalf(benchmark::State& state, bool grain) {
  const Sequence& s = Exr4K(grain);
  if (s.first.empty()) {
    state.SkipWithError("oiiotool could not make the sequence");
    return;
  }
  CSeqReader reader;
  const auto threads = static_cast<std::int32_t>(state.range(0));
  const benchsupport::ProcessCoreLimit cores(threads);
  if (reader.Open(s.first.wstring(), threads) != kFrames) {
    state.SkipWithError("sequence did not open");
    return;
  }
  CSeqReaderBuf buffer(threads);
  std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
  if (reader.GetFrame(0, data, static_cast<std::int32_t>(reader.GetFrameSize()), &buffer, true) != 0) {
    state.SkipWithError("frame read failed");
    return;
  }
  bool failed = !buffer.Decode();
  for (auto _ : state) {
    if (failed) break;
    const auto start = std::chrono::steady_clock::now();
    failed = !buffer.Decode();
    state.SetIterationTime(Seconds(start));
  }
  if (failed) state.SkipWithError("frame decode failed");
}

// ---------------------------------------------------------------- ffmpeg

// Seconds (wall and processor) a frame ffmpeg's image2 demuxer and decoder
// take with `threads` threads: the run over the sequence minus the run over
// its one-frame twin, over the frames between; wall negative when a run
// fails.
struct PeerFrame {
  double wall = -1.0;
  double cpu = 0.0;
};
PeerFrame FfmpegSecondsPerFrame(const Sequence& s, std::int64_t threads) {
  auto command = [&](const fs::path& first) {
    return "ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -f image2 -i '" +
           (first.parent_path() / ("F_%04d" + s.ext)).string() + "' -f null -";
  };
  const double cpu0 = benchsupport::ChildCpuSeconds();
  const double whole = benchsupport::TimeCommand(command(s.first));
  const double cpu1 = benchsupport::ChildCpuSeconds();
  const double one = benchsupport::TimeCommand(command(s.oneFirst));
  const double cpu2 = benchsupport::ChildCpuSeconds();
  if (whole < 0 || one < 0) return {};
  return {(whole - one) / (kFrames - 1), ((cpu1 - cpu0) - (cpu2 - cpu1)) / (kFrames - 1)};
}

void BM_Ffmpeg(benchmark::State& state, const Sequence& s) {
  if (s.first.empty() || !Shell("ffmpeg -version")) {
    state.SkipWithError("ffmpeg or the sequence missing");
    return;
  }
  const benchsupport::ProcessCoreLimit cores(static_cast<int>(state.range(0)));
  if (FfmpegSecondsPerFrame(s, state.range(0)).wall < 0) {  // warm-up, not timed
    state.SkipWithError("ffmpeg failed");
    return;
  }
  double cpu = 0.0;
  for (auto _ : state) {
    const PeerFrame frame = FfmpegSecondsPerFrame(s, state.range(0));
    if (frame.wall < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(frame.wall);
    cpu += frame.cpu;
  }
  CpuPerFrame(state, cpu, 1);
}

// ---------------------------------------------------------------- registry

struct Pair {
  std::string label, peer, ours;
};
std::vector<Pair> g_ratios;        // ffmpeg / ours
std::vector<Pair> g_byteOrders;    // big-endian / little-endian (as peer / ours)
std::vector<Pair> g_exrRounds;     // ffmpeg / ours, one entry per round

std::string RunName(const std::string& base, int threads) {
  return base + "/threads:" + std::to_string(threads) + "/iterations:5/manual_time";
}

void Register() {
  const int threadCounts[] = {1, 4};
  auto add = [](const std::string& name, auto&& fn) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<decltype(fn)>(fn))
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(4)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  };
  for (const bool big4K : {false, true}) {
    const std::string size = big4K ? "4096x2160" : "1920x1080";
    for (const bool bigEndian : {true, false}) {
      const std::string order = bigEndian ? "BE" : "LE";
      const std::string ours = "BM_ReadStageDpx10/" + size + "/" + order;
      const std::string peer = "BM_FfmpegDpx10/" + size + "/" + order;
      add(ours, [=](benchmark::State& st) { BM_ReadStageDpx(st, big4K, bigEndian); });
      add(peer, [=](benchmark::State& st) { BM_Ffmpeg(st, Dpx(big4K, bigEndian)); });
      for (const int t : threadCounts) {
        g_ratios.push_back({"DPX " + size + " " + order + ", " + std::to_string(t) + " thread(s): ffmpeg / ours",
                            RunName(peer, t), RunName(ours, t)});
      }
    }
    for (const int t : threadCounts) {
      g_byteOrders.push_back({"DPX " + size + ", " + std::to_string(t) + " thread(s): BE time / LE time",
                              RunName("BM_ReadStageDpx10/" + size + "/BE", t),
                              RunName("BM_ReadStageDpx10/" + size + "/LE", t)});
    }
  }
  for (const bool grain : {false, true}) {
    const std::string picture = grain ? "grain" : "gradient";
    for (int round = 1; round <= kExrRounds; ++round) {
      const std::string suffix = "/" + picture + "/round:" + std::to_string(round);
      add("BM_GetFrameExr4KHalf" + suffix, [grain](benchmark::State& st) { BM_GetFrameExr4KHalf(st, grain); });
      add("BM_FfmpegExr4KHalf" + suffix, [grain](benchmark::State& st) { BM_Ffmpeg(st, Exr4K(grain)); });
      for (const int t : threadCounts) {
        g_exrRounds.push_back({"OpenEXR 4096x2160 half ZIP " + picture + ", " + std::to_string(t) +
                                   " thread(s): ffmpeg / ours",
                               RunName("BM_FfmpegExr4KHalf" + suffix, t), RunName("BM_GetFrameExr4KHalf" + suffix, t)});
      }
    }
    add("BM_DecodeExr4KHalf/" + picture, [grain](benchmark::State& st) { BM_DecodeExr4KHalf(st, grain); });
  }
}

std::vector<std::pair<std::string, std::pair<std::string, std::string>>> AsPairs(const std::vector<Pair>& v) {
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> out;
  for (const Pair& p : v) out.push_back({p.label, {p.peer, p.ours}});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  benchsupport::DescribeProcessor();
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(AsPairs(g_ratios));
  reporter.PrintRatios(AsPairs(g_byteOrders));
  reporter.PrintRatioRanges(AsPairs(g_exrRounds));
  benchmark::Shutdown();
  return 0;
}
