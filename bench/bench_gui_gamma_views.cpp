// The gamma editor's views: a full paint of the classic curve view 1920
// pixels wide with five comparison gammas (goal: under 30 ms), and a
// repaint of the Wex plot after a marker move (goal: under 16 ms). The
// views paint into an image of their size, as a repaint does.
#include "BenchSupport.h"
#include "GammaData.h"
#include "UiGamma.h"
#include "WexCurveControlWidget.h"
#include "WexCurveEditor.h"
#include "WexCurveWidget.h"
#include "WexGammaData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<GammaData> freeGamma(double bend) {
  auto g = std::make_unique<GammaData>(QStringLiteral("Bench"));
  g->conf().mode = 2;
  g->params().DataMode = 1;
  for (int i = 0; i <= 20; ++i) {
    const double x = i / 20.0;
    g->params().knots.emplace_back(x, std::pow(x, bend));
  }
  g->feedUserGamma();
  return g;
}

void BM_UiGammaPaint1920FiveCompares(benchmark::State& state) {
  auto current = freeGamma(0.45);
  std::vector<std::unique_ptr<GammaData>> compares;
  QList<GammaData*> list;
  for (int i = 0; i < 5; ++i) {
    compares.push_back(freeGamma(0.3 + 0.1 * i));
    list.append(compares.back().get());
  }
  UiGamma view;
  view.resize(1920, 1080);
  CUserGamma::UserGammaConf conf;
  conf.mode = 2;
  view.setViewConf(conf);
  view.slotSetDataRange(0, 0, 1, 1);
  view.slotViewRect(-0.1, -0.1, 1.2, 1.2);
  view.setCurrentGamma(current.get());
  view.setCompareGammas(list);
  view.setCompareColors({Qt::blue, Qt::darkGreen, Qt::darkCyan, Qt::magenta, Qt::darkYellow});
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  benchsupport::Steady(state, [&] {
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  });
}
BENCHMARK(BM_UiGammaPaint1920FiveCompares)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WexPlotRepaintAfterMarkerMove(benchmark::State& state) {
  auto gamma = WexGammaData::wexGammaFromParameters(QStringLiteral("Bench"), WexCurvePower, 600, 105, 40, 3, 5, 1, 2);
  WexCurveEditor editor;
  editor.resize(1280, 720);
  editor.show();
  QCoreApplication::processEvents();
  editor.setGammaData(gamma.get());
  gamma->rebuildPoints();
  WexCurveWidget* plot = editor.curveWidget();
  WexCurveControlWidget* marker = editor.whiteLimitMarker();
  QImage target(plot->size(), QImage::Format_ARGB32_Premultiplied);
  double y = 100;
  benchsupport::Steady(state, [&] {
    y = y > 104 ? 96 : y + 0.5;
    marker->dataPos.setY(y);
    emit marker->dataChanged(false);
    QCoreApplication::processEvents();  // the queued report reaches the gamma, which rebuilds its points
    plot->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  });
}
BENCHMARK(BM_WexPlotRepaintAfterMarkerMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
