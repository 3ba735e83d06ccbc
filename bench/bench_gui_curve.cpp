// The tone-curve editor under a drag: every mouse move moves the selected
// knot, re-solves the natural spline, samples 256 values and emits the table
// (goal: 10,000 steps well under 0.2 s in a Release build). Beside it the
// spline alone (solve + 256 samples) and scipy's natural cubic spline on the
// same knots, timed by python's timeit (skipped when python3-scipy is
// missing).
#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/cnaturalspline.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStringList>

#include <vector>

namespace {

// Knots 0, 40, 90, 140, 190, 255 on a gentle S.
const std::vector<std::pair<double, double>> kKnots = {{0, 0},     {40, 30},   {90, 85},
                                                       {140, 150}, {190, 215}, {255, 255}};

void BM_CurveEditorDrag10000Steps(benchmark::State& state) {
  CCurveAdjustment editor;
  editor.setKnots({kKnots});
  long emitted = 0;
  QObject::connect(&editor, &CCurveAdjustment::sigLUTCurveChanged, [&](void*) { ++emitted; });
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&editor, &event);
  };
  for (auto _ : state) {
    send(QEvent::MouseButtonPress, QPoint(10 + 140, 290 - 150), Qt::LeftButton);
    for (int step = 0; step < 10000; ++step) {
      // Back and forth between x 100 and 180, y following.
      const int x = 100 + (step % 80 < 40 ? step % 40 : 40 - step % 40) * 2;
      send(QEvent::MouseMove, QPoint(10 + x, 290 - (x + 10)), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, QPoint(10 + 140, 290 - 150), Qt::NoButton);
  }
  benchmark::DoNotOptimize(emitted);
  state.counters["steps/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurveEditorDrag10000Steps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplineSolveAndSample256(benchmark::State& state) {
  CNaturalSpline spline(0, 0, 255, 255);
  for (std::size_t i = 1; i + 1 < kKnots.size(); ++i) spline.insertKnot(kKnots[i].first, kKnots[i].second);
  double out[256];
  int flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    spline.moveKnot(3, 140, 150 + flip);  // re-solves
    spline.sample(0, 256, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SplineSolveAndSample256)->Unit(benchmark::kMicrosecond);

// scipy.interpolate.CubicSpline(bc_type='natural') built and evaluated at
// 0..255 on the same knots; the time per call comes from timeit.
void BM_ScipyNaturalSplineSolveAndSample256(benchmark::State& state) {
  const char* script = R"(
import timeit, sys
try:
    import numpy as np
    from scipy.interpolate import CubicSpline
except ImportError:
    sys.exit(3)
x = [0, 40, 90, 140, 190, 255]
y = [0, 30, 85, 150, 215, 255]
xs = np.arange(256, dtype=float)
n = 2000
t = timeit.timeit(lambda: CubicSpline(x, y, bc_type='natural')(xs), number=n)
print(t / n)
)";
  double perCall = -1;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    QProcess process;
    process.start(QString::fromLatin1(python), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!process.waitForStarted() || !process.waitForFinished(120000) || process.exitCode() != 0) continue;
    bool ok = false;
    perCall = process.readAllStandardOutput().trimmed().toDouble(&ok);
    if (ok) break;
    perCall = -1;
  }
  if (perCall < 0) {
    state.SkipWithError("no python3 with python3-scipy");
    return;
  }
  for (auto _ : state) state.SetIterationTime(perCall);
}
BENCHMARK(BM_ScipyNaturalSplineSolveAndSample256)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
