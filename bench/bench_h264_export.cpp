// The H.264 MXF export (format id 7: 4096x2160 23.98, class 300, 24 frames)
// beside ffmpeg and libx264 writing MXF, on 24 distinct pictures of each of
// three kinds (H264Scenes.h: colour bars with a moving box, a camera-like
// gradient with grain, uniform noise), at the same bytes a frame, on the
// processors the process may use (choose them with taskset: `taskset -c 7`
// for one, `taskset -c 4-7` for four; the run prints the processor and how
// many it may use).
//
//   BM_Export  the writer as the graph drives it: 24 frames of picture and
//              two channels of sound into an MXF file in /dev/shm (the
//              writer lays out eight tracks of 24-bit sound).
//   BM_Peer    ffmpeg: the same 24 pictures (raw yuv422p10le in /dev/shm)
//              into MXF with eight tracks of silent 24-bit sound, the
//              picture coded by libx264 as ours: the same preset (veryfast),
//              10-bit High 4:2:2 Intra (keyint 1), one slice thread a
//              processor, every picture capped to the class's frame bytes
//              (maxrate at the class rate, a buffer of one picture: without
//              it libx264's first picture at a constant rate factor comes
//              out many times the others), at a constant rate factor found
//              before its first round so that its pictures come to the bytes
//              ours come to (within 5 %, aiming at 3 %; both measured with
//              ffprobe on the two files). Its process start-up and the
//              reading of its input are taken off: the same command into the
//              null muxer, without coding, is timed beside it.
//   BM_PeerEqual  the same ffmpeg command with the fastest libx264 preset
//              (ultrafast, superfast, veryfast, faster, fast, medium in that
//              order) whose pictures, at the bytes a frame ours come to, are
//              at least as close to the source as ours: Y PSNR and Y SSIM
//              both at least ours. Each preset's rate factor is searched as
//              above before the first round (untimed).
//   BM_Coder   the libx264 coding core alone on the same pictures with the
//              writer's settings: what the export adds beyond it is the
//              copies, the sound, the ANC and the MXF write.
//
// Closeness to the source: ffmpeg's psnr and ssim filters compare each MXF
// file's decoded pictures with the raw pictures both sides were given.
//
// They run in rounds, each round ours, then ffmpeg's two, then the coder alone,
// so that a busy spell of the machine falls on every side; each side warms
// up untimed before its first round. --rounds=N sets the number of rounds (5
// unless given); --benchmark_filter=grain keeps one kind of picture. The run
// ends with, per kind, the ratios ffmpeg / ours of the medians over the
// rounds (veryfast, and the preset at our quality), each side's median and
// spread, each round's ratio, and the bytes a frame of every side with its
// largest pictures, its PSNR and SSIM against the source.
#include "pipeline/Buffers.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatHelvoH264.h"
#include "writers/MxfSound.h"
#include "x264core/IntraCoder.h"

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "H264Scenes.h"
#include "HelvoPictureBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using helvobench::Scene;

constexpr int kWidth = 4096;
constexpr int kHeight = 2160;
constexpr int kFrames = 24;
constexpr std::uint32_t kFrameBytes = 1250304;
constexpr std::uint32_t kClass300 = 0;
constexpr std::uint64_t kFpsNum = 24000, kFpsDen = 1001;
// The class rate (every picture at its frame bytes), in kbit/s.
constexpr std::uint64_t kClassKbps = std::uint64_t{kFrameBytes} * 8 * kFpsNum / kFpsDen / 1000;
// How close ffmpeg's search for our bytes a frame aims, how close they must
// come to count as the same target, and the most codings the search takes.
// (On bars libx264's sizes move in steps of several per cent.)
constexpr double kAimBytes = 0.03;
constexpr double kSameBytes = 0.05;
constexpr int kSearchTries = 16;
// libx264's constant rate factors for 10-bit pictures.
constexpr double kFinestRateFactor = -12.0, kCoarsestRateFactor = 51.0;
constexpr Scene kScenes[] = {Scene::Bars, Scene::Grain, Scene::Noise};
// libx264's presets from the fastest; the one ours is built on.
constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};
constexpr const char* kOurPreset = "veryfast";

int g_rounds = 5;

const fs::path& WorkDir() {
  static const benchsupport::WorkFolder folder("bench_h264_export_");
  return folder.Path();
}

// Slice threads for both coders: one a processor the process may use, at
// most 16 (as the writer's encoder chooses them).
int Threads() { return std::clamp(benchsupport::AllowedCores(), 1, 16); }

std::string What(Scene scene) {
  const int cores = benchsupport::AllowedCores();
  return std::string(helvobench::SceneName(scene)) + ", " + std::to_string(cores) +
         (cores == 1 ? " processor" : " processors");
}

// The 24 pictures of one scene as the writer's buffers, and the same as one
// raw yuv422p10le file for ffmpeg. One scene is held at a time (about 850 MB
// each, in memory and in /dev/shm): asking for another lets the last one go.
struct SceneMedia {
  std::vector<std::shared_ptr<CBufVideo>> pictures;
  fs::path raw;
};

const SceneMedia* Media(Scene scene) {
  static std::optional<Scene> held;
  static SceneMedia media;
  if (held == scene) return &media;
  media = SceneMedia{};
  held.reset();
  std::error_code ignored;
  fs::remove(WorkDir() / "pictures.yuv", ignored);
  media.raw = WorkDir() / "pictures.yuv";
  std::ofstream raw(media.raw, std::ios::binary);
  const std::uint32_t planeBytes[3] = {kWidth * kHeight * 2, kWidth / 2 * kHeight * 2, kWidth / 2 * kHeight * 2};
  for (int f = 0; f < kFrames; ++f) {
    auto buffer = helvobench::PictureBuffer(kWidth, kHeight, helvobench::ScenePlanes(scene, kWidth, kHeight, f));
    for (std::uint32_t p = 0; p < 3; ++p) {
      if (buffer->GetPlaneSize(p) != planeBytes[p]) return nullptr;  // not the layout yuv422p10le has
      raw.write(reinterpret_cast<const char*>(buffer->GetPlane(p)), planeBytes[p]);
    }
    media.pictures.push_back(std::move(buffer));
  }
  if (!raw.flush()) return nullptr;
  held = scene;
  return &media;
}

// The pictures of the first video stream of an MXF file, as ffprobe reads
// its packets: bytes a frame (negative when it cannot) and the largest.
struct PictureBytes {
  double average = -1;
  double largest = -1;
};

PictureBytes VideoBytes(const fs::path& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" +
                              file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  double bytes = 0, largest = 0;
  int packets = 0;
  char line[64];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const double size = std::strtod(line, nullptr);
    bytes += size;
    largest = std::max(largest, size);
    ++packets;
  }
  if (::pclose(pipe) != 0 || packets != kFrames) return {};
  return {bytes / packets, largest};
}

// How close an MXF file's pictures come to the source: PSNR (dB) and SSIM of
// Y and of the three planes together; negative when not measured.
struct Quality {
  double psnrY = -1, psnrAll = -1, ssimY = -1, ssimAll = -1;
  bool Measured() const { return psnrY > 0 && ssimY > 0; }
  bool AtLeast(const Quality& o) const { return Measured() && psnrY >= o.psnrY && ssimY >= o.ssimY; }
};

// The pictures of `file` against the raw pictures, by ffmpeg's psnr and ssim
// filters in one run.
Quality MeasureQuality(const fs::path& file, const fs::path& raw) {
  const std::string command = "ffmpeg -nostdin -hide_banner -nostats -i '" + file.string() +
                              "' -f rawvideo -pix_fmt yuv422p10le -s " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + " -framerate 24000/1001 -i '" + raw.string() +
                              "' -lavfi '[0:v]split[a][b];[1:v]split[c][d];[a][c]psnr;[b][d]ssim' -f null - 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  Quality q;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    if (const char* psnr = std::strstr(line, "PSNR y:")) {
      double u = 0, v = 0;
      if (std::sscanf(psnr, "PSNR y:%lf u:%lf v:%lf average:%lf", &q.psnrY, &u, &v, &q.psnrAll) != 4) q.psnrY = -1;
    } else if (const char* ssim = std::strstr(line, "SSIM Y:")) {
      q.ssimY = std::strtod(ssim + 7, nullptr);
      if (const char* all = std::strstr(ssim, "All:")) q.ssimAll = std::strtod(all + 4, nullptr);
    }
  }
  if (::pclose(pipe) != 0) return {};
  return q;
}

// One of ffmpeg's codings: its preset, the rate factor found for our bytes,
// and what its pictures came to.
struct PeerSide {
  PeerSide() = default;
  explicit PeerSide(std::string p) : preset(std::move(p)) {}
  std::string preset;
  double rateFactor = 0;
  int tries = 0;
  bool matched = false;
  std::vector<std::pair<double, double>> codings;  // the search: rate factor, bytes a frame
  PictureBytes bytes;                              // its last timed run's
  Quality quality;                                 // at the rate factor found
};

// What the summary prints per scene.
struct Bytes {
  PictureBytes ours;   // our export's
  Quality oursQuality;
  double coder = -1;   // the coding core's alone, a frame
  PeerSide veryfast{kOurPreset};
  // The fastest preset at our quality; searched once, `tried` lists what
  // each preset came to.
  PeerSide equal;
  bool equalSearched = false;
  bool equalFound = false;
  std::vector<PeerSide> tried;
};
std::map<Scene, Bytes> g_bytes;

// One whole export through the writer; false when a step fails.
bool ExportOnce(const std::vector<std::shared_ptr<CBufVideo>>& pictures, int frames, const fs::path& file) {
  fs::remove(file);
  testsupport::FakeClip clip;
  clip.frameMode = corvel::FRAMEMODE_23_976;
  clip.hasAudio = true;
  clip.audioFormat.channelCount = 2;
  clip.sourcePackageNameReadable = true;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = static_cast<std::uint32_t>(frames);
  CFormatHelvo writer;
  const boost::any param =
      corvel::ParamHelvo{kClass300, static_cast<std::uint16_t>(kWidth), static_cast<std::uint16_t>(kHeight), false};
  const WRITER_TARGET target{file.wstring(), 0};
  if (writer.Open(&param, &target) != 0 || writer.Initialize(&property) != 0) return false;
  for (int f = 0; f < frames; ++f) {
    auto sound = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
    sound->SetSampleCount(mxfSamplesOfFrame(static_cast<std::uint64_t>(f), corvel::FRAMEMODE_23_976));
    if (writer.Process(static_cast<std::uint64_t>(f), {pictures[static_cast<std::size_t>(f)].get(), sound.get()}) != 0)
      return false;
  }
  return writer.Close() == 0;
}

// Our export's picture bytes a frame (a whole export, untimed, the first
// time a scene asks); negative when the export or its reading fails.
double OurBytes(Scene scene, const SceneMedia& media) {
  Bytes& b = g_bytes[scene];
  if (b.ours.average > 0) return b.ours.average;
  const fs::path file = WorkDir() / "export.mxf";
  if (!ExportOnce(media.pictures, kFrames, file)) return -1.0;
  b.ours = VideoBytes(file);
  b.oursQuality = MeasureQuality(file, media.raw);
  return b.ours.average;
}

void BM_Export(benchmark::State& state, Scene scene) {
  const SceneMedia* media = Media(scene);
  const fs::path file = WorkDir() / "export.mxf";
  if (media == nullptr || OurBytes(scene, *media) <= 0) {  // also the warm-up
    state.SkipWithError("export failed");
    return;
  }
  for (auto _ : state) {
    if (!ExportOnce(media->pictures, kFrames, file)) {
      state.SkipWithError("export failed");
      return;
    }
  }
  g_bytes[scene].ours = VideoBytes(file);
  state.counters["bytes_per_frame"] = g_bytes[scene].ours.average;
  state.SetLabel(What(scene));
}

// The coding core with the settings the writer gives it.
bool CodeOnce(const SceneMedia& media, int frames, std::size_t* bytes) {
  x264core::IntraCoderSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.fpsNum = kFpsNum;
  s.fpsDen = kFpsDen;
  s.level = 51;
  s.budget = kFrameBytes;
  s.threads = Threads();
  s.colour = {1, 1, 1};
  x264core::IntraCoder coder;
  if (!coder.open(s)) return false;
  std::vector<unsigned char> out;
  *bytes = 0;
  for (int f = 0; f < frames; ++f) {
    CBufVideo& p = *media.pictures[static_cast<std::size_t>(f)];
    const x264core::PlanarPicture picture{reinterpret_cast<const std::uint16_t*>(p.GetPlane(0)),
                                          reinterpret_cast<const std::uint16_t*>(p.GetPlane(1)),
                                          reinterpret_cast<const std::uint16_t*>(p.GetPlane(2)),
                                          kWidth * 2,
                                          kWidth,
                                          kWidth};
    if (!coder.encode(picture, kFrameBytes, out)) return false;
    *bytes += out.size();
  }
  return true;
}

void BM_Coder(benchmark::State& state, Scene scene) {
  const SceneMedia* media = Media(scene);
  std::size_t bytes = 0;
  static std::map<Scene, bool> warm;
  if (media == nullptr || (!warm[scene] && !CodeOnce(*media, 2, &bytes))) {
    state.SkipWithError("coding failed");
    return;
  }
  warm[scene] = true;
  for (auto _ : state) {
    if (!CodeOnce(*media, kFrames, &bytes)) {
      state.SkipWithError("coding failed");
      return;
    }
  }
  g_bytes[scene].coder = static_cast<double>(bytes) / kFrames;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / kFrames;
  state.SetLabel(What(scene));
}

// ffmpeg's command up to its output: the scene's pictures and eight tracks
// of silence as long.
std::string PeerInput(const SceneMedia& media) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.4f", kFrames * double(kFpsDen) / double(kFpsNum));
  std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv422p10le -s " + std::to_string(kWidth) +
                        "x" + std::to_string(kHeight) + " -framerate 24000/1001 -i '" + media.raw.string() +
                        "' -f lavfi -t " + seconds + " -i anullsrc=r=48000:cl=mono -map 0:v";
  for (int track = 0; track < 8; ++track) command += " -map 1:a";
  return command;
}

// ffmpeg's coding and MXF output with a preset at a constant rate factor.
std::string PeerOutput(const std::string& preset, double rateFactor) {
  char crf[32];
  std::snprintf(crf, sizeof crf, "%.2f", rateFactor);
  return " -c:v libx264 -preset " + preset + " -profile:v high422 -pix_fmt yuv422p10le -threads " +
         std::to_string(Threads()) + " -x264-params keyint=1:sliced-threads=1:crf=" + crf + " -maxrate " +
         std::to_string(kClassKbps) + "k -bufsize " + std::to_string(std::uint64_t{kFrameBytes} * 8 / 1000) +
         "k -c:a pcm_s24le -f mxf '" + (WorkDir() / "ffmpeg.mxf").string() + "'";
}

// Runs one of ffmpeg's commands; wall seconds, or negative when it fails
// (the command is printed so that it can be run again by hand).
double RunPeer(const std::string& command) {
  const double seconds = benchsupport::TimeCommand(command);
  if (seconds < 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return seconds;
}

// ffmpeg's picture bytes a frame with a preset at a rate factor; negative
// when it fails.
double PeerBytes(const SceneMedia& media, const std::string& preset, double rateFactor) {
  if (RunPeer(PeerInput(media) + PeerOutput(preset, rateFactor)) < 0) return -1.0;
  const double bytes = VideoBytes(WorkDir() / "ffmpeg.mxf").average;
  if (bytes <= 0) std::fprintf(stderr, "ffprobe found no %d pictures in ffmpeg's file\n", kFrames);
  return bytes;
}

// Finds the rate factor at which ffmpeg's pictures with the side's preset
// come to `target` bytes a frame. Sizes fall about by half every six steps, but not evenly: on bars
// they move in steps and lie flat between, on noise they stay at the cap's
// size down to a rate factor and then drop steeply. Until a coding on each
// side of the target is found, each step goes by the slope of the last two
// codings and at least twice as far as the one before. Then the range
// between is narrowed to where the target lies on a straight line between
// its ends, or halved when the step before did not halve it. Untimed; it is
// also ffmpeg's warm-up, and ends with ffmpeg's file of the rate factor kept,
// whose closeness to the source it measures.
bool MatchPeerBytes(PeerSide& b, const SceneMedia& media, double target) {
  // Codings above the target (too fine) and under it; the answer lies
  // between.
  double lo = kFinestRateFactor, hi = kCoarsestRateFactor, loBytes = 0, hiBytes = 0;
  bool loTried = false, hiTried = false;
  double rf = 20, lastStep = 0, lastRf = 0, lastBytes = 0, lastWidth = 1e300, bestMiss = 1e300;
  bool lastIsBest = false;
  // Two decimals, as the command line gives it.
  auto round = [](double x) { return std::round(x * 100) / 100; };
  for (int tries = 1; tries <= kSearchTries; ++tries) {
    const double bytes = PeerBytes(media, b.preset, rf);
    if (bytes <= 0) return false;
    b.tries = tries;
    b.codings.push_back({rf, bytes});
    const double miss = std::abs(bytes / target - 1);
    lastIsBest = miss < bestMiss;
    if (lastIsBest) {
      bestMiss = miss;
      b.rateFactor = rf;
    }
    if (miss <= kAimBytes) break;
    if (bytes > target) {
      lo = rf, loBytes = bytes, loTried = true;
    } else {
      hi = rf, hiBytes = bytes, hiTried = true;
    }
    double next;
    if (loTried && hiTried) {
      const double width = hi - lo;
      const double at = width > lastWidth / 2 ? 0.5 : std::log2(loBytes / target) / std::log2(loBytes / hiBytes);
      next = round(lo + std::clamp(at, 0.1, 0.9) * width);
      lastWidth = width;
    } else {
      double halvingsAStep = 1.0 / 6;
      if (tries > 1 && lastBytes > 0 && std::log2(lastBytes / bytes) / (rf - lastRf) > 0)
        halvingsAStep = std::log2(lastBytes / bytes) / (rf - lastRf);
      double step = std::log2(bytes / target) / halvingsAStep;
      if (std::abs(step) < 2 * std::abs(lastStep)) step = std::copysign(2 * std::abs(lastStep), step);
      next = round(std::clamp(rf + step, kFinestRateFactor, kCoarsestRateFactor));
      lastStep = next - rf;
    }
    if (next <= lo && loTried) break;  // nothing left between: the bytes cannot be met
    if (next >= hi && hiTried) break;
    lastRf = rf;
    lastBytes = bytes;
    rf = next;
  }
  if (!lastIsBest && PeerBytes(media, b.preset, b.rateFactor) <= 0) return false;
  b.quality = MeasureQuality(WorkDir() / "ffmpeg.mxf", media.raw);
  return true;
}

// The fastest preset whose pictures at our bytes are at least as close to
// the source as ours (veryfast's search is taken from its own side when it
// was made); false when ffmpeg fails. None reaching our quality leaves
// equalFound false.
bool FindEqualPreset(Bytes& b, const SceneMedia& media, double target) {
  b.equalSearched = true;
  for (const char* preset : kPresets) {
    PeerSide side{preset};
    if (side.preset == kOurPreset && b.veryfast.tries > 0) {
      side = b.veryfast;
    } else if (!MatchPeerBytes(side, media, target)) {
      return false;
    }
    b.tried.push_back(side);
    if (side.quality.AtLeast(b.oursQuality)) {
      b.equal = side;
      b.equalFound = true;
      return true;
    }
  }
  return true;
}

// Seconds ffmpeg's coder and muxer take for the export: the run minus the
// same run into the null muxer without coding.
double PeerSeconds(const SceneMedia& media, const PeerSide& side) {
  const double base = RunPeer(PeerInput(media) + " -f null -");
  const double with = RunPeer(PeerInput(media) + PeerOutput(side.preset, side.rateFactor));
  if (base < 0 || with < 0) return -1.0;
  return with - base;
}

// ffmpeg with veryfast (equal false) or with the fastest preset at our
// quality (equal true).
void BM_Peer(benchmark::State& state, Scene scene, bool equal) {
  const SceneMedia* media = Media(scene);
  if (media == nullptr) {
    state.SkipWithError("no pictures");
    return;
  }
  const double target = OurBytes(scene, *media);
  if (target <= 0) {
    state.SkipWithError("our export failed: no bytes to aim at");
    return;
  }
  Bytes& b = g_bytes[scene];
  if (!equal && b.veryfast.tries == 0 && !MatchPeerBytes(b.veryfast, *media, target)) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  if (equal && !b.equalSearched && !FindEqualPreset(b, *media, target)) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  if (equal && !b.equalFound) {
    state.SkipWithError("no preset of libx264 came as close to the source as ours at our bytes");
    return;
  }
  PeerSide& side = equal ? b.equal : b.veryfast;
  for (auto _ : state) {
    const double s = PeerSeconds(*media, side);
    if (s < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(s);
  }
  // The bytes of the timed runs' file: libx264's picture cap under slice
  // threads moves them a little from run to run.
  side.bytes = VideoBytes(WorkDir() / "ffmpeg.mxf");
  side.matched = side.bytes.average > 0 && std::abs(side.bytes.average / target - 1) <= kSameBytes;
  state.counters["bytes_per_frame"] = side.bytes.average;
  state.counters["crf"] = side.rateFactor;
  state.SetLabel(What(scene) + ", " + side.preset);
}

std::string RoundName(const char* side, Scene scene, int round) {
  return std::string(side) + "/" + helvobench::SceneName(scene) + "/round:" + std::to_string(round);
}

using Pairs = std::vector<std::pair<std::string, std::pair<std::string, std::string>>>;

// Every kind of picture in rounds (ours, ffmpeg's veryfast and at our
// quality, the coder alone); the pairs the summary compares.
Pairs Register() {
  Pairs pairs;
  for (const Scene scene : kScenes) {
    for (int round = 1; round <= g_rounds; ++round) {
      const std::string ours = RoundName("BM_Export", scene, round), peer = RoundName("BM_Peer", scene, round),
                        equal = RoundName("BM_PeerEqual", scene, round), coder = RoundName("BM_Coder", scene, round);
      benchmark::RegisterBenchmark(ours.c_str(), BM_Export, scene)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(peer.c_str(), BM_Peer, scene, false)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(equal.c_str(), BM_Peer, scene, true)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(coder.c_str(), BM_Coder, scene)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      const std::string what = What(scene);
      pairs.push_back({"export, ffmpeg veryfast / ours, " + what,
                       {peer + "/iterations:1/manual_time", ours + "/iterations:1/real_time"}});
      pairs.push_back({"export, ffmpeg at our quality / ours, " + what,
                       {equal + "/iterations:1/manual_time", ours + "/iterations:1/real_time"}});
      pairs.push_back({"coder alone, ffmpeg veryfast / ours, " + what,
                       {peer + "/iterations:1/manual_time", coder + "/iterations:1/real_time"}});
    }
  }
  return pairs;
}

void PrintQuality(const Quality& q) {
  if (q.Measured()) {
    std::printf("PSNR Y %.2f dB (all %.2f), SSIM Y %.5f (all %.5f)", q.psnrY, q.psnrAll, q.ssimY, q.ssimAll);
  } else {
    std::printf("PSNR and SSIM not measured");
  }
}

void PrintPeer(const char* title, const PeerSide& p, const Bytes& b) {
  std::printf("         ffmpeg %-9s %-10s", title, p.preset.c_str());
  if (p.bytes.average > 0) {
    std::printf(" %8.0f (largest %8.0f; %+5.1f %%, crf %.2f after %d codings), ", p.bytes.average, p.bytes.largest,
                100 * (p.bytes.average / b.ours.average - 1), p.rateFactor, p.tries);
  } else {
    std::printf(" not timed, crf %.2f after %d codings, ", p.rateFactor, p.tries);
  }
  PrintQuality(p.quality);
  if (p.bytes.average > 0 && !p.matched) {
    std::printf("\n         NOT THE SAME TARGET: libx264's search (crf: bytes a frame");
    for (const auto& [rf, bytes] : p.codings) std::printf(", %.2f: %.0f", rf, bytes);
    std::printf(")");
  }
  if (p.bytes.largest > kFrameBytes) std::printf("\n         ffmpeg's largest picture is over the class's cap");
  std::printf("\n");
}

void PrintBytes() {
  bool any = false;
  for (const Scene scene : kScenes) {
    const auto it = g_bytes.find(scene);
    if (it == g_bytes.end() || it->second.ours.average <= 0) continue;
    const Bytes& b = it->second;
    if (!any) {
      std::printf("\nPicture bytes a frame and the largest picture (ffprobe's packets of both MXF files; the coder\n"
                  "alone its output), the class's cap %u; within %.0f %% a frame is the same target; PSNR and SSIM\n"
                  "of each file's pictures against the source\n",
                  kFrameBytes, kSameBytes * 100);
    }
    any = true;
    std::printf("  %-6s ours %8.0f (largest %8.0f), ", helvobench::SceneName(scene), b.ours.average, b.ours.largest);
    PrintQuality(b.oursQuality);
    if (b.coder > 0) std::printf(", coder alone %8.0f", b.coder);
    std::printf("\n");
    if (b.veryfast.tries > 0) PrintPeer("veryfast", b.veryfast, b);
    if (b.equalFound) PrintPeer("at our quality", b.equal, b);
    if (b.equalSearched) {
      std::printf("         presets at our bytes (fastest first):");
      for (const PeerSide& p : b.tried) {
        std::printf(" %s %.2f dB %.5f%s", p.preset.c_str(), p.quality.psnrY, p.quality.ssimY,
                    p.quality.AtLeast(b.oursQuality) ? " (at least ours)" : ";");
      }
      if (!b.equalFound) std::printf(" none came as close to the source as ours");
      std::printf("\n");
    }
  }
  std::fflush(stdout);
}

// Takes --rounds=N out of the arguments.
bool TakeRounds(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      char* end = nullptr;
      const long n = std::strtol(argv[i] + 9, &end, 10);
      if (end == argv[i] + 9 || *end != '\0' || n < 1 || n > 1000) {
        std::fprintf(stderr, "bench_h264_export: --rounds wants a number from 1 to 1000\n");
        return false;
      }
      g_rounds = static_cast<int>(n);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeRounds(&argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Pairs pairs = Register();
  benchsupport::DescribeProcessor();
  benchsupport::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatioRanges(pairs);
  PrintBytes();
  benchmark::Shutdown();
  return 0;
}
