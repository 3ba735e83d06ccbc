// The gamma editor's library folder: loadGroupData of 200 gammas (100
// classic, 100 Wex, each Wex gamma building and registering its 65536-entry
// table) with 40 groups, and saveGroupData of the same library. The folder
// lives under a temporary HOME.
#include "BenchSupport.h"
#include "FakeRawDevelopment.h"
#include "GammaData.h"
#include "GammaEditor.h"
#include "GroupData.h"
#include "WexGammaData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

namespace {

// Writes the library once: 200 .curve documents and a group.xml.
void writeLibrary() {
  // Both benchmarks call this, and the library may run a benchmark function several times to
  // settle its iteration count. The flag keeps one copy of the files under HOME for the whole
  // process.
  static bool written = false;
  if (written) return;
  written = true;
  GammaEditor editor;
  // Entries alternate, classic at even indices and Wex at odd ones, and the vector keeps the
  // gammas alive while groups are given raw pointers to them.
  std::vector<std::shared_ptr<BaseGammaData>> held;
  for (int i = 0; i < 100; ++i) {
    auto classic = std::make_shared<GammaData>(QStringLiteral("Cls%1").arg(i));
    classic->params().gain = static_cast<float>(i % 10);
    classic->params().peak = 100;
    editor.addGammaItem(editor.rootItem(), classic);
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Wex%1").arg(i));
    editor.addWexItem(editor.rootItem(), wex);
    held.push_back(classic);
    held.push_back(wex);
  }
  for (int g = 0; g < 40; ++g) {
    auto group = std::make_unique<GroupData>();
    group->setName(QStringLiteral("Group%1").arg(g));
    for (int place = 0; place < GroupData::kPlaces; ++place) {
      // Group g starts at entry g * 5, so group 1 starts at 5 and group 39 at 195. The modulo
      // wraps a place beyond 199 to the front.
      group->setGamma(place, held[static_cast<std::size_t>((g * 5 + place) % 200)].get());
    }
    editor.appendGroup(std::move(group));
  }
  editor.saveGroupData();
}

void BM_LoadGroupData200(benchmark::State& state) {
  writeLibrary();
  fakes::FakeRawDevelopment raw;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass loads into a fresh editor. Building and destroying it falls into the paused
    // stretches, so loadGroupData is what gets timed.
    auto editor = std::make_unique<GammaEditor>();
    editor->setRawDevelopment(&raw);
    state.ResumeTiming();
    editor->loadGroupData();
    benchmark::DoNotOptimize(editor->rootItem()->childCount());
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadGroupData200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveGroupData200(benchmark::State& state) {
  writeLibrary();
  fakes::FakeRawDevelopment raw;
  GammaEditor editor;
  editor.setRawDevelopment(&raw);
  editor.loadGroupData();
  for (auto _ : state) benchmark::DoNotOptimize(editor.saveGroupData());
}
BENCHMARK(BM_SaveGroupData200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // HOME must change before an editor reads or writes the library. An inherited XDG variable could
  // still lead code that honours it outside this folder, so both are cleared. The folder is
  // removed when main returns, after the application object is gone.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  qunsetenv("XDG_CONFIG_HOME");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
