// The compressed-video and sequence players' read and colour stages driven
// without pacing: every frame of a clip read (decoded by the file-reader
// library or read from its frame file) and converted to the display format,
// beside ffmpeg decoding the same frames to BGR0 with one thread. ProRes 422
// HQ and H.264 4:2:2 10-bit intra at 1920 x 1080 and 3840 x 2160; 4096 x 2160
// 10-bit DPX and half-float OpenEXR sequences. The colour stage runs with 1
// to all cores; each run also reports the processor seconds a frame took
// (cpu_s_per_frame), the figure to set beside ffmpeg's one-thread time.
#include "BenchSupport.h"
#include "playback/QuarroCtlMngColor.h"
#include "playback/QuarroCtlMngRd.h"
#include "playback/SeqCtlMngColor.h"
#include "playback/SeqCtlMngRd.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Clips and sequences are generated on demand with ffmpeg and oiiotool in a temporary folder, then
// pushed through a read stage and a colour stage as fast as the two accept work. Register only
// names the cases; the material is made when a case first needs it and found again by file name.
// Both stage benchmarks build their stages on one Owner, call Drive inside benchsupport::Steady,
// report, and then terminate the stages. The ffmpeg cases run a command over the same files, so
// their frame rates can be set beside the others.
constexpr int kFrames = 24;

struct WorkFolder {
  fs::path dir;
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array. If it fails, dir stays empty and the destructor removes nothing.
  WorkFolder() {
    char name[] = "/tmp/bench_playstages.XXXXXX";
    if (::mkdtemp(name) != nullptr) dir = name;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The function-local static makes the folder on the first call and removes it with its contents at
// normal process exit.
const fs::path& WorkDir() {
  static const WorkFolder folder;
  return folder.dir;
}

// Returns the clip's path, or an empty string when ffmpeg fails. The name carries codec and
// height, so ("h264", 2160) gives h2642160.mxf and later calls reuse that file. A height other
// than 1080 selects the 3840x2160 picture.
std::string VideoClip(const std::string& codec, int height) {
  const fs::path p = WorkDir() / (codec + std::to_string(height) + (codec == "prores" ? ".mov" : ".mxf"));
  if (!fs::exists(p)) {
    const std::string size = height == 1080 ? "1920x1080" : "3840x2160";
    // With keyint=1 x264 makes every frame a keyframe, so the H.264 clip decodes without reference
    // to other frames, as ProRes does.
    const std::string enc = codec == "prores" ? "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"
                                              : "-c:v libx264 -pix_fmt yuv422p10le -x264-params keyint=1 -f mxf";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                            std::to_string(kFrames) + " " + enc + " " + p.string();
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return p.string();
}

// The first frame file of a 4096 x 2160 sequence ("dpx" 10-bit, "exr" half).
std::string Sequence(const std::string& kind) {
  const fs::path first = WorkDir() / (kind + "_0001." + kind);
  if (!fs::exists(first)) {
    const std::string depth = kind == "dpx" ? "-d uint10 --attrib oiio:Endian big" : "-d half --compression zip";
    const std::string make = "oiiotool --pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.2:bottomleft=0.3,0.3,0.3:"
                             "bottomright=1,1,1 4096x2160 3 " + depth + " -o " + first.string();
    if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) return {};
    // Only frame 1 is rendered; 0002 to 0024 are copies of it, so the frames cost the same to read
    // and convert.
    for (int i = 2; i <= kFrames; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%04d.%s", kind.c_str(), i, kind.c_str());
      fs::copy_file(first, WorkDir() / name, fs::copy_options::overwrite_existing);
    }
  }
  return first.string();
}

class Owner final : public CRawCtlMng {
 public:
  Owner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  // The state is fixed, since no player runs here to change it.
  std::int32_t GetState() override { return RAW_OWNER_PLAYING; }
};

std::shared_ptr<_SRawPlayCmd> Command(int w, int h) {
  auto c = std::make_shared<_SRawPlayCmd>();
  c->setting.outputWidth = w;
  c->setting.outputHeight = h;
  c->setting.color.input_gamma = ColorParam::GAMMA_REC709;
  c->setting.color.input_range = 2;
  return c;
}

// Every frame through the read stage into the colour stage; frames done.
int Drive(Owner& owner, CReaderRdMng& rd, CQuarroColorConvMng& colour, const std::shared_ptr<_SRawPlayCmd>& cmd,
          int frames) {
  // issued counts the requests the reader accepted and done the frames that left the colour stage;
  // the difference is what is still in flight. A refused ReadReq leaves issued unchanged, so the
  // same frame is asked for again on the next round.
  int issued = 0;
  int done = 0;
  while (done < frames) {
    while (issued < frames && rd.ReadReq(static_cast<std::uint32_t>(issued), issued, 1, cmd) == 0) ++issued;
    while (RawCtlContPtr c = rd.GetOutBuf()) colour.PutInBuf(std::move(c));
    // A frame with a non-zero status ends the pass with -1, which cannot equal the frame count the
    // callers compare against.
    while (RawCtlContPtr o = colour.GetOutBuf()) {
      if (o->m_status == 0) ++done;
      else return -1;
    }
    // Both stages have been emptied of what was ready, so the thread waits on the owner before
    // polling again.
    owner.Wait(20);
  }
  return done;
}

// cpu must span the whole Steady call. The divisor counts one pass more than the timed iterations:
// 2 iterations of 24 frames divide by 3 * 24 = 72.
void Report(benchmark::State& state, double cpu, int frames) {
  state.counters["cpu_s_per_frame"] = cpu / (static_cast<double>(state.iterations() + 1) * frames);
  // This counter kind multiplies the value by the iterations and divides by elapsed time, so it
  // takes the frames of a single pass.
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_QuarroStages(benchmark::State& state, const std::string& codec, int height) {
  const std::string clip = VideoClip(codec, height);
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  static CQuarroSymbol* symbol = new CQuarroSymbol(KELFILEIO_PATH);  // kept for the process
  // Declared before the stages, which are given its address, so it is destroyed after them.
  Owner owner;
  CQuarroRdMng rd(&owner, symbol);
  const std::vector<RawChunkRecord> list = {{fs::path(clip).wstring(), 0, kFrames - 1, 0}};
  rd.Initialize(nullptr, 8);
  if (rd.Initialize(&list, 8) != 0) {
    state.SkipWithError("the reader could not open the clip");
    return;
  }
  const int w = height == 1080 ? 1920 : 3840;
  QuarroColorDevice d;
  d.recordedWidth = static_cast<std::uint16_t>(w);
  d.recordedHeight = static_cast<std::uint16_t>(height);
  d.bitDepth = 10;
  d.formatCode = codec == "prores" ? 18 : 10;
  d.colorCode = 1;
  // The pixel type comes from the opened reader, so this has to follow the successful Initialize.
  d.readerPixelType = rd.GetPixelType(0);
  d.device.kind = DEVICE_KIND_RESERVED;
  d.device.threads = static_cast<std::int32_t>(state.range(0));
  CQuarroColorConvMng colour(&owner);
  const auto cmd = Command(w, height);
  if (colour.Initialize(cmd, &d, false) != 0) {
    state.SkipWithError("the colour stage could not be set up");
    return;
  }
  // Read after set-up, so opening the clip and preparing the colour stage are not charged to the
  // frames.
  const double start = benchsupport::ProcessCpuSeconds();
  benchsupport::Steady(state, [&] {
    if (Drive(owner, rd, colour, cmd, kFrames) != kFrames) state.SkipWithError("a frame failed");
  });
  Report(state, benchsupport::ProcessCpuSeconds() - start, kFrames);
  colour.Terminate();
  rd.Terminate();
}

void BM_SeqStages(benchmark::State& state, const std::string& kind) {
  const std::string first = Sequence(kind);
  if (first.empty()) {
    state.SkipWithError("oiiotool could not make the sequence");
    return;
  }
  Owner owner;
  CSeqRdMng rd(&owner);
  // The count must match exactly, because Drive requests frames 0 to kFrames - 1.
  if (rd.Initialize(fs::path(first).wstring(), 8, 4) != 0 || rd.GetFrameCount() != kFrames) {
    state.SkipWithError("the reader could not open the sequence");
    return;
  }
  QuarroColorDevice d;
  d.recordedWidth = 4096;
  d.recordedHeight = 2160;
  d.formatCode = kind == "exr" ? 23 : 25;
  d.bitDepth = kind == "exr" ? 32 : 16;
  d.device.kind = DEVICE_KIND_RESERVED;
  d.device.threads = static_cast<std::int32_t>(state.range(0));
  CSeqColorConvMng colour(&owner);
  const auto cmd = Command(4096, 2160);
  if (colour.Initialize(cmd, &d, false) != 0) {
    state.SkipWithError("the colour stage could not be set up");
    return;
  }
  const double start = benchsupport::ProcessCpuSeconds();
  benchsupport::Steady(state, [&] {
    if (Drive(owner, rd, colour, cmd, kFrames) != kFrames) state.SkipWithError("a frame failed");
  });
  Report(state, benchsupport::ProcessCpuSeconds() - start, kFrames);
  colour.Terminate();
  rd.Terminate();
}

// input is the whole input part of the command line, including any options that must stand before
// -i. The -threads 1 in front of it applies to the decoder.
void BM_Ffmpeg(benchmark::State& state, const std::string& input) {
  if (input.empty()) {
    state.SkipWithError("no input");
    return;
  }
  const std::string cmd = "ffmpeg -v error -threads 1 " + input + " -pix_fmt bgr0 -f null -";
  benchsupport::Steady(state, [&] {
    if (benchsupport::TimeCommand(cmd) < 0) state.SkipWithError("ffmpeg failed");
  });
  state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

// Doubles the thread count while it is below the core count, then adds the core count itself: 12
// cores give 1, 2, 4, 8, 12, and 8 cores give 1, 2, 4, 8 without a repeat.
void Threads(benchmark::internal::Benchmark* b) {
  const auto cores = static_cast<int>(benchsupport::Cores());
  for (int n = 1; n < cores; n *= 2) b->Arg(n);
  b->Arg(cores);
  b->ArgNames({"threads"})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

void Register() {
  for (const char* codec : {"prores", "h264"}) {
    for (int height : {1080, 2160}) {
      const std::string name = std::string(codec) + "_" + std::to_string(height);
      benchmark::RegisterBenchmark(("BM_QuarroStages/" + name).c_str(), BM_QuarroStages, std::string(codec), height)
          ->Apply(Threads);
      // The lambda makes the clip before BM_Ffmpeg starts timing. Capturing codec as a pointer is
      // sound because it points to a string literal.
      benchmark::RegisterBenchmark(("BM_Ffmpeg/" + name).c_str(), [codec, height](benchmark::State& s) {
        BM_Ffmpeg(s, "-i " + VideoClip(codec, height));
      })->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    }
  }
  for (const char* kind : {"dpx", "exr"}) {
    benchmark::RegisterBenchmark((std::string("BM_SeqStages/") + kind).c_str(), BM_SeqStages, std::string(kind))
        ->Apply(Threads);
    benchmark::RegisterBenchmark((std::string("BM_Ffmpeg/") + kind).c_str(), [kind](benchmark::State& s) {
      const std::string first = Sequence(kind);
      BM_Ffmpeg(s, first.empty() ? "" : "-f image2 -i " + (WorkDir() / (std::string(kind) + "_%04d." + kind)).string());
    })->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The cases must be registered before the run starts, as only those known by then are
  // considered.
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
