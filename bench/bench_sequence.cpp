// Speed of the image-sequence readers: CSeqNrtMeta::ReadFromSequence per clip
// over a folder of a few hundred small DPX clips, and CSeqReader::GetFrame
// frames per second on 4K (4096 x 2160) 10-bit DPX and half-float OpenEXR
// sequences, beside `ffmpeg -f image2 -i ... -f null -` on the same files.
#include "sequence/SeqNrtMeta.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 300;
constexpr int kFrames = 8;

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_sequence_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Numbered(const std::string& prefix, int n, const std::string& ext) {
  std::ostringstream s;
  s << prefix << std::setw(4) << std::setfill('0') << n << ext;
  return s.str();
}

// kFrames copies of one 4K frame made by oiiotool; empty when it failed.
fs::path Sequence4K(const std::string& name, const std::string& oiioArgs, const std::string& ext) {
  const fs::path folder = WorkDir() / name;
  fs::create_directories(folder);
  const fs::path first = folder / Numbered("F_", 1, ext);
  if (!Shell("oiiotool --pattern fill:topleft=0,0,0:topright=1,0,0:bottomleft=0,1,0:bottomright=0,0,1 4096x2160 3 " +
             oiioArgs + " -o '" + first.string() + "'")) {
    return {};
  }
  for (int n = 2; n <= kFrames; ++n) fs::copy_file(first, folder / Numbered("F_", n, ext));
  return first;
}

const fs::path& Dpx4K() {
  static const fs::path p = Sequence4K("dpx", "-d uint10 --attrib oiio:Endian big", ".dpx");
  return p;
}
const fs::path& Exr4K() {
  static const fs::path p = Sequence4K("exr", "-d half", ".exr");
  return p;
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

void GetFrameFps(benchmark::State& state, const fs::path& first, bool deferThenDecode) {
  if (first.empty()) {
    state.SkipWithError("oiiotool could not make the sequence");
    return;
  }
  CSeqReader reader;
  const int threads = static_cast<int>(state.range(0));
  if (reader.Open(first.wstring(), threads) != kFrames) {
    state.SkipWithError("sequence did not open");
    return;
  }
  CSeqReaderBuf buffer(threads);
  std::uint8_t* data = buffer.Allocate(reader.GetFrameSize(), static_cast<std::uint32_t>(reader.GetMaxFileSize()));
  std::int64_t k = 0;
  for (auto _ : state) {
    const std::int32_t r = reader.GetFrame(k++ % kFrames, data, static_cast<std::int32_t>(reader.GetFrameSize()),
                                           &buffer, deferThenDecode);
    if (r != 0 || (deferThenDecode && !buffer.Decode())) {
      state.SkipWithError("frame read failed");
      return;
    }
    benchmark::DoNotOptimize(data[0]);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetFrameDpx4K10bit(benchmark::State& state) { GetFrameFps(state, Dpx4K(), false); }
void BM_GetFrameExr4KHalf(benchmark::State& state) { GetFrameFps(state, Exr4K(), false); }
BENCHMARK(BM_GetFrameDpx4K10bit)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetFrameExr4KHalf)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files decoded by ffmpeg's image2 demuxer into the null muxer; the
// frames of several passes over the sequence per iteration.
void FfmpegFps(benchmark::State& state, const fs::path& first, const char* ext) {
  if (first.empty() || !Shell("ffmpeg -version")) {
    state.SkipWithError("ffmpeg or the sequence missing");
    return;
  }
  const std::string pattern = (first.parent_path() / (std::string("F_%04d") + ext)).string();
  const std::string command = "ffmpeg -v error -threads " + std::to_string(state.range(0)) +
                              " -stream_loop 3 -f image2 -i '" + pattern + "' -f null -";
  int frames = 0;
  for (auto _ : state) {
    if (!Shell(command)) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    frames += 4 * kFrames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_FfmpegDpx4K10bit(benchmark::State& state) { FfmpegFps(state, Dpx4K(), ".dpx"); }
void BM_FfmpegExr4KHalf(benchmark::State& state) { FfmpegFps(state, Exr4K(), ".exr"); }
BENCHMARK(BM_FfmpegDpx4K10bit)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegExr4KHalf)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Removes the work folder when the program ends.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("bench_sequence_" + std::to_string(::getpid())), ec);
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
