// The viewer's picture area painting a 4096 x 2160 frame into a 1920 x 1080
// widget (goal 10 ms a frame): fitted (the whole frame scaled), at 100 %
// (the visible part only) and in split mode (two frames), each with the
// paint hand-off, as the viewer repaints every frame of its view at once.
// Beside it, QImage's own nearest-pixel scaling of the same frame into a
// new image.
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/viewlayout.h"
#include "Engine/paintwakeup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

QImage Frame(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb((x + seed) & 255, y & 255, (x ^ y) & 255);
  }
  return image;
}

// range(0): 0 fitted, 1 at 100 %, 2 split.
void BM_PaintUhdIntoHd(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  ViewLayout layout;
  PaintWakeup wakeup;
  CViewRadar area;
  CViewRadar partner;
  area.setViewLayout(&layout);
  partner.setViewLayout(&layout);
  area.setPartner(&partner);
  partner.setPartner(&area);
  area.setPaintWakeup(&wakeup);
  partner.setShown(false);
  area.resize(1920, 1080);
  area.show();
  QApplication::processEvents();
  area.setLayoutActive(true);
  area.resetView();
  area.setSplitMode(mode == 2);
  const QImage frames[] = {Frame(4096, 2160, 0), Frame(4096, 2160, 17)};
  layout.clipFrameWidth = 4096;
  partner.setFrame(&frames[1], {}, false);
  area.setFrame(&frames[0], {}, true);
  area.grab();
  if (mode == 1) area.setViewMode(100);
  QImage target(1920, 1080, QImage::Format_RGB32);
  int i = 0;
  for (auto _ : state) {
    area.setFrame(&frames[i++ & 1], {}, true);
    area.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  if (area.paintState() != 2) state.SkipWithError("the paint did not complete the hand-off");
}
BENCHMARK(BM_PaintUhdIntoHd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// QImage's nearest-pixel scaling alone, for comparison.
void BM_QImageScaleOnly(benchmark::State& state) {
  const QImage frame = Frame(4096, 2160, 0);
  for (auto _ : state) {
    QImage scaled = frame.scaled(1920, 1012, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
}
BENCHMARK(BM_QImageScaleOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
