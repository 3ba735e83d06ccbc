// The clip catalogues over the catalogue tests' fake engine (500 clips in
// ten folders, 1920 x 1080 gradient stills made at once): clips per second
// of the PDF (one and three stills per block) and of the CSV, and the
// resident memory the run adds (sampled after every clip: flat when block
// data and clip objects go after each clip); the preview's three stills on
// the GUI thread. Under AddressSanitizer run with quarantine_size_mb=0:
// its quarantine of freed blocks otherwise reads as growth.
#include "CatalogueRig.h"

#include "Tools/clipmetawidget.h"
#include "Tools/genpdfthread.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kFolders = 10;
constexpr int kClipsPerFolder = 50;

double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0.0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0.0;
  return fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

catalogue::ClipPlan benchClip(int folder, int index) {
  catalogue::ClipPlan plan;
  plan.name = L"F" + std::to_wstring(folder) + L"C" + std::to_wstring(1000 + index);
  plan.rows = {{L"Start", L"00:00:10:00"}, {L"Duration", L"00:00:02:00"}, {L"Camera", L"Cam A"},
               {L"Resolution", L"1920x1080"}, {L"Scene", L"12"}, {L"Take", L"3"}};
  plan.startFrame = 240;
  return plan;
}

struct BenchTree {
  BenchTree() {
    for (int f = 0; f < kFolders; ++f) {
      const QString folder = tree.addFolder(QStringLiteral("F%1").arg(f));
      for (int c = 0; c < kClipsPerFolder; ++c) tree.addClip(folder, benchClip(f, c));
    }
    tree.install(host);
  }
  ~BenchTree() { PdfManager::clearEngineOverride(); }
  catalogue::CatalogueHost host;
  catalogue::FakeTree tree;
};

// mode 1 PDF (range(0): layout), mode 2 CSV.
void runCatalogueBench(benchmark::State& state, int mode) {
  BenchTree rig;
  catalogConfig config;
  config.metaKeys = {QStringLiteral("Start"), QStringLiteral("Duration"), QStringLiteral("Camera"),
                     QStringLiteral("Resolution"), QStringLiteral("Scene")};
  config.layout = mode == 1 ? static_cast<int>(state.range(0)) : 0;
  config.pdfPath = rig.tree.dir.path() + (mode == 1 ? QStringLiteral("/bench.pdf") : QStringLiteral("/bench.csv"));
  double growth = 0.0;
  double lateGrowth = 0.0;
  for (auto _ : state) {
    PdfManager manager;
    const double before = residentMb();
    double at100 = 0.0;
    double peak = before;
    int handled = 0;
    QObject::connect(&manager, &PdfManager::sigCurClip, [&](int, const QString&) {
      ++handled;
      const double now = residentMb();
      peak = std::max(peak, now);
      if (handled == 100) at100 = now;
    });
    const bool ok = mode == 1 ? manager.generatePdf(rig.tree.root, config)
                              : manager.generateCsv(rig.tree.root, config.pdfPath);
    if (!ok) state.SkipWithError("the catalogue was not written");
    growth = peak - before;
    lateGrowth = peak - at100;
  }
  state.counters["clips_per_s"] =
      benchmark::Counter(static_cast<double>(kFolders * kClipsPerFolder), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rss_growth_MB"] = growth;
  state.counters["rss_after_clip100_MB"] = lateGrowth;
}

void BM_PdfCatalogue(benchmark::State& state) { runCatalogueBench(state, 1); }
void BM_CsvCatalogue(benchmark::State& state) { runCatalogueBench(state, 2); }

// setClip of the preview: the three synchronous stills before the dialog shows.
void BM_PreviewStills(benchmark::State& state) {
  catalogue::CatalogueHost host;
  catalogue::FakeTree tree;
  tree.addClip(tree.root, benchClip(0, 0));
  tree.install(host);
  QList<CClipDataNotifier*> clips = tree.clipsOf(tree.root);
  std::unique_ptr<CClipDataNotifier> clip(clips.takeFirst());
  ClipMetaWidget widget;
  widget.resize(620, 300);
  for (auto _ : state) widget.setClip(clip.get(), {QStringLiteral("Start")}, 1);
  PdfManager::clearEngineOverride();
}

BENCHMARK(BM_PdfCatalogue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PreviewStills)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
