// The grading panel's recomputation: one slotDataChange per slider step
// with the 3D LUT view hidden (goal: under 2 ms), and the N = 33 lattice the
// real engine fills for the view.
#include "ClipViewer/clutview.h"
#include "Engine/ParameterMng/parametermng.h"
#include "ParameterSetting/cparametersetting.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/parametercinemawidget.h"

#include <FakeRawDevelopment.h>
#include <GuiMedia.h>

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

// One Kelvin slider step on the cinema tab, without its change signal.
void stepKelvin(CParameterSetting& panel, int kelvin) {
  CinemaTemplateData data;
  panel.form().m_cinemaWidget->getParam(&data.param);
  data.param.input.kelvin = kelvin;
  const bool blocked = panel.form().m_cinemaWidget->blockSignals(true);
  panel.form().m_cinemaWidget->setTemplateData(&data);
  panel.form().m_cinemaWidget->blockSignals(blocked);
}

void BM_SlotDataChangeViewHidden(benchmark::State& state) {
  fakes::FakeRawDevelopment raw;
  CParameterSetting panel;
  panel.setRawDevelopment(&raw);
  CLutView view;  // set but not shown: no lattice export
  panel.setLutView(&view);
  ParameterDataNotifier holder;
  panel.slotCurrentClipChanged(nullptr, &holder);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stepKelvin(panel, 3000 + 10 * (step++ % 1000));
    state.ResumeTiming();
    panel.slotDataChange();
    benchmark::DoNotOptimize(holder.currentParam().ict_kelvin_to);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlotDataChangeViewHidden)->Unit(benchmark::kMicrosecond);

void BM_LatticeFill33(benchmark::State& state) {
  guimedia::Engine engine;
  corvel::IRawDevelopment* development = nullptr;
  if (!engine.ok() || corvel::Failed(engine.host()->GetRawDevelopment(&development)) || development == nullptr) {
    state.SkipWithError("the engine did not start");
    return;
  }
  CLutView view;
  ColorParam colour;
  colour.ict_gain_enable = true;
  colour.ict_gain0 = colour.ict_gain1 = colour.ict_gain2 = 0.5f;
  for (auto _ : state) {
    if (view.fillFromEngine(development, colour) != corvel::rc::OK) state.SkipWithError("ExportLook failed");
    benchmark::DoNotOptimize(view.lattice()[3 * 33 * 33 * 16]);
  }
  state.SetItemsProcessed(state.iterations() * 33 * 33 * 33);
}
BENCHMARK(BM_LatticeFill33)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  // The panel's settings, templates and property files go to a home of the
  // run's own.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
