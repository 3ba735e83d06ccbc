// The studio-profile encoder and MXF writer (id 6) at 1920x1080 25p beside
// ffmpeg's libopenjpeg encoder (the same coder) at the same compression
// level, on the same picture:
//  - BM_VespEncoder: the encoder layer alone (16-bit planes in, one coded
//    picture within the format's bytes out);
//  - BM_VespWriter: CFormatVesp as the graph drives it (encode, sound, ANC,
//    one edit unit into the file), one writer per thread;
//  - BM_FfmpegOpenjpeg: ffmpeg -c:v libopenjpeg over a raw file of the same
//    frames, one process per thread, -threads 1.
// Counters: cpu_s_per_frame (CPU time of the process or of ffmpeg, per
// frame) and frames_per_s (wall clock, summed over the threads).
#include "mp4enc/Mp4Encoder.h"
#include "pipeline/Buffers.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatVesp.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kW = 1920;
constexpr std::uint32_t kH = 1080;
constexpr std::uint32_t kRawFrames = 8;  // frames of ffmpeg's input file

struct Profile {
  std::uint32_t profile;
  std::uint32_t code;  // at 25 frames a second
};
constexpr Profile kProfiles[] = {{0, 202}, {1, 102}, {3, 502}};

// A folder removed at exit.
const fs::path& Folder() {
  static const benchsupport::WorkFolder folder("qm-bench-vesp-", fs::temp_directory_path());
  return folder.Path();
}

double ProcessCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A moving gradient with texture as 10-bit levels of 16-bit words.
std::uint16_t Level(std::uint32_t p, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>(64 + ((x * (p + 1) + y) % 800) + ((x * 7 + y * 13 + p) % 17));
}

std::shared_ptr<CBufVideo> Picture(std::uint32_t profile) {
  VideoFrameFormat f;
  f.width = kW;
  f.height = kH;
  f.bits = 16;
  f.chromaLayout = profile <= 1 ? 2 : 1;
  f.colorModel = profile <= 1 ? 1 : 0;
  f.writerFlag = 1;
  auto buf = std::make_shared<CBufVideo>(f);
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* words = reinterpret_cast<std::uint16_t*>(buf->GetPlane(p));
    const std::uint32_t width = (p == 0 || profile > 1) ? kW : kW / 2;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < width; ++x) words[std::size_t{y} * width + x] = static_cast<std::uint16_t>(Level(p, x, y) << 6);
  }
  return buf;
}

// The compression level the encoder starts from: bytes of three full-size
// components / (2 x frame bytes), rounded up.
int BaseLevel(std::uint32_t code) {
  mp4enc::Mp4EncFormat f{};
  mp4enc::mp4encFormatOf(code, &f);
  const std::uint64_t raw = std::uint64_t{kW} * kH * f.depth * 3 / 8;
  return static_cast<int>((raw + 2ull * f.frameBytes - 1) / (2ull * f.frameBytes));
}

void Report(benchmark::State& state, double cpu, double wall, std::int64_t frames) {
  // Averaged over the threads; the rates add up.
  state.counters["cpu_s_per_frame"] =
      benchmark::Counter(cpu / static_cast<double>(frames), benchmark::Counter::kAvgThreads);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) / wall);
}

void BM_VespEncoder(benchmark::State& state) {
  const Profile& p = kProfiles[state.range(0)];
  mp4enc::Mp4EncAPI* e = createMP4encAPI();
  mp4enc::Mp4EncSettings settings{};
  settings.name = "";
  if (e == nullptr || e->Initialize(p.code, &settings, 0) != 0) {
    state.SkipWithError("initialise");
    destroyMP4encAPI(e);
    return;
  }
  auto picture = Picture(p.profile);
  const int order[3] = {p.profile <= 1 ? 0 : 1, p.profile <= 1 ? 1 : 2, p.profile <= 1 ? 2 : 0};
  std::vector<unsigned char> out(e->Format()->frameBytes);
  const double cpu0 = ProcessCpu();
  const auto wall0 = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::uint32_t bytes = static_cast<std::uint32_t>(out.size());
    if (e->Encode(picture->GetPlane(order[0]), static_cast<std::uint32_t>(picture->GetPlaneSize(order[0])),
                  picture->GetPlane(order[1]), static_cast<std::uint32_t>(picture->GetPlaneSize(order[1])),
                  picture->GetPlane(order[2]), static_cast<std::uint32_t>(picture->GetPlaneSize(order[2])), out.data(),
                  &bytes, 0, 0, false) != 0) {
      state.SkipWithError("encode");
      break;
    }
    ++frames;
  }
  if (frames > 0)
    Report(state, ProcessCpu() - cpu0, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(),
           frames);
  destroyMP4encAPI(e);
}
BENCHMARK(BM_VespEncoder)->DenseRange(0, 2)->ArgName("profile_row")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VespWriter(benchmark::State& state) {
  const Profile& p = kProfiles[state.range(0)];
  testsupport::FakeClip clip;
  clip.frameMode = corvel::FRAMEMODE_25;
  clip.hasAudio = true;
  clip.audioFormat.channelCount = 2;
  clip.sourcePackageNameReadable = true;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = 1u << 30;  // never the last frame: no finish inside the timing
  const fs::path file = Folder() / ("writer_" + std::to_string(state.thread_index()) + ".mxf");
  CFormatVesp writer;
  const WRITER_TARGET target{file.wstring(), 0};
  const boost::any param = corvel::ParamVesp{p.profile, false};
  if (writer.Open(&param, &target) != 0 || writer.Initialize(&property) != 0) {
    state.SkipWithError("the writer did not open");
    return;
  }
  auto picture = Picture(p.profile);
  auto sound = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 3, 24});
  sound->SetSampleCount(1920);
  const double cpu0 = ProcessCpu();
  const auto wall0 = std::chrono::steady_clock::now();
  std::uint64_t frame = 0;
  for (auto _ : state) {
    if (writer.Process(frame, {picture.get(), sound.get()}) != 0) {
      state.SkipWithError("a frame failed");
      break;
    }
    ++frame;
  }
  // Process CPU covers every thread: per frame of all of them.
  if (frame > 0)
    Report(state, (ProcessCpu() - cpu0) / state.threads(),
           std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(),
           static_cast<std::int64_t>(frame));
  writer.Close();
  std::error_code ignored;
  fs::remove(file, ignored);
}
BENCHMARK(BM_VespWriter)
    ->DenseRange(0, 2)
    ->ArgName("profile_row")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Threads(1)
    ->ThreadPerCpu();

// kRawFrames frames of the profile's picture as ffmpeg reads them.
fs::path RawInput(std::uint32_t profile) {
  const fs::path raw = Folder() / ("in_" + std::to_string(profile) + ".raw");
  if (fs::exists(raw)) return raw;
  auto picture = Picture(profile);
  std::ofstream out(raw, std::ios::binary);
  for (std::uint32_t f = 0; f < kRawFrames; ++f) {
    // yuv422p10le: Y, Cb, Cr; gbrp10le: G, B, R (planes 1, 2, 0); 10-bit words.
    const int order[3] = {profile <= 1 ? 0 : 1, profile <= 1 ? 1 : 2, profile <= 1 ? 2 : 0};
    for (int p : order) {
      const auto* words = reinterpret_cast<const std::uint16_t*>(picture->GetPlane(p));
      std::vector<std::uint16_t> ten(picture->GetPlaneSize(p) / 2);
      for (std::size_t i = 0; i < ten.size(); ++i) ten[i] = static_cast<std::uint16_t>(words[i] >> 6);
      out.write(reinterpret_cast<const char*>(ten.data()), static_cast<std::streamsize>(ten.size() * 2));
    }
  }
  return raw;
}

void BM_FfmpegOpenjpeg(benchmark::State& state) {
  if (std::system("ffmpeg -hide_banner -h encoder=libopenjpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg with libopenjpeg is missing");
    return;
  }
  const Profile& p = kProfiles[state.range(0)];
  const fs::path raw = RawInput(p.profile);
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " +
                              std::string(p.profile <= 1 ? "yuv422p10le" : "gbrp10le") +
                              " -s 1920x1080 -r 25 -i '" + raw.string() +
                              "' -c:v libopenjpeg -format j2k -irreversible 1 -compression_level " +
                              std::to_string(BaseLevel(p.code)) + " -threads 1 -f null - >/dev/null 2>&1";
  const double cpu0 = benchsupport::ChildCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    frames += kRawFrames;
  }
  if (frames > 0)
    Report(state, benchsupport::ChildCpuSeconds() - cpu0, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(),
           frames);
}
BENCHMARK(BM_FfmpegOpenjpeg)
    ->DenseRange(0, 2)
    ->ArgName("profile_row")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
