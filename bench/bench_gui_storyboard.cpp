// The storyboard: the init prefill of 1,000 tiles (the manager's
// initItemWidgets at start-up), and showing a playlist of 1,000 items in
// the prefilled row.
#include "EDL/graphview.h"
#include "Engine/Playlist/playlist.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// Times two uses of GraphView: filling a fresh view's tile pool, and showing a playlist in a view
// whose pool was filled beforehand. Both use kTiles as the size and check the count reached, so a
// run that ends with a different count reports an error instead of a time.
constexpr int kTiles = 1000;

void BM_InitPrefill1000Tiles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<GraphView>();
    state.ResumeTiming();
    view->initItemWidgets(kTiles);
    benchmark::DoNotOptimize(view->poolSize());
    // Checking and destroying the filled view stay off the clock.
    state.PauseTiming();
    if (view->poolSize() != kTiles) state.SkipWithError("pool not filled");
    view.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitPrefill1000Tiles)->Unit(benchmark::kMillisecond);

void BM_ShowPlaylist1000Tiles(benchmark::State& state) {
  GraphView view;
  view.initItemWidgets(kTiles);
  const auto playlist = QSharedPointer<Playlist>::create("PL1", QString(), "bench", "01:00:00:00");
  for (int i = 0; i < kTiles; ++i) {
    PlaylistItem item;
    // Zero-padded to three digits, so i = 7 gives A007C001.
    item.clipName = QStringLiteral("A%1C001").arg(i, 3, 10, QLatin1Char('0'));
    playlist->appendItem(item);
  }
  for (auto _ : state) view.showPlaylist(playlist);
  if (view.rowCount() != kTiles) state.SkipWithError("row not filled");
}
BENCHMARK(BM_ShowPlaylist1000Tiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform plugin as it is built.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
