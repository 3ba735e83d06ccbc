// The MXF kit's reading speed, steady state (an untimed first pass warms the
// page cache and the reader): header metadata of 1,000 small files (what the
// card scan does per clip), and the essence of a 2.6 GB file of 4K DNxHR
// frames read edit unit by edit unit, beside `ffmpeg -c copy -f null` on the
// same file in the same run. ffmpeg's time is that of the whole file minus
// that of the same command on a one-frame file of the same stream (its
// process start-up, about a quarter of the whole here). The reader hands
// one part of each large read to a second thread, so the essence figures come
// twice: on every processor the process may use, and with the reader (and
// ffmpeg beside it) held to one processor. The media are made by the ffmpeg
// command line; the run ends with the ratios ffmpeg / ours.
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"
#include "pardeck/FileDevice.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_mxf_read_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// 1,000 copies of a small ffmpeg file (2 frames of 640x360 H.264 and PCM).
const std::vector<fs::path>& SmallFiles() {
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> out;
    const fs::path first = WorkDir() / "small.mxf";
    if (!Run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=r=48000 -t 0.08 "
             "-c:v libx264 -x264-params keyint=1 -c:a pcm_s24le -timecode 01:00:00:00 '" + first.string() + "'"))
      return out;
    for (int i = 0; i < 1000; ++i) {
      const fs::path p = WorkDir() / ("small_" + std::to_string(i) + ".mxf");
      fs::copy_file(first, p, fs::copy_options::overwrite_existing);
      out.push_back(p);
    }
    return out;
  }();
  return files;
}

// 48 frames of 3840x2160 DNxHR HQ (about 3.6 MB a frame) with PCM sound,
// repeated 15 times into one file of 720 frames (2.6 GB), and its first frame
// alone.
struct FourKFiles {
  fs::path big, one;
};
// QM_BENCH_MXF_4K names such a 720-frame file made before (it is read, not
// removed), sparing the 2.6 GB of writing.
const FourKFiles& FourK() {
  static const FourKFiles files = [] {
    FourKFiles f;
    if (const char* made = std::getenv("QM_BENCH_MXF_4K"); made && *made) {
      const fs::path one = WorkDir() / "uhd1.mxf";
      if (!fs::is_regular_file(made) ||
          !Run("ffmpeg -nostdin -y -i '" + std::string(made) + "' -map 0 -c copy -t 0.04 '" + one.string() + "'"))
        return f;
      f.big = made;
      f.one = one;
      return f;
    }
    const fs::path source = WorkDir() / "uhd48.mxf";
    if (!Run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -f lavfi -i sine=r=48000 -t 2 "
             "-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s24le '" + source.string() + "'"))
      return f;
    const fs::path big = WorkDir() / "uhd720.mxf", one = WorkDir() / "uhd1.mxf";
    if (!Run("ffmpeg -nostdin -y -stream_loop 14 -i '" + source.string() + "' -map 0 -c copy '" + big.string() + "'") ||
        !Run("ffmpeg -nostdin -y -i '" + source.string() + "' -map 0 -c copy -t 0.04 '" + one.string() + "'"))
      return f;
    fs::remove(source);
    f.big = big;
    f.one = one;
    return f;
  }();
  return files;
}

struct CountingHandler : GRVNDefaultHandler {
  std::shared_ptr<MetadataRoot> root;
  std::vector<std::uint8_t> buffer;
  std::uint64_t bytes = 0;
  bool inPlace = false;
  void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
  bool filter(const KLVKey&) override { return true; }
  std::uint8_t* elementBuffer(const KLVKey&, std::uint64_t length) override {
    if (inPlace) return nullptr;
    if (buffer.size() < length) buffer.resize(length);
    return buffer.data();
  }
  void element(const KLVKey&, const std::uint8_t* data, std::size_t) override { benchmark::DoNotOptimize(data); }
  void dataElement(const std::uint8_t* data, std::size_t) override { benchmark::DoNotOptimize(data); }
  void endElement(const KLVKey&, std::uint64_t length) override { bytes += length; }
};

void BM_HeaderMetadataOf1000SmallFiles(benchmark::State& state) {
  const auto& files = SmallFiles();
  if (files.empty()) {
    state.SkipWithError("ffmpeg could not make the files");
    return;
  }
  benchsupport::Steady(state, [&] {
    for (const auto& f : files) {
      auto stream = pardeck::openFamStream(f.wstring());
      auto reader = createGRVNRandomReader(stream, 1);
      auto h = std::make_shared<CountingHandler>();
      reader->setMetadataHandler(h);
      reader->readMetadata(-1);
      auto m = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(h->root));
      benchmark::DoNotOptimize(m->getDuration());
    }
  });
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HeaderMetadataOf1000SmallFiles)->Unit(benchmark::kMillisecond);

// Every edit unit of the 2.6 GB file through a reader over the kit's stream,
// as the engine opens it. First argument 0: the handler gives its own buffer
// for each element (one copy of every byte, as ffmpeg's packets); 1: the
// handler takes each element where the reader holds it. Second argument:
// processors (0 every one the process may use, 1 one).
void BM_EssenceOf4KFile(benchmark::State& state) {
  const fs::path& file = FourK().big;
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const benchsupport::CoreLimit cores(static_cast<int>(state.range(1)));
  const bool inPlace = state.range(0) != 0;
  std::uint64_t bytes = 0;
  bool failed = false;
  benchsupport::Steady(state, [&] {
    auto reader = createGRVNRandomReader(pardeck::openFamStream(file.wstring()), 1);
    auto h = std::make_shared<CountingHandler>();
    h->inPlace = inPlace;
    reader->setEssenceHandler(h);
    reader->prepareEssence(0, 0);
    std::int64_t n = 0;
    for (;; ++n) {
      try {
        reader->readEssence(0, n);
      } catch (const std::exception&) {
        break;
      }
    }
    if (n != 720) failed = true;
    bytes = h->bytes;
  });
  if (failed) {
    state.SkipWithError("the reader did not read 720 edit units");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
  state.counters["essence_GB"] = benchmark::Counter(double(bytes) / 1e9);
}
BENCHMARK(BM_EssenceOf4KFile)
    ->ArgNames({"in_place", "cores"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same file through ffmpeg's demuxer: `ffmpeg -c copy -f null` on the
// whole file minus the same on the one-frame file. Argument: processors, as
// the reader's second.
void BM_FfmpegCopyNullOf4KFile(benchmark::State& state) {
  const FourKFiles& f = FourK();
  if (f.big.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const benchsupport::CoreLimit cores(static_cast<int>(state.range(0)));
  auto command = [](const fs::path& p) { return "ffmpeg -nostdin -i '" + p.string() + "' -map 0 -c copy -f null -"; };
  auto once = [&] {
    const double whole = benchsupport::TimeCommand(command(f.big));
    const double start = benchsupport::TimeCommand(command(f.one));
    return whole < 0 || start < 0 ? -1.0 : whole - start;
  };
  if (once() < 0) {  // warm-up, not timed
    state.SkipWithError("ffmpeg failed");
    return;
  }
  for (auto _ : state) {
    const double s = once();
    if (s < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(f.big)));
}
BENCHMARK(BM_FfmpegCopyNullOf4KFile)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({
      {"essence, ffmpeg / ours (handler's buffers)",
       {"BM_FfmpegCopyNullOf4KFile/cores:0/iterations:5/manual_time",
        "BM_EssenceOf4KFile/in_place:0/cores:0/real_time"}},
      {"essence, ffmpeg / ours (elements in place)",
       {"BM_FfmpegCopyNullOf4KFile/cores:0/iterations:5/manual_time",
        "BM_EssenceOf4KFile/in_place:1/cores:0/real_time"}},
      {"essence on one processor, ffmpeg / ours (handler's buffers)",
       {"BM_FfmpegCopyNullOf4KFile/cores:1/iterations:5/manual_time",
        "BM_EssenceOf4KFile/in_place:0/cores:1/real_time"}},
      {"essence on one processor, ffmpeg / ours (elements in place)",
       {"BM_FfmpegCopyNullOf4KFile/cores:1/iterations:5/manual_time",
        "BM_EssenceOf4KFile/in_place:1/cores:1/real_time"}},
  });
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
