/*
 * Drives the clip viewer with numbered frames and button, slider and mouse input, and checks what
 * it paints, holds, cues and sends to a fake engine. Every test builds its own ViewerRig and goes
 * on only if the rig came up. Frames go in through the rig's deliver; results are read from the
 * picture's paint state and held buffer, from the position widgets, and from the call log of the
 * fake. That log keeps growing, so tests clear it just before the step whose calls they count.
 * Functions ending in _data supply the rows that Qt Test feeds to the test of the same name.
 */
#include "ClipViewerTests.h"
#include "EngineRig.h"
#include "LogCapture.h"
#include "ViewerProbe.h"
#include "ViewerRig.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <fendrel/DeliverBuffer.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using viewertest::Frame;
using viewertest::NumberedFrame;
using viewertest::ViewerRig;

void ViewerHandOffThreadedTest::twoHundredFramesEachPaintedOnceInOrder() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  // The recorder and the log capture must both exist before the first delivery, or early paints
  // and timeout messages would be missed.
  viewertest::PaintRecorder recorder(rig.viewer->viewRadar());
  testsupport::LogCapture log(2);
  std::vector<Frame> frames;
  // Each frame carries its index as its number, so the painted list can be compared with 0 to 199
  // directly.
  for (int i = 0; i < 200; ++i) frames.emplace_back(new NumberedFrame(i, rig.bridge->currentVersion()));
  QVERIFY(rig.deliver(frames));
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(i);
  // Every frame painted once, before the next was taken.
  QCOMPARE(recorder.painted, expected);
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
  // The shown frame's delivery is held, and only by the picture and the
  // suite's list.
  QCOMPARE(rig.viewer->viewRadar()->heldBuffer().get(), frames.back().get());
  QCOMPARE(frames.back().use_count(), 2L);
  // The first frame is back to the list's own reference, so the viewer let go of it once later
  // frames replaced it.
  QCOMPARE(frames.front().use_count(), 1L);
  // Drawn over the frame's own bytes, fitted keeping the aspect.
  QCOMPARE(rig.viewer->viewRadar()->frameImage().constBits(), frames.back()->GetPicture());
  const QRect target = rig.viewer->viewRadar()->targetRect();
  const QSize area = rig.viewer->viewRadar()->size();
  QVERIFY(target.width() == area.width() || target.height() == area.height());
  // An exact 64:36 fit makes both products equal; whole-pixel rounding needs some slack. A width
  // of 801 wants a height of 450.56; at 450 the products are 28836 and 28800, 36 apart. The limit
  // of 64 is worth one pixel of height.
  QVERIFY(qAbs(target.width() * 36 - target.height() * 64) <= 64);
}

void ViewerHandOffThreadedTest::stampFeatureBitsDoNotResendTheSetting_data() {
  QTest::addColumn<std::uint32_t>("bits");
  QTest::addColumn<bool>("stale");
  QTest::addColumn<int>("sends");
  QTest::newRow("plain stamp") << 0U << false << 0;
  QTest::newRow("0x08000000") << 0x08000000U << false << 0;
  QTest::newRow("0x04000000") << 0x04000000U << false << 0;
  // 0x0C000000 is the two single bits above combined.
  QTest::newRow("both bits") << 0x0C000000U << false << 0;
  // A stamp of an older setting: each frame sends the setting again.
  QTest::newRow("older version") << 0x08000000U << true << 10;
}

void ViewerHandOffThreadedTest::stampFeatureBitsDoNotResendTheSetting() {
  QFETCH(std::uint32_t, bits);
  QFETCH(bool, stale);
  QFETCH(int, sends);
  ViewerRig rig;
  QVERIFY(rig.ok);
  // The setting went once, when the clip was readied.
  rig.bridge->sendColorSetting(1);
  // Proves that the setting did go out; the clear that follows leaves only repeated sends for the
  // final count.
  QCOMPARE(rig.fake->log.Count("SetColorSetting"), 1);
  rig.fake->log.Clear();
  // Stale rows stamp one version below the current one. The feature bits are ORed in per frame, so
  // a stamp differs from the current version by its bits, its number or both.
  const std::uint32_t version = rig.bridge->currentVersion() - (stale ? 1U : 0U);
  std::vector<Frame> frames;
  for (int i = 0; i < 10; ++i) frames.emplace_back(new NumberedFrame(i, version | bits));
  QVERIFY(rig.deliver(frames));
  QCOMPARE(rig.viewer->viewRadar()->heldBuffer().get(), frames.back().get());
  QCOMPARE(rig.fake->log.Count("SetColorSetting"), sends);
}

void ViewerHandOffThreadedTest::framesThatAreNotDrawn_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<std::uint32_t>("bytesPerPixel");
  // Each row spoils one property only: a nonzero status with the usual 4 bytes per pixel, then
  // status 0 with 2 bytes.
  QTest::newRow("failed development") << 5 << 4U;
  QTest::newRow("monitor-output layout") << 0 << 2U;
}

// A failed frame or one of another pixel layout is taken (the player goes
// on) but not drawn: the picture keeps the last good frame.
void ViewerHandOffThreadedTest::framesThatAreNotDrawn() {
  QFETCH(int, status);
  QFETCH(std::uint32_t, bytesPerPixel);
  ViewerRig rig;
  QVERIFY(rig.ok);
  rig.bridge->sendColorSetting(1);
  rig.fake->log.Clear();
  testsupport::LogCapture log(2);
  // Both frames carry the current version, so the final check for no repeated setting depends on
  // the bad frame's status or layout alone.
  const Frame good(new NumberedFrame(1, rig.bridge->currentVersion()));
  const Frame bad(new NumberedFrame(2, rig.bridge->currentVersion(), status, 64, 36, bytesPerPixel));
  QVERIFY(rig.deliver({good, bad}));
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
  QCOMPARE(rig.viewer->viewRadar()->heldBuffer().get(), good.get());
  // The list passed to deliver was a temporary and is gone by now, so a count of 1 means that the
  // viewer kept no reference to the rejected frame.
  QCOMPARE(bad.use_count(), 1L);
  QCOMPARE(rig.fake->log.Count("SetColorSetting"), 0);
}

void ViewerHandOffThreadedTest::statesResetAfterASecondWithoutFrames() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  CViewRadar* radar = rig.viewer->viewRadar();
  // The worker counts the second from when it took the frame, which is
  // after the timer starts, however long this thread waits meanwhile.
  QElapsedTimer timer;
  timer.start();
  QVERIFY(rig.deliver({Frame(new NumberedFrame(0, rig.bridge->currentVersion()))}));
  QCOMPARE(radar->paintState(), 2);
  // A display that never finishes its paint: the worker gives it up after
  // a second without frames.
  radar->setPaintState(5);
  QTRY_COMPARE_WITH_TIMEOUT(radar->paintState(), 0, guitest::kWaitMs);
  // Only the lower bound is checked here: the reset must not come before kPaintResetMs. The wait
  // above sets the upper bound.
  QVERIFY2(timer.elapsed() >= CClipViewer::kPaintResetMs, qPrintable(QString::number(timer.elapsed())));
  // Frames go on afterwards.
  testsupport::LogCapture log(2);
  viewertest::PaintRecorder recorder(radar);
  QVERIFY(rig.deliver({Frame(new NumberedFrame(1, rig.bridge->currentVersion()))}));
  // This recorder was attached after frame 0, so frame 1 is all it may contain.
  QCOMPARE(recorder.painted, std::vector<int>{1});
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
}

// While hidden, the picture stays in state 1 and still takes each frame without a timeout, ending
// up with the newest one. Showing it again returns the state to 0.
void ViewerHandOffThreadedTest::hiddenPictureDoesNotHoldThePlayerBack() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  CViewRadar* radar = rig.viewer->viewRadar();
  radar->setShown(false);
  QCOMPARE(radar->paintState(), 1);
  testsupport::LogCapture log(2);
  std::vector<Frame> frames;
  for (int i = 0; i < 5; ++i) frames.emplace_back(new NumberedFrame(i, rig.bridge->currentVersion()));
  QVERIFY(rig.deliver(frames, 4000));
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
  QCOMPARE(radar->paintState(), 1);
  QCOMPARE(radar->heldBuffer().get(), frames.back().get());
  radar->setShown(true);
  QCOMPARE(radar->paintState(), 0);
}

void ViewerHandOffThreadedTest::transportCuesTheRightFrames_data() {
  // Steps from the clip's first frame (250 frames at 24 per second): the
  // frames cued, in order ("-" for no cue).
  QTest::addColumn<QStringList>("steps");
  // Runs parallel to the steps column: entry i is the cue expected from step i, and positions
  // carry over from step to step.
  QTest::addColumn<QStringList>("cued");
  QTest::newRow("frame steps") << QStringList{"forward", "forward", "back"} << QStringList{"1", "2", "1"};
  // A shifted step moves 24 frames, one second: 0 to 24, one more to 25, then 25 - 24 = 1.
  QTest::newRow("second steps") << QStringList{"shift forward", "forward", "shift back"} << QStringList{"24", "25", "1"};
  // The last of 250 frames is 249. A step that hits either end still cues, repeating the end
  // frame.
  QTest::newRow("kept within the clip") << QStringList{"back", "shift back", "end", "forward", "shift forward"}
                                        << QStringList{"0", "0", "249", "249", "249"};
  QTest::newRow("start and end") << QStringList{"end", "start"} << QStringList{"249", "0"};
  QTest::newRow("in and out") << QStringList{"out", "in"} << QStringList{"249", "0"};
  // Setting the slider to the value it already has emits no change, so the second step cues
  // nothing.
  QTest::newRow("slider") << QStringList{"slider 100", "slider 100", "forward"} << QStringList{"100", "-", "101"};
  // Jog distances are relative and clamped: 0 + 10 = 10, 10 - 3 = 7, 507 becomes 249, and 249 -
  // 1000 becomes 0.
  QTest::newRow("jog") << QStringList{"jog 10", "jog -3", "jog 500", "jog -1000"}
                       << QStringList{"10", "7", "249", "0"};
}

void ViewerHandOffThreadedTest::transportCuesTheRightFrames() {
  QFETCH(QStringList, steps);
  QFETCH(QStringList, cued);
  ViewerRig rig;
  QVERIFY(rig.ok);
  CClipViewer* viewer = rig.viewer;
  QCOMPARE(viewer->playSlider()->maximum(), 249);
  for (int i = 0; i < steps.size(); ++i) {
    const QString& step = steps[i];
    // Cleared per step, so the cues collected below belong to this step alone.
    rig.fake->log.Clear();
    if (step == "forward") viewer->onStepForwardBtnClicked(false);
    if (step == "back") viewer->onStepBackwardBtnClicked(false);
    if (step == "shift forward") viewer->onStepForwardBtnClicked(true);
    if (step == "shift back") viewer->onStepBackwardBtnClicked(true);
    if (step == "start") viewer->onSkipBackwardBtnClicked();
    if (step == "end") viewer->onSkipForwardBtnClicked();
    if (step == "in") viewer->onJumpToMarkInBtnClicked();
    if (step == "out") viewer->onJumpToMarkOutBtnClicked();
    if (step.startsWith("slider ")) viewer->playSlider()->setValue(step.mid(7).toInt());
    if (step.startsWith("jog ")) {
      viewer->jogPlayPosition(step.mid(4).toInt());
      QVERIFY(viewer->isStopped());
    }
    const std::vector<std::string> calls = rig.fake->log.Calls();
    std::vector<std::string> cues;
    for (const std::string& call : calls) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      if (call.rfind("Cueup", 0) == 0) cues.push_back(call);
    }
    if (cued[i] == "-") {
      QVERIFY2(cues.empty(), qPrintable(step));
      continue;
    }
    QCOMPARE(cues.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(cues[0]), QStringLiteral("Cueup(%1)").arg(cued[i]));
    // The cue, the viewer's position and the position box must all agree on the frame.
    QCOMPARE(viewer->playPosition(), cued[i].toInt());
    QCOMPARE(viewer->positionBox()->frame(), static_cast<std::uint32_t>(cued[i].toInt()));
  }
}

void ViewerHandOffThreadedTest::shownFrameMovesThePositionAndTheSlider() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  rig.fake->log.Clear();
  QVERIFY(rig.deliver({Frame(new NumberedFrame(42, rig.bridge->currentVersion()))}));
  QCOMPARE(rig.viewer->playSlider()->value(), 42);
  QCOMPARE(rig.viewer->positionBox()->frame(), 42U);
  // Moving the slider for a shown frame cues nothing.
  QCOMPARE(rig.fake->log.Count("Cueup"), 0);
  // Play starts at the position; the play button follows the player.
  rig.viewer->onPlayBtnClicked();
  // The text stops after the start frame, so further arguments of the call are not checked.
  QCOMPARE(rig.fake->log.Count("Play(42"), 1);
  // The test reports the player's state itself through the listener. The button may follow later,
  // hence the wait.
  rig.fake->listener.load()->NotifyStateChanged(1, corvel::PLAY_STATE_PLAYING);
  QTRY_VERIFY_WITH_TIMEOUT(rig.viewer->playButton()->isChecked(), guitest::kWaitMs);
  QVERIFY(!rig.viewer->isStopped());
  rig.viewer->onPlayBtnClicked();
  QCOMPARE(rig.fake->log.Count("Stop"), 1);
  rig.fake->listener.load()->NotifyStateChanged(1, corvel::PLAY_STATE_IDLE);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.viewer->playButton()->isChecked(), guitest::kWaitMs);
  QVERIFY(rig.viewer->isStopped());
  // While the user holds the timeline's track a shown frame moves the
  // position box, not the track; released, the track follows again.
  QSlider* track = rig.viewer->playSlider();
  const QPointF middle(track->width() / 2.0, track->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, middle, track->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(track, &press);
  QVERIFY(rig.viewer->viewSlider()->isSliderPressed());
  const int held = track->value();
  // If the press had left the track at 7, the next delivery could not show that the track stayed
  // put.
  QVERIFY(held != 7);
  QVERIFY(rig.deliver({Frame(new NumberedFrame(7, rig.bridge->currentVersion()))}));
  QCOMPARE(track->value(), held);
  QCOMPARE(rig.viewer->positionBox()->frame(), 7U);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, track->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(track, &release);
  QVERIFY(rig.deliver({Frame(new NumberedFrame(8, rig.bridge->currentVersion()))}));
  QCOMPARE(track->value(), 8);
}

// The timeline over the clip: its marks at the clip's in and out frames;
// dragging a mark label moves the mark through the viewer, and cues
// nothing.
void ViewerHandOffThreadedTest::timelineMarksFollowTheirDrags() {
  ViewerRig rig;
  QVERIFY(rig.ok);
  CViewSlider* timeline = rig.viewer->viewSlider();
  QCOMPARE(timeline->markIn(), 0);
  QCOMPARE(timeline->markOut(), 249);
  QLabel* out = timeline->markOutLabel();
  const int before = out->x();
  const int grab = out->x() + 2;
  // The press lands 2 pixels inside the out label, and the move then drags it 100 pixels to the
  // left.
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseButtonPress, grab, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseMove, grab - 100, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseButtonRelease, grab - 100, 10, Qt::NoButton);
  QVERIFY(timeline->markOut() < 249);
  // The label sits at its frame's share of the track, multiplied before the whole-number division.
  // On a track 498 wide, frame 200 would be 400 pixels from the origin.
  QCOMPARE(out->x(), timeline->trackOrigin() + timeline->markOut() * timeline->trackWidth() / 249);
  QVERIFY(out->x() < before);
  QCOMPARE(rig.fake->log.Count("Cueup"), 0);
}
