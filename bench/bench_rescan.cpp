// Scanning a folder into clips: 2,000 small MXF clips with their NRT
// sidecars plus one 10,000-frame DPX sequence, as a first scan of a new
// structure and as a rescan that keeps the clips, reported as clips per
// second.
#include "host/StructureObject.h"
#include "grvn/Driver.h"
#include "grvn/DriverMetadata.h"
#include "grvn/Writer.h"
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"
#include "mxf/MxfMeta.h"

#include <platform/os/Text.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kClips = 2000;
constexpr int kFrames = 10000;

class Source : public GRVNSource {
 public:
  explicit Source(std::shared_ptr<GRVNDefaultMetadata> m) : m_(std::move(m)) {}
  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return m_; }
  bool nextEditUnit() override {
    picture_ = std::make_shared<GRVNDefaultBuffer>();
    const std::vector<std::uint8_t> p(256, 0x5A);
    picture_->assign(p.data(), p.data() + p.size());
    return true;
  }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return picture_; }

 private:
  std::shared_ptr<GRVNDefaultMetadata> m_;
  std::shared_ptr<GRVNDefaultBuffer> picture_;
};

// A K70 RAW clip of 24 frames.
void WriteClip(const fs::path& path) {
  auto m = std::make_shared<GRVNDefaultMetadata>();
  m->setEssenceFormat(5);
  m->setDisplaySize({6048, 4032});
  m->setProfileAndLevel(0x410);
  m->setProgressive(true);
  m->setEditRate({24000, 1001});
  m->setStartTimecode(86400);
  m->setDuration(24);
  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  auto source = std::make_shared<Source>(m);
  auto driver = createGRVNDriver(source, nullptr);
  driver->attachWriter(createGRVNWriter(stream));
  for (int i = 0; i < 24; ++i) {
    source->nextEditUnit();
    driver->writeEditUnit();
  }
  driver->finishFile();
}

// A media folder, made once per process and removed at exit: clips (with
// sidecars when asked) are copies, the frames hard links of one DPX file.
struct Media {
  fs::path folder;
  bool sequence = false;
};

Media MakeMedia(const std::string& name, bool sidecars) {
  Media media;
  media.folder = fs::temp_directory_path() / ("qm-bench-rescan-" + std::to_string(::getpid())) / name;
  const fs::path& dir = media.folder;
  fs::create_directories(dir);
  WriteClip(dir / "C0000.MXF");
  if (sidecars) {
    CMxfMeta reader;
    reader.ReadMeta(platform::os::Utf8ToWide((dir / "C0000.MXF").string()), 0);
    CNrtMeta meta;
    if (!meta.Write(platform::os::Utf8ToWide((dir / "C0000M01.xml").string()), &reader, false))
      throw std::runtime_error("sidecar");
  }
  char file[32];
  for (int i = 1; i < kClips; ++i) {
    std::snprintf(file, sizeof file, "C%04d.MXF", i);
    fs::copy_file(dir / "C0000.MXF", dir / file);
    if (sidecars) {
      std::snprintf(file, sizeof file, "C%04dM01.xml", i);
      fs::copy_file(dir / "C0000M01.xml", dir / file);
    }
  }
  const fs::path first = dir / "shot_00001.dpx";
  const std::string make = "oiiotool --pattern constant:color=0.2,0.4,0.6 320x240 3 -d uint10 -o '" +
                           first.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) == 0) {
    for (int i = 2; i <= kFrames; ++i) {
      std::snprintf(file, sizeof file, "shot_%05d.dpx", i);
      fs::create_hard_link(first, dir / file);
    }
    media.sequence = true;
  }
  static const bool cleanup = [] {
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("qm-bench-rescan-" + std::to_string(::getpid()))); });
    return true;
  }();
  (void)cleanup;
  return media;
}

const Media& WithSidecars() {
  static const Media media = MakeMedia("sidecars", true);
  return media;
}

const Media& WithoutSidecars() {
  static const Media media = MakeMedia("bare", false);
  return media;
}

// The scan writes a line per MXF candidate to standard output; the
// benchmark's own report goes there too, so the lines are dropped meanwhile.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

std::size_t Scan(corvel::IStructure& s) {
  corvel::IStructureOperator* op = nullptr;
  s.GetOperator(&op);
  corvel::CStructureOperationResult result;
  if (op->Update(false, &result) != 0) throw std::runtime_error("rescan failed");
  std::vector<corvel::IClip*> clips;
  s.GetClipList(&clips);
  return clips.size();
}

// The root of the media, or empty (with the run marked) when it cannot be made.
std::wstring Prepare(benchmark::State& state, const Media& (*media)()) {
  if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  const Media& m = media();
  if (!m.sequence) state.SkipWithError("oiiotool is needed for the sequence");
  return platform::os::Utf8ToWide(m.folder.string());
}

void FirstScan(benchmark::State& state, const Media& (*media)()) {
  const std::wstring root = Prepare(state, media);
  std::size_t clips = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    CStructure structure(root.c_str(), 4, nullptr);
    clips = Scan(structure);
  }
  state.counters["clips"] = static_cast<double>(clips);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * clips));
}

void Rescan(benchmark::State& state, const Media& (*media)()) {
  const std::wstring root = Prepare(state, media);
  CStructure structure(root.c_str(), 4, nullptr);
  std::size_t clips = 0;
  {
    QuietStdout quiet;
    clips = Scan(structure);
  }
  for (auto _ : state) {
    QuietStdout quiet;
    clips = Scan(structure);
  }
  state.counters["clips"] = static_cast<double>(clips);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * clips));
}

void BM_FirstScan(benchmark::State& state) { FirstScan(state, WithSidecars); }
void BM_Rescan(benchmark::State& state) { Rescan(state, WithSidecars); }
// Clips without sidecars: each sidecar lookup falls back to a search of the
// folder whatever the case of the names.
void BM_RescanWithoutSidecars(benchmark::State& state) { Rescan(state, WithoutSidecars); }

BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RescanWithoutSidecars)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
