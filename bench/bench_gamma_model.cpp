// The parametric user gamma: what each live marker move costs (the curve's
// update, the rebuilt point list and the 65536-entry table the engine gets),
// its parts, and the conversion into a classic gamma for free editing.
#include "GammaData.h"
#include "WexGammaData.h"

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<WexGammaData> Gamma(int type) {
  auto gamma = type == WexCurveMarvix ? WexGammaData::newWexGamma("Bench")
                                      : WexGammaData::wexGammaFromParameters("Bench", type, 800, 109, 30, 1, 5, 1, 2);
  gamma->rebuildPoints();
  return gamma;
}

void BM_RebuildPoints(benchmark::State& state) {
  const auto gamma = Gamma(static_cast<int>(state.range(0)));
  for (auto _ : state) gamma->rebuildPoints();
}
BENCHMARK(BM_RebuildPoints)->Arg(WexCurveMarvix)->Arg(WexCurveLog)->Arg(WexCurvePower)->Unit(benchmark::kMicrosecond);

void BM_BuildTable(benchmark::State& state) {
  const auto gamma = Gamma(WexCurveMarvix);
  for (auto _ : state) {
    gamma->buildTable();
    benchmark::DoNotOptimize(gamma->table().data());
  }
}
BENCHMARK(BM_BuildTable)->Unit(benchmark::kMicrosecond);

// One live drag step of the gray marker: the curve solves its numbers again,
// the point list is rebuilt and the table built for the engine.
void BM_LiveGrayMove(benchmark::State& state) {
  const auto gamma = Gamma(static_cast<int>(state.range(0)));
  bool up = false;
  for (auto _ : state) {
    up = !up;
    gamma->grayChanged(up ? 26.0 : 25.0, false);
    gamma->buildTable();
    benchmark::DoNotOptimize(gamma->table().data());
  }
}
BENCHMARK(BM_LiveGrayMove)->Arg(WexCurveMarvix)->Arg(WexCurveLog)->Arg(WexCurvePower)->Unit(benchmark::kMicrosecond);

// One live drag step of the white marker.
void BM_LiveWhiteMove(benchmark::State& state) {
  const auto gamma = Gamma(WexCurveMarvix);
  bool up = false;
  for (auto _ : state) {
    up = !up;
    gamma->whiteLimitChanged(up ? 105.0 : 108.0, false);
    gamma->buildTable();
    benchmark::DoNotOptimize(gamma->table().data());
  }
}
BENCHMARK(BM_LiveWhiteMove)->Unit(benchmark::kMicrosecond);

void BM_ToGammaData(benchmark::State& state) {
  const auto gamma = Gamma(WexCurveMarvix);
  for (auto _ : state) benchmark::DoNotOptimize(gamma->toGammaData());
}
BENCHMARK(BM_ToGammaData)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
