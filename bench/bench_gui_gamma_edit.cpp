// Live editing in the gamma editor window, end to end into the running
// engine (goal: under 16 ms a step, so drags keep 60 Hz):
// - one live move of a Wex marker: the gamma's points, its 65536-entry
//   table, Add1DLut into the engine's RAW development object and the signal
//   the grading panel follows;
// - one slider step of a classic gamma: AddUserGamma (the engine samples the
//   curve into its LUT) and the same signal.
#include "BenchSupport.h"
#include "GammaData.h"
#include "GammaEditor.h"
#include "GammaTree.h"
#include "GuiMedia.h"
#include "WexCurveControlWidget.h"
#include "WexCurveEditor.h"
#include "WexGammaData.h"
#include "CommonUi/valuecontrols.h"

#include <benchmark/benchmark.h>

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QApplication>
#include <QSpinBox>
#include <QTreeWidget>

#include <memory>

namespace {

struct EditorOnEngine {
  guimedia::Engine engine;
  GammaEditor editor;
  int announced = 0;

  EditorOnEngine() {
    corvel::IRawDevelopment* raw = nullptr;
    if (engine.ok()) engine.host()->GetRawDevelopment(&raw);
    editor.setRawDevelopment(raw);
    QObject::connect(&editor, &GammaEditor::sigGammaDataChanged, [this] { ++announced; });
    editor.resize(1334, 926);
    editor.show();
    QCoreApplication::processEvents();
  }
  bool ok() const { return editor.rawDevelopment() != nullptr; }
};

void BM_WexMarkerMoveIntoEngine(benchmark::State& state) {
  EditorOnEngine rig;
  if (!rig.ok()) {
    state.SkipWithError("no engine");
    return;
  }
  auto gamma = WexGammaData::wexGammaFromParameters(QStringLiteral("BenchWex"), WexCurvePower, 600, 105, 40, 3, 5, 1, 2);
  QTreeWidgetItem* item = rig.editor.addWexItem(rig.editor.rootItem(), gamma);
  rig.editor.treeWidget()->setCurrentItem(item);
  auto* editor = rig.editor.findChild<WexCurveEditor*>(QStringLiteral("m_wexEditor"));
  WexCurveControlWidget* marker = editor->whiteLimitMarker();
  double y = 100;
  benchsupport::Steady(state, [&] {
    y = y > 104 ? 96 : y + 0.5;
    marker->dataPos.setY(y);
    emit marker->dataChanged(false);
    QCoreApplication::processEvents();  // the queued report reaches the gamma, which registers its table
  });
  state.counters["announced"] = rig.announced;
}
BENCHMARK(BM_WexMarkerMoveIntoEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClassicSliderStepIntoEngine(benchmark::State& state) {
  EditorOnEngine rig;
  if (!rig.ok()) {
    state.SkipWithError("no engine");
    return;
  }
  auto gamma = std::make_shared<GammaData>(QStringLiteral("BenchClassic"));
  gamma->params().highlightClip = true;
  gamma->params().peak = 1000;
  gamma->conf().eotf = 1;
  gamma->conf().ootf = 1;
  QTreeWidgetItem* item = rig.editor.addGammaItem(rig.editor.rootItem(), gamma);
  rig.editor.treeWidget()->setCurrentItem(item);
  rig.editor.slotCurrentGammaDataChange(gamma.get());
  auto* gain = rig.editor.findChild<SmallWidget*>(QStringLiteral("m_sliderGain"));
  double value = 0;
  benchsupport::Steady(state, [&] {
    value = value > 5 ? -5 : value + 0.1;
    gain->spinBox()->setValue(value);
  });
  state.counters["announced"] = rig.announced;
}
BENCHMARK(BM_ClassicSliderStepIntoEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
