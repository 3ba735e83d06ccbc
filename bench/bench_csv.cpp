// Rows per second of the metadata CSV node in mode 0 (the lens table): an
// MXF clip the kit writes, 600 frames each carrying a lens set of the Cooke
// protocol in its ANC element and a time code in its system item, read and
// written row by row into a table in a memory file system.
//
// Counters: rows_per_s (wall clock) and cpu_us_per_row (this process).
#include "nrt/XMLParser.h"
#include "pipeline/NodeMeta.h"

#include "MxfFixture.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <fendrel/Transcoder.h>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <boost/any.hpp>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

constexpr int kFrames = 600;

const fs::path& WorkDir() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("bench_csv_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(WorkDir(), ec);
  }
} g_cleanup;

// Lens data of the Cooke protocol (focus, iris, focal length, distances,
// field of view, entrance pupil, zoom, serial number): 38 bytes.
Bytes LensData(int frame) {
  Bytes q(38, 0);
  q[3] = static_cast<std::uint8_t>(frame % 64), q[4] = 18;
  q[5] = 4;
  q[7] = 0x15, q[8] = 0x43;
  q[9] = 0x01, q[10] = 0x0A;
  q[11] = q[12] = q[13] = q[14] = 0x3F;
  q[17] = 1;
  q[22] = 5;
  q[23] = 0x01, q[24] = 0x02;
  q[25] = 0x21, q[26] = 0x04;
  q[27] = 0x80 | 25;
  const std::string serial = "SN1234567";
  std::copy(serial.begin(), serial.end(), q.begin() + 29);
  return q;
}

const fs::path& Clip() {
  static const fs::path file = [] {
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
    testsupport::KitClip kit;
    kit.frames = kFrames;
    kit.systemItem = true;
    kit.systemRecord = [](int n) {
      std::array<std::uint8_t, 17> r{};
      r[0] = 0x81;
      r[1] = static_cast<std::uint8_t>(n % 24), r[2] = static_cast<std::uint8_t>(n / 24 % 60), r[4] = 0x01;
      return r;
    };
    kit.data = [](int n) {
      return testsupport::EncodeAncElement(
          {testsupport::UserSet(testsupport::LensAttributeId(), {{0xE201, LensData(n)}, {0xE203, Bytes{3}}})});
    };
    const fs::path p = WorkDir() / "A001C002.MXF";
    testsupport::WriteKitMxf(p, kit);
    return p;
  }();
  return file;
}

void BM_CsvLensRows(benchmark::State& state) {
  testsupport::FakeClip clip;
  clip.path = Clip().wstring();
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.startFrame = 0;
  property.frameCount = kFrames;
  const fs::path out = WorkDir() / "A001C002.csv";
  double cpu = 0.0;
  double wall = 0.0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const double cpu0 = benchsupport::ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    CNodeMeta node;
    node.SetOutputPath(out.wstring());
    const boost::any mode = corvel::ITranscoder::CSV_MODE_LENS;
    node.SetCsvMode(&mode);
    if (node.Initialize(&property) != 0) {
      state.SkipWithError("the node did not start");
      return;
    }
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      if (node.Process(&i) != 0) {
        state.SkipWithError("a row failed");
        return;
      }
    }
    node.Finalize();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::ProcessCpuSeconds() - cpu0;
    rows += kFrames;
  }
  if (rows == 0) return;
  state.counters["rows_per_s"] = static_cast<double>(rows) / wall;
  state.counters["cpu_us_per_row"] = 1e6 * cpu / static_cast<double>(rows);
}
BENCHMARK(BM_CsvLensRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
