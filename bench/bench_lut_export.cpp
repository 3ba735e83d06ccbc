// 3D LUT export: a 33^3 grid sent through the development library's
// colour-only adjuster (generate3DLut), and a whole 33-point .cube written
// from a clip's colour settings (ExportLook kind 2).
#include <fendrel/ColorParam.h>
#include "rawdev/LutManager.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"

#include <benchmark/benchmark.h>

#include <tolvane/Tolvane.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Q-Gamut3 / Q-Log3 material to Rec.709 through a 1D LUT, with a CDL.
ColorParam Graded() {
  ColorParam p;
  p.input_color = ColorParam::COLOR_Q_GAMUT3;
  p.input_gamma = ColorParam::GAMMA_Q_LOG3;
  p.ict_color = ColorParam::COLOR_REC709;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  p.cdl_enable = true;
  // Two elements of the CDL array are set here, and the rest keep the defaults that ColorParam
  // gives them.
  p.asc_cdl[0] = 1.1f;
  p.asc_cdl[9] = 0.9f;
  p.oct_lut_enable = false;
  return p;
}

// The colour conversion is set up once before the loop, so the time measured is that of filling
// the grid.
void BM_Generate3DLut33(benchmark::State& state) {
  CRawDevelopment* development = CRawDevelopment::GetInstance();
  const ColorParam colour = Graded();
  // Filled together with the control block, and declared outside the loop so that it lives through
  // all the generate3DLut calls.
  RawDevColorParam holder;
  tolvane_dev::RawDevControlColorConv control{};
  InitColorConvControl(&control, false);
  CLutManager::GetInstance()->getRawDevColorParam(&control, &colour, &holder, 3200, 16, 1);
  // 33 * 33 * 33 is 35,937 grid points, and three floats for each make 107,811. Allocating them
  // once keeps the allocation out of the timing.
  std::vector<float> table(33 * 33 * 33 * 3);
  for (auto _ : state) {
    if (!development->generate3DLut(33, &control, table.data(), false, false, 3, 0.0f, 1.0f)) {
      state.SkipWithError("generation failed");
      break;
    }
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
  // One item is one grid point, so items/s reads as points per second.
  state.SetItemsProcessed(state.iterations() * 33 * 33 * 33);
}
BENCHMARK(BM_Generate3DLut33)->Unit(benchmark::kMillisecond);

void BM_ExportCube33(benchmark::State& state) {
  // mkdtemp writes the chosen name over the six X characters, so the string must be writable, and
  // the folder path is taken from it only afterwards.
  std::string pattern = (fs::temp_directory_path() / "bench-lut-export.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  const ColorParam colour = Graded();
  corvel::IRawDevelopment::PostLut post;
  post.format = 0;
  post.title = "bench";
  CRawDevelopment* development = CRawDevelopment::GetInstance();
  int n = 0;
  for (auto _ : state) {
    // The counter gives each export a new name within this run.
    const fs::path target = folder / ("lut" + std::to_string(n++) + ".cube");
    if (development->ExportLook(&colour, target.wstring(), 2, boost::any(post)) != corvel::rc::OK) {
      state.SkipWithError("export failed");
      break;
    }
    // Deleting the file is kept out of the timing, and the error_code overload stops a failed
    // removal from throwing.
    state.PauseTiming();
    std::error_code ec;
    fs::remove(target, ec);
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_ExportCube33)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
