// Colour tables: building the built-in curves and matrices, the edited LUT
// curve per call, and a 65^3 .cube read from its text and from its cache.
#include "rawdev/LutCurve.h"
#include "rawdev/LutManager.h"
#include "rawdev/LutText.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The manager is one shared instance, so what a benchmark leaves in it is still there for the next
// one.
void BM_BuildGammaLuts(benchmark::State& state) {
  CLutManager* m = CLutManager::GetInstance();
  for (auto _ : state) m->buildGammaLuts(512.0f, 5472.0f);
}
BENCHMARK(BM_BuildGammaLuts)->Unit(benchmark::kMillisecond);

void BM_BuildGamutMatrices(benchmark::State& state) {
  CLutManager* m = CLutManager::GetInstance();
  for (auto _ : state) m->buildGamutMatrices();
}
BENCHMARK(BM_BuildGamutMatrices)->Unit(benchmark::kMicrosecond);

// Returns four curves of 256 values, one after another. Unless identity is set, curve c is scaled
// by 1 + 0.05c and capped at 255: for c = 2, input 100 gives about 110 at index 612, while c = 3
// reaches the cap from input 222.
std::vector<float> Edit(bool identity) {
  std::vector<float> e(1024);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) {
      const float v = static_cast<float>(i);
      e[static_cast<std::size_t>(c * 256 + i)] = identity ? v : std::min(255.0f, v * (1.0f + 0.05f * c));
    }
  return e;
}

void BM_GetLutCurve(benchmark::State& state) {
  CLutManager::GetInstance()->resetDefault();
  const auto edit = Edit(false);
  std::vector<float> planes(4u * 65536);
  std::vector<std::int32_t> base(1024), edited(1024);
  // Argument 0 passes null for both display tables and 1 passes real buffers, so the gap between
  // the two results is what those tables cost.
  const bool display = state.range(0) != 0;
  for (auto _ : state) {
    CLutCurveTables::Instance().GetLutCurve(L"Q-Log3", edit.data(), planes.data(), display ? base.data() : nullptr,
                                            display ? edited.data() : nullptr);
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(BM_GetLutCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GetThroughCurve(benchmark::State& state) {
  const auto edit = Edit(false);
  std::vector<float> planes(4u * 65536);
  for (auto _ : state) {
    // Takes the same edit and null display tables as BM_GetLutCurve with argument 0, so the two
    // times compare directly.
    CLutCurveTables::Instance().GetLutCurve(L"_THROUGH_", edit.data(), planes.data(), nullptr, nullptr);
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(BM_GetThroughCurve)->Unit(benchmark::kMicrosecond);

// A 65^3 cube in a folder of its own, removed at exit.
struct CubeFile {
  fs::path dir;
  fs::path cube;
  fs::path cache;
  CubeFile() {
    // The process id keeps runs going on at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("bench_lut_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    cube = dir / "Bench65.cube";
    // Only the path is set here; the file itself appears when load3DLut writes it.
    cache = dir / "Bench65.cube.bin";
    std::ofstream out(cube, std::ios::binary);
    out << "TITLE \"bench\"\nLUT_3D_SIZE 65\n";
    out.precision(6);
    out << std::fixed;
    // Red runs fastest, then green, then blue, giving 274625 lines. Dividing by 64 makes the 65
    // grid points span exactly 0 to 1, so index 32 is written as 0.500000 and the cube is an
    // identity.
    for (int b = 0; b < 65; ++b)
      for (int g = 0; g < 65; ++g)
        for (int r = 0; r < 65; ++r) out << r / 64.0 << ' ' << g / 64.0 << ' ' << b / 64.0 << '\n';
  }
  ~CubeFile() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on the first call, so benchmarks call it ahead of their loop to keep writing the text out
// of the timing.
CubeFile& Cube() {
  static CubeFile file;
  return file;
}

// Widens byte by byte without decoding, so it suits ASCII paths only.
std::wstring Wide(const fs::path& p) {
  const std::string s = p.string();
  return std::wstring(s.begin(), s.end());
}

// The text parse alone.
void BM_ParseCube65Text(benchmark::State& state) {
  const CubeFile& f = Cube();
  for (auto _ : state) {
    // Reopened each time because a parse consumes the stream; the opening is therefore timed too.
    std::ifstream in(f.cube, std::ios::binary);
    lut_text::CubeText cube;
    benchmark::DoNotOptimize(lut_text::ParseCube(in, cube, false));
  }
}
BENCHMARK(BM_ParseCube65Text)->Unit(benchmark::kMillisecond);

// A first load: the text is parsed, registered, and the cache written.
void BM_Load3DLut65FromText(benchmark::State& state) {
  const CubeFile& f = Cube();
  CLutManager* m = CLutManager::GetInstance();
  std::int32_t profile = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    // Both the cache file and the registered table must go, or the load could find one of them and
    // skip the text.
    fs::remove(f.cache, ec);
    m->removeLut(L"Bench65");
    state.ResumeTiming();
    m->load3DLut(Wide(f.cube), L"", &profile);
  }
}
BENCHMARK(BM_Load3DLut65FromText)->Unit(benchmark::kMillisecond);

// A later load: the cache is read and registered.
void BM_Load3DLut65FromCache(benchmark::State& state) {
  const CubeFile& f = Cube();
  CLutManager* m = CLutManager::GetInstance();
  std::int32_t profile = 0;
  // Drops any table left by an earlier benchmark, so the untimed load really runs and the cache
  // exists even when this benchmark runs alone.
  m->removeLut(L"Bench65");
  m->load3DLut(Wide(f.cube), L"", &profile);  // writes the cache
  for (auto _ : state) {
    state.PauseTiming();
    // Only the registration is dropped; the cache file stays for the timed load to read.
    m->removeLut(L"Bench65");
    state.ResumeTiming();
    m->load3DLut(Wide(f.cube), L"", &profile);
  }
}
BENCHMARK(BM_Load3DLut65FromCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
