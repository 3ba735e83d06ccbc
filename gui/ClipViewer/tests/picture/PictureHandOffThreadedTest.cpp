// The picture area's part of the paint hand-off: paint states, the held
// delivery, and a worker thread against the GUI thread's paints.
#include "PictureTests.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using picturetest::AreaRig;
using picturetest::Delivery;
using picturetest::HeldFrame;
using picturetest::solidFrame;

void PictureHandOffThreadedTest::frameWithoutRepaintWaitsAtFiveUntilAsked() {
  AreaRig rig(QSize(320, 180));
  QVERIFY(rig.exposed);
  const QImage first = solidFrame(64, 36, Qt::red);
  rig.show(first);
  // A new frame size is laid out and painted at once.
  QCOMPARE(rig.area->paintState(), 2);
  QCOMPARE(rig.pending(), 1);
  const QImage second = solidFrame(64, 36, Qt::blue);
  rig.area->setFrame(&second, {}, false);
  QCOMPARE(rig.area->paintState(), 5);
  QTest::qWait(50);
  QCOMPARE(rig.area->paintState(), 5);
  QCOMPARE(rig.pending(), 1);
  // The viewer's repaint request paints it and signals once.
  rig.area->updateAllViews();
  QTRY_COMPARE_WITH_TIMEOUT(rig.area->paintState(), 2, guitest::kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(rig.pending(), 2, guitest::kWaitMs);
  QCOMPARE(rig.area->grab().toImage().pixel(160, 90), qRgb(0, 0, 255));
}

void PictureHandOffThreadedTest::hiddenAreaStaysAtOne() {
  AreaRig rig(QSize(320, 180));
  QVERIFY(rig.exposed);
  rig.area->setShown(false);
  QCOMPARE(rig.area->paintState(), 1);
  const QImage frame = solidFrame(64, 36, Qt::red);
  rig.area->setFrame(&frame, {}, true);
  QCOMPARE(rig.area->paintState(), 1);
  for (int state : {0, 2, 5}) {
    rig.area->setPaintState(state);
    QCOMPARE(rig.area->paintState(), 1);
  }
  QCOMPARE(rig.pending(), 0);
  // Shown again it is idle and paints the next frame.
  rig.area->setShown(true);
  QCOMPARE(rig.area->paintState(), 0);
  rig.area->setFrame(&frame, {}, true);
  QTRY_COMPARE_WITH_TIMEOUT(rig.area->paintState(), 2, guitest::kWaitMs);
}

void PictureHandOffThreadedTest::heldDeliveryIsReleased() {
  AreaRig rig(QSize(320, 180));
  QVERIFY(rig.exposed);
  const QImage frame = solidFrame(64, 36, Qt::red);
  Delivery first(new HeldFrame);
  rig.show(frame, first);
  QCOMPARE(first.use_count(), 2L);
  // Replaced by the next delivery.
  Delivery second(new HeldFrame);
  rig.show(frame, second);
  QCOMPARE(first.use_count(), 1L);
  QCOMPARE(second.use_count(), 2L);
  // Detached: the picture stays as a copy of its own.
  rig.area->detachFrame();
  QCOMPARE(second.use_count(), 1L);
  QVERIFY(!rig.area->heldBuffer());
  QVERIFY(!rig.area->frameImage().isNull());
  QVERIFY(rig.area->frameImage().constBits() != frame.constBits());
  // Released for a hidden area: the picture drawn from the delivery's
  // pixels goes with it (they are the player's again).
  Delivery third(new HeldFrame);
  rig.show(frame, third);
  rig.area->releaseHeldBuffer();
  QCOMPARE(third.use_count(), 1L);
  QVERIFY(rig.area->frameImage().isNull());
  rig.area->detachFrame();
  QVERIFY(rig.area->frameImage().isNull());
  // Reset: nothing held, nothing shown.
  Delivery fourth(new HeldFrame);
  rig.show(frame, fourth);
  rig.area->resetView();
  QCOMPARE(fourth.use_count(), 1L);
  QVERIFY(rig.area->frameImage().isNull());
  QCOMPARE(rig.layout.imageRect, QRect(0, 0, 0, 0));
  // A null image is dropped with its delivery.
  Delivery fifth(new HeldFrame);
  rig.area->setFrame(nullptr, fifth, true);
  const QImage none;
  rig.area->setFrame(&none, fifth, true);
  QCOMPARE(fifth.use_count(), 1L);
}

void PictureHandOffThreadedTest::workerAndPaintsThousandFrames() {
  AreaRig rig(QSize(320, 180));
  QVERIFY(rig.exposed);
  std::atomic<bool> stop{false};
  std::atomic<int> wakeups{0};
  std::set<int> seen;
  // The viewer's worker: waits on the block, reads the state without the
  // area's mutex, and resets it now and then with the block unlocked.
  std::thread worker([&] {
    int round = 0;
    while (!stop.load()) {
      {
        std::unique_lock<std::mutex> lock(rig.wakeup.mutex);
        if (rig.wakeup.condition.wait_for(lock, std::chrono::milliseconds(1), [&] { return rig.wakeup.pending > 0; })) {
          rig.wakeup.pending = 0;
          ++wakeups;
        }
      }
      seen.insert(rig.area->paintState());
      if (rig.area->isShownView() && ++round % 7 == 0) rig.area->setPaintState(0);
      (void)rig.area->frameImage().size();
    }
  });
  const QImage frames[] = {solidFrame(64, 36, Qt::red), solidFrame(80, 36, Qt::green)};
  for (int i = 0; i < 1000; ++i) {
    // Every tenth frame changes size, the others repaint at once.
    Delivery delivery(new HeldFrame);
    rig.area->setFrame(&frames[(i / 10) % 2], delivery, true);
    rig.area->refresh(true);
    if (i % 100 == 0) QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  stop = true;
  worker.join();
  QVERIFY(wakeups.load() > 0);
  for (int state : seen) QVERIFY2(state == 0 || state == 2 || state == 3 || state == 5, qPrintable(QString::number(state)));
  const int last = rig.area->paintState();
  QVERIFY2(last == 0 || last == 2, qPrintable(QString::number(last)));
}
