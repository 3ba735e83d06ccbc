// The MXF kit's reading speed: header metadata of 1,000 small files (what the
// card scan does per clip), and essence of a stream of 4K-sized frames read
// edit unit by edit unit, side by side with `ffmpeg -c copy -f null` on the
// same file. The media are made by the ffmpeg command line.
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"
#include "pardeck/FileDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// 48 frames of 3840x2160 DNxHR HQ (about 2 MB a frame) with PCM sound.
const fs::path& FourKFile() {
  static const fs::path file = [] {
    const fs::path p = WorkDir() / "uhd.mxf";
    if (!Run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=3840x2160:rate=24 -f lavfi -i sine=r=48000 -t 2 "
             "-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s24le '" + p.string() + "'"))
      return fs::path();
    return p;
  }();
  return file;
}

struct CountingHandler : GRVNDefaultHandler {
  std::shared_ptr<MetadataRoot> root;
  std::vector<std::uint8_t> buffer;
  std::uint64_t bytes = 0;
  void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
  bool filter(const KLVKey&) override { return true; }
  std::uint8_t* elementBuffer(const KLVKey&, std::uint64_t length) override {
    if (buffer.size() < length) buffer.resize(length);
    return buffer.data();
  }
  void endElement(const KLVKey&, std::uint64_t length) override { bytes += length; }
};

void BM_HeaderMetadataOf1000SmallFiles(benchmark::State& state) {
  const auto& files = SmallFiles();
  if (files.empty()) {
    state.SkipWithError("ffmpeg could not make the files");
    return;
  }
  for (auto _ : state) {
    for (const auto& f : files) {
      auto stream = pardeck::openFamStream(f.wstring());
      auto reader = createGRVNRandomReader(stream, 1);
      auto h = std::make_shared<CountingHandler>();
      reader->setMetadataHandler(h);
      reader->readMetadata(-1);
      auto m = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(h->root));
      benchmark::DoNotOptimize(m->getDuration());
    }
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HeaderMetadataOf1000SmallFiles)->Unit(benchmark::kMillisecond);

void BM_EssenceOf4KFrames(benchmark::State& state) {
  const fs::path& file = FourKFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  std::uint64_t total = 0;
  for (auto _ : state) {
    auto reader = createGRVNRandomReader(pardeck::openFamStream(file.wstring()), 1);
    auto h = std::make_shared<CountingHandler>();
    reader->setEssenceHandler(h);
    reader->prepareEssence(0, 0);
    for (std::int64_t n = 0;; ++n) {
      try {
        reader->readEssence(0, n);
      } catch (const std::exception&) {
        break;
      }
    }
    total += h->bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_EssenceOf4KFrames)->Unit(benchmark::kMillisecond);

// The same file through ffmpeg's demuxer: bytes of the file per second of
// `ffmpeg -c copy -f null`.
void BM_FfmpegCopyNullOf4KFrames(benchmark::State& state) {
  const fs::path& file = FourKFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::string command = "ffmpeg -nostdin -i '" + file.string() + "' -map 0 -c copy -f null -";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Run(command)) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_FfmpegCopyNullOf4KFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
