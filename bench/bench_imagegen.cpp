// Speed of the image generator's decoders:
// - stills at size mode 5 (512 x 270) from a 4096 x 2160 RAW clip of our
//   coding, read as a prefix (codec type 11) against whole frames (codec
//   type 5);
// - stills of a 1920 x 1080 H.264 intra MXF clip (4:2:2 10-bit, the AVC kind
//   the structure scan lists) at random frames through the
//   file-I/O decoder, beside one ffmpeg command line per still
//   (`ffmpeg -threads 1 -ss <t> -i <file> -frames:v 1 -pix_fmt bgr0 -f null -`)
//   on the same frames.
// Rates are stills per second (items per second).
#include "MxfFixture.h"
#include "mxf/K90RawReader.h"
#include "pipeline/ImageDecode.h"
#include "pipeline/ImageGenerator.h"
#include "playback/QuarroReader.h"
#include "transcode/FakeClip.h"

#include <tolvane/Tolvane.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kRawFrames = 4;
constexpr int kH264Frames = 50;

struct WorkFolder {
  fs::path dir = fs::temp_directory_path() / ("bench_imagegen_" + std::to_string(::getpid()));
  WorkFolder() { fs::create_directories(dir); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Loaded before anything of the engine looks the file reader up by name
// (once per process).
void* const g_kelFileIO = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);

const fs::path& WorkDir() {
  static const WorkFolder folder;
  return folder.dir;
}

class Source : public IK90ClipSource {
 public:
  std::wstring path;
  std::int32_t GetClipState(std::int32_t* s) override { return *s = 1, 0; }
  std::int32_t GetClipName(std::wstring* p) override { return *p = path, 0; }
  std::int32_t GetChunkList(std::vector<Chunk>* c) override { return c->clear(), 0; }
  const MxfPosInf* GetPosInf() override { return nullptr; }
  std::uint32_t GetDurationFrames() override { return kRawFrames; }
  std::uint32_t GetStartFrame() override { return 0; }
};

const fs::path& RawClip() {
  static const fs::path path = [] {
    const fs::path p = WorkDir() / "R001.MXF";
    constexpr std::uint32_t w = 4096, h = 2160;
    std::vector<std::uint16_t> mosaic(std::size_t{w} * h);
    for (std::size_t i = 0; i < mosaic.size(); ++i)
      mosaic[i] = static_cast<std::uint16_t>(600 + ((i % w) * 3 + (i / w) * 5) % 4000);
    tolvane_dev::RawFrameInfo info;
    info.width = w;
    info.height = h;
    testsupport::Bytes frame(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(w, h)));
    std::size_t written = 0;
    tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, frame.data(), frame.size(), &written);
    frame.resize(written);
    testsupport::KitClip kit = testsupport::K90Clip(kRawFrames, 0, 0, 1);
    kit.picture = [frame](int) { return frame; };
    testsupport::WriteKitMxf(p, kit);
    return p;
  }();
  return path;
}

const fs::path& H264Clip() {
  static const fs::path path = [] {
    const fs::path p = WorkDir() / "A001.MXF";
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                                std::to_string(kH264Frames) + " -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" +
                                p.string() + "'";
    if (std::system(command.c_str()) != 0) return fs::path();
    return p;
  }();
  return path;
}

Source* g_source = nullptr;

void BM_RawStillSizeMode5(benchmark::State& state) {
  const bool partial = state.range(0) != 0;
  Source source;
  source.path = RawClip().wstring();
  g_source = &source;
  ImageClipAccess access;
  // A fresh source per still, as the host's hook hands one out.
  access.k90Source = [](corvel::IClip*) -> std::unique_ptr<IK90ClipSource> {
    return std::make_unique<Source>(*g_source);
  };
  CImageGenerator generator(reinterpret_cast<corvel::ILocalHost*>(&source), access,
                            [](CImageGenerator&, corvel::IClip*, std::uint32_t, const corvel::EDL_PARAM&) {
                              return std::unique_ptr<CImageObject>();
                            });
  generator.SetSizeMode(5);
  testsupport::FakeClip clip;
  clip.codec = partial ? 11 : 5;
  clip.path = source.path;
  clip.hasVideoFormat = true;
  clip.videoFormat.width = 4096;
  clip.videoFormat.height = 2160;
  CK90RawReader reader;
  corvel::EDL_PARAM param{nullptr, 100, corvel::FLIP_TYPE_NONE};
  std::uint32_t frame = 0;
  for (auto _ : state) {
    // The reader opens and closes the clip per still, as the worker's does.
    if (!DecRaw(generator, &clip, frame, reader, param)) {
      state.SkipWithError("no still");
      break;
    }
    frame = (frame + 1) % kRawFrames;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(partial ? "prefix read (codec 11)" : "whole frame (codec 5)");
  g_source = nullptr;
}

void BM_H264StillOurs(benchmark::State& state) {
  if (g_kelFileIO == nullptr || H264Clip().empty()) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  CImageGenerator generator(reinterpret_cast<corvel::ILocalHost*>(&state), ImageClipAccess{},
                            [](CImageGenerator&, corvel::IClip*, std::uint32_t, const corvel::EDL_PARAM&) {
                              return std::unique_ptr<CImageObject>();
                            });
  testsupport::FakeClip clip;
  clip.codec = 10;
  clip.path = H264Clip().wstring();
  clip.durationFrames = kH264Frames;
  clip.hasVideoFormat = true;
  clip.videoFormat.width = 1920;
  clip.videoFormat.height = 1080;
  clip.videoFormat.formatCode = 10;
  clip.videoFormat.colorCode = 1;
  clip.videoFormat.bitDepth = 10;
  CQuarroReader reader;
  corvel::EDL_PARAM param{nullptr, 100, corvel::FLIP_TYPE_NONE};
  std::mt19937 random(7);
  for (auto _ : state) {
    const std::uint32_t frame = random() % kH264Frames;
    if (!DecQuarro(generator, &clip, frame, reader, param)) {
      state.SkipWithError("no still");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_H264StillFfmpegCommand(benchmark::State& state) {
  if (H264Clip().empty()) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  std::mt19937 random(7);
  for (auto _ : state) {
    const std::uint32_t frame = random() % kH264Frames;
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -ss " + std::to_string(frame / 25.0) + " -i '" +
                                H264Clip().string() + "' -frames:v 1 -pix_fmt bgr0 -f null - >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RawStillSizeMode5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H264StillOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H264StillFfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
