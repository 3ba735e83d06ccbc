#include "ScopeTests.h"

#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "Engine/paintwakeup.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The three panels shown on the test platform, registered with a
// calculation and a wake-up block of their own.
struct HandOffRig {
  HandOffRig() {
    wave = std::make_unique<DisplayWaveForm>();
    histogram = std::make_unique<DisplayHistoGram>();
    vector = std::make_unique<DisplayVecscope>();
    for (CScopePanel* panel : panels()) {
      panel->resize(400, 260);
      panel->setViewer(&wakeup);
      panel->show();
      panel->slotVisibilityChanged(true);
    }
    wave->slotModeChanged(0);
    histogram->slotModeChanged(0);
    vector->slotModeChanged(0);
    calc.setWaveformDisplay(wave.get());
    calc.setHistogramDisplay(histogram.get());
    calc.setVecscopeDisplay(vector.get());
  }
  ~HandOffRig() {
    calc.setWaveformDisplay(nullptr);
    calc.setHistogramDisplay(nullptr);
    calc.setVecscopeDisplay(nullptr);
  }
  std::vector<CScopePanel*> panels() const { return {wave.get(), histogram.get(), vector.get()}; }
  int pending() {
    std::lock_guard<std::mutex> lock(wakeup.mutex);
    return wakeup.pending;
  }

  PaintWakeup wakeup;
  std::unique_ptr<DisplayWaveForm> wave;
  std::unique_ptr<DisplayHistoGram> histogram;
  std::unique_ptr<DisplayVecscope> vector;
  CalculateRGBThread calc;
};

QImage frameNumber(int n) {
  return scopetest::makeFrame(64, 36, [n](int x, int y) { return qRgb((x * 4 + n) & 255, (y * 7) & 255, n & 255) & 0xFFFFFFU; });
}

}  // namespace

// A shown frame: every shown panel's view waits at 5, the data arrives, the
// paint sets 2 and signals the viewer once per view.
void ScopeHandOffThreadedTest::shownFrameIsPaintedAndSignalled() {
  HandOffRig rig;
  QVERIFY(QTest::qWaitForWindowExposed(rig.wave.get(), guitest::kWaitMs));
  QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  const int before = rig.pending();
  rig.calc.frameShown(frameNumber(1), 0);
  for (CScopePanel* panel : rig.panels()) {
    QCOMPARE(panel->paintState(0), 5);
    QCOMPARE(panel->paintState(1), 1);  // the After view is hidden in mode 0
  }
  QVERIFY(!rig.calc.displaysReady());
  QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  for (CScopePanel* panel : rig.panels()) QCOMPARE(panel->paintState(0), 2);
  QCOMPARE(rig.pending() - before, 3);
  QTRY_VERIFY_WITH_TIMEOUT(rig.wave->beforeView()->hasData(), guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(rig.histogram->beforeView()->hasData(), guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(rig.vector->beforeView()->hasData(), guitest::kWaitMs);

  // A worker thread reading the states (and resetting them now and then)
  // while the GUI thread hands over and paints frames: no race, no
  // deadlock, every frame painted.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread worker([&] {
    int n = 0;
    while (!stop.load()) {
      {
        std::unique_lock<std::mutex> lock(rig.wakeup.mutex);
        // The viewer's order: the block's mutex, then the panel list's.
        (void)rig.calc.displaysReady();
        rig.wakeup.pending = 0;
      }
      if (++n % 64 == 0) rig.calc.resetPaintStates();
      reads.fetch_add(1);
      std::this_thread::yield();
    }
  });
  constexpr int kFrames = 300;
  for (int i = 0; i < kFrames; ++i) {
    rig.calc.frameShown(frameNumber(i), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  }
  stop.store(true);
  worker.join();
  QVERIFY(reads.load() > 0);
  rig.calc.resetPaintStates();
  for (CScopePanel* panel : rig.panels()) QCOMPARE(panel->paintState(0), 0);
}

// Hidden panels and views store 1; nothing is computed while every panel is
// hidden; other view numbers are ignored.
void ScopeHandOffThreadedTest::hiddenPanelsStoreOne() {
  HandOffRig rig;
  rig.histogram->slotVisibilityChanged(false);
  rig.histogram->setPaintState(5, 0);
  QCOMPARE(rig.histogram->beforeView()->paintState(), 1);
  QCOMPARE(rig.histogram->paintState(0), 1);
  rig.wave->setPaintState(5, 1);  // the After view is hidden
  QCOMPARE(rig.wave->afterView()->paintState(), 1);
  rig.wave->setPaintState(5, 2);
  QCOMPARE(rig.wave->paintState(2), 1);
  rig.calc.resetPaintStates();
  QCOMPARE(rig.wave->paintState(0), 0);
  QCOMPARE(rig.histogram->beforeView()->paintState(), 1);
  // Every panel hidden: a frame sets nothing and is not computed.
  for (CScopePanel* panel : rig.panels()) panel->slotVisibilityChanged(false);
  QVERIFY(!rig.calc.anyPanelShown());
  rig.calc.frameShown(frameNumber(2), 0);
  QTest::qWait(100);
  QVERIFY(!rig.wave->beforeView()->hasData());
  QVERIFY(rig.calc.displaysReady());
  // Shown again: the wake computes the viewer's current frame (the one
  // shown while the panels were hidden was not kept).
  rig.wave->slotVisibilityChanged(true);
  rig.calc.wake();
  QTest::qWait(100);
  QVERIFY(!rig.wave->beforeView()->hasData());
  rig.calc.wake(frameNumber(2), 0);
  QTRY_VERIFY_WITH_TIMEOUT(rig.wave->beforeView()->hasData(), guitest::kWaitMs);
  QVERIFY(!rig.vector->beforeView()->hasData());
  rig.calc.frameShown(frameNumber(3), 0);
  QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  // Clearing drops the data.
  rig.calc.clearViews();
  QVERIFY(!rig.wave->beforeView()->hasData());
}

// The vectorscope target changes on the GUI thread while the calculation
// reads it for every frame (copied under the panel's lock).
void ScopeHandOffThreadedTest::targetChangesWhileFramesRun() {
  HandOffRig rig;
  rig.vector->onBtnVecscopeXYClicked();
  for (int i = 0; i < 60; ++i) {
    rig.calc.frameShown(frameNumber(i), 0);
    rig.vector->setColorSpace(i % 9, i % 10, (i & 1) != 0);
    if (i % 7 == 0) rig.vector->onBtnVecscopeUVClicked();
    if (i % 7 == 3) rig.vector->onBtnVecscopeXYClicked();
    QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  }
  QVERIFY(rig.vector->beforeView()->hasData());
}

// A panel going while frames are computed: the calculation lets go of it
// first and keeps feeding the others.
void ScopeHandOffThreadedTest::panelGoesWhileFramesRun() {
  HandOffRig rig;
  for (int i = 0; i < 20; ++i) {
    rig.calc.frameShown(frameNumber(i), 0);
    if (i == 10) rig.vector.reset();
    QTRY_VERIFY_WITH_TIMEOUT(rig.calc.displaysReady(), guitest::kWaitMs);
  }
  QVERIFY(rig.wave->beforeView()->hasData());
  QCOMPARE(rig.wave->scopeThread(), &rig.calc);
}
