// Speed of the format readers: K90 RAW frames read by CK90RawReader from
// 4K-sized content packages (unbuffered and buffered), against the 24p rate;
// and the supported-format check per file over a folder of small MXF files
// made by the ffmpeg command line.
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/WriterLayout.h"
#include "mxf/K90RawReader.h"
#include "mxf/MxfMeta.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A 4K frame of 12-bit Bayer samples: 4096 x 2160 x 1.5 bytes.
constexpr std::size_t kPictureBytes = 4096u * 2160u * 3u / 2u;
// 48000 / 24 gives 2000 samples a frame, and at 3 bytes each one channel takes 6000 bytes. Four
// channels add 24,000 bytes to a content package, next to 13,271,040 for the picture.
constexpr std::size_t kSoundBytes = 2000u * 3u;  // one channel, 24 bit, 48 kHz at 24p
constexpr int kChannels = 4;
constexpr int kFrames = 24;

// The process id in the name keeps runs side by side out of each other's files. The lambda runs on
// the first call and later calls return the stored path, so the folders are made once.
fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_readers_" + std::to_string(::getpid()));
    fs::create_directories(d / "real");
    // The link gives each file in "real" a second path, so real/K001.mxf can also be opened as
    // linked/K001.mxf. ReadFrames picks between the two.
    fs::create_directory_symlink(d / "real", d / "linked");
    return d;
  }();
  return dir;
}

// A frame-wrapped RAW file: header partition, content packages (system item,
// picture, four sound channels), closed footer.
fs::path RawFile() {
  // The file is written on first use and then shared by both read benchmarks. The stream closes
  // when the lambda returns, so its buffered bytes are flushed before a reader opens the path.
  static const fs::path file = [] {
    const fs::path p = WorkDir() / "real" / "K001.mxf";
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    MXFPartitionPack pack;
    pack.operationalPattern = grvn::kOP1aLabel;
    const auto header = grvn::encodePartitionPack(
        grvn::partitionPackKey(grvn::PartitionKind::Header, grvn::PartitionStatus::ClosedComplete), pack);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::vector<std::uint8_t> system(57, 0), picture(kPictureBytes, 0x5A), sound(kSoundBytes, 0x33), cp;
    system[0] = 0x70;
    system[1] = 0x02;
    for (int f = 0; f < kFrames; ++f) {
      // Clearing keeps the capacity, so after the first frame the 13 MB package is rebuilt without
      // growing the vector again.
      cp.clear();
      grvn::appendKLV(cp, grvn::makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04,
                                        0x01, 0x01, 0x00), system);
      grvn::appendKLV(cp, grvn::makeGCEssenceElementKey(0x15, 0x01, 0x05, 0x00), picture);
      // The channel index is the last argument of the key, so the four sound elements of a package
      // get distinct keys, numbered 0 to 3.
      for (int c = 0; c < kChannels; ++c)
        grvn::appendKLV(cp, grvn::makeGCEssenceElementKey(0x16, kChannels, 0x03, static_cast<std::uint8_t>(c)), sound);
      out.write(reinterpret_cast<const char*>(cp.data()), static_cast<std::streamsize>(cp.size()));
    }
    const auto footer = grvn::encodePartitionPack(
        grvn::partitionPackKey(grvn::PartitionKind::Footer, grvn::PartitionStatus::ClosedComplete), pack);
    out.write(reinterpret_cast<const char*>(footer.data()), static_cast<std::streamsize>(footer.size()));
    return p;
  }();
  return file;
}

// A minimal clip that stands in for a real one: it supplies the path and a duration of kFrames
// starting at 0, leaves the chunk list untouched and has no position information.
class BenchClip : public IK90ClipSource {
 public:
  explicit BenchClip(fs::path p) : path_(std::move(p)) {}
  std::int32_t GetClipState(std::int32_t* s) override {
    *s = 1;
    return 0;
  }
  std::int32_t GetClipName(std::wstring* p) override {
    *p = path_.wstring();
    return 0;
  }
  std::int32_t GetChunkList(std::vector<Chunk>*) override { return 0; }
  const MxfPosInf* GetPosInf() override { return nullptr; }
  std::uint32_t GetDurationFrames() override { return kFrames; }
  std::uint32_t GetStartFrame() override { return 0; }

 private:
  fs::path path_;
};

// Frames per iteration: every frame of the file once, one buffer per frame
// in flight as the graph's reader node holds them.
void ReadFrames(benchmark::State& state, bool unbuffered) {
  // Both variants read the same bytes and differ here only in the path: direct, or through the
  // symbolic link. RawFile() is called either way, so the file exists before it is opened.
  const fs::path file = unbuffered ? RawFile() : WorkDir() / "linked" / RawFile().filename();
  // Declared before the reader, which is given its address, so that it is destroyed after the
  // reader.
  BenchClip clip(file);
  CK90RawReader reader;
  if (!reader.OpenFileEx(&clip, 4)) {
    state.SkipWithError("open failed");
    return;
  }
  // A sector size of 0 only labels the result; the run is still timed.
  if (unbuffered && reader.GetClipSectorSize() == 0) state.SetLabel("no unbuffered reads on this volume");
  std::uint64_t bytes = 0;
  int frame = 0;
  for (auto _ : state) {
    // Fresh buffer items are made for each frame, so their construction and release are part of
    // the measured time.
    CK90BufItemA audio;
    CK90BufItemV video(&audio);
    // Frames far apart so that no read is a cache hit.
    if (!reader.ReadFrame(frame, &video)) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(video.m_data[video.m_size - 1]);
    bytes += video.m_size;
    // One iteration reads one frame. As 5 and 24 share no factor, the order 0, 5, 10, 15, 20, 1, 6
    // and so on visits all 24 frames before it repeats.
    frame = (frame + 5) % kFrames;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  // 24 x 13,271,040 bytes is about 318.5 MB/s, the picture rate to hold the measured throughput
  // against.
  state.counters["needed_24p_MBps"] = 24.0 * kPictureBytes / 1e6;
}

void BM_ReadFrameUnbuffered(benchmark::State& state) { ReadFrames(state, true); }
void BM_ReadFrameBuffered(benchmark::State& state) { ReadFrames(state, false); }
BENCHMARK(BM_ReadFrameUnbuffered)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrameBuffered)->UseRealTime()->Unit(benchmark::kMillisecond);

// 300 copies of a one-frame 1080p intra AVC file.
const std::vector<fs::path>& SmallFiles() {
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> out;
    const fs::path first = WorkDir() / "small.mxf";
    const std::string command =
        "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 1 -c:v libx264 "
        "-profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" + first.string() + "' >/dev/null 2>&1";
    // The empty list is kept in the static, so a failed command is not tried again and the
    // benchmark reports an error instead.
    if (std::system(command.c_str()) != 0) return out;
    for (int i = 0; i < 300; ++i) {
      const fs::path p = WorkDir() / ("small_" + std::to_string(i) + ".mxf");
      fs::copy_file(first, p, fs::copy_options::overwrite_existing);
      out.push_back(p);
    }
    return out;
  }();
  return files;
}

void BM_IsSupportedFormatPerFile(benchmark::State& state) {
  const auto& files = SmallFiles();
  // This also protects the loop, which indexes the list and takes a remainder by its size.
  if (files.empty()) {
    state.SkipWithError("ffmpeg could not make the files");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // A new object for each file keeps results of the previous one from carrying over.
    CMxfMeta meta;
    if (!meta.IsSupportedFormat(files[i].wstring())) {
      state.SkipWithError("not supported");
      return;
    }
    i = (i + 1) % files.size();
  }
  // Without UseRealTime the rate is taken over processor time, so waiting for the disk does not
  // count.
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IsSupportedFormatPerFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing. The symbolic link is
  // removed as a link and not followed.
  fs::remove_all(WorkDir(), ec);
  return 0;
}
