// The cinema tab's template load with every section changing (goal under
// 50 ms per load), counting the change signals it emits (one per load).
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/parametercinemawidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

namespace {

// Two sets that differ in every section; the loads alternate between them.
void makeSets(ParameterCinemaWidget& tab, CinemaTemplateData& a, CinemaTemplateData& b) {
  // a takes the tab's own current values and b starts as a copy of them, so a param field not set
  // below is equal in both sets.
  tab.getTemplateData(&a);
  b.param = a.param;
  // Negating a's flag guarantees a difference whatever state the tab starts in.
  b.param.cdl.check = !a.param.cdl.check;
  b.param.cdl.contrast = 0.3;
  b.param.cdl.brightness = -0.2;
  for (int i = 0; i < 3; ++i) {
    b.param.cdl.slope[i] = 1.2 + 0.1 * i;
    b.param.cdl.offset[i] = 0.05 * i;
    b.param.cdl.power[i] = 0.9;
    // The three gains become 0.5, 0.25 and 0.
    b.param.input.linearGain[i] = 0.5 - 0.25 * i;
  }
  b.param.cdl.saturation = 1.3;
  b.param.input.exposure = 1600;
  b.param.input.sharpness = 150;
  b.param.input.checkInput = !a.param.input.checkInput;
  b.param.input.vpCheck = !a.param.input.vpCheck;
  b.param.input.lut.editCheck = !a.param.input.lut.editCheck;
  b.param.viewer.check = !a.param.viewer.check;
}

void BM_CinemaTabTemplateLoad(benchmark::State& state) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  // HOME points at the temporary folder before the tab exists, and the inner block destroys the
  // tab before HOME is put back.
  qputenv("HOME", home.path().toUtf8());
  {
    ParameterCinemaWidget tab;
    CinemaTemplateData a;
    CinemaTemplateData b;
    makeSets(tab, a, b);
    long long emitted = 0;
    QObject::connect(&tab, &ParameterCinemaWidget::sigUserControlDataChange, &tab, [&emitted] { ++emitted; });
    long long loads = 0;
    for (auto _ : state) {
      // The tab already holds a's values, so the first load (loads = 0) is b; starting with a
      // would load what is already there and not be a change.
      tab.setTemplateData((loads % 2) == 0 ? &b : &a);
      ++loads;
    }
    // The guard avoids a division by zero when no load ran.
    state.counters["signals_per_load"] = loads > 0 ? static_cast<double>(emitted) / static_cast<double>(loads) : 0.0;
    if (emitted != loads) state.SkipWithError("a load did not emit exactly one change signal");
  }
  qputenv("HOME", oldHome);
}
BENCHMARK(BM_CinemaTabTemplateLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is only the default; a platform set by the caller wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
