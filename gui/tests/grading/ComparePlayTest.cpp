// S By S and Split while a clip or a whole playlist plays: the Before and
// After halves move together, each holding the same frame on every sample
// taken while playing. The demo clip draws its frame number in a black box
// that moves right by 40 pixels a frame, so the frame a half shows is read
// from its own pixels whatever its grade; ungraded, the halves' pixels are
// equal. Pausing leaves both halves on one frame.
#include "GradingTests.h"

#include "ClipViewer/cclipviewer.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"

#include <fendrel/ColorParam.h>

#include <QDoubleSpinBox>
#include <QSet>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

using guitest::QuillmarSession;

namespace {

// The demo clip's frame number as its picture shows it: the left edge of
// the black box on the row just inside the box's top (row 810 of 1080),
// over 40 pixels of a 2048-wide frame a frame. The bars have a channel at
// 75 % everywhere, the box none, whatever the grade. -1 without a box.
int pictureFrame(const QImage& image) {
  if (image.isNull() || image.width() < 64) return -1;
  const int y = image.height() * 810 / 1080;
  std::vector<int> level(static_cast<std::size_t>(image.width()));
  for (int x = 0; x < image.width(); ++x) {
    const QRgb p = image.pixel(x, y);
    level[static_cast<std::size_t>(x)] = std::max({qRed(p), qGreen(p), qBlue(p)});
  }
  const auto [low, high] = std::minmax_element(level.begin(), level.end());
  if (*high - *low < 16) return -1;
  const int threshold = (*low + *high) / 2;
  const auto start = std::find_if(level.begin(), level.end(), [&](int v) { return v < threshold; });
  const double left = static_cast<double>(start - level.begin()) * 2048.0 / image.width();
  return static_cast<int>(std::lround(left / 40.0));
}

}  // namespace

class ComparePlayTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void bothHalvesShowOneFrameWhilePlaying_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("playlist");
    QTest::addColumn<bool>("graded");
    QTest::newRow("S By S, clip") << 2 << false << false;
    QTest::newRow("Split, clip, graded") << 3 << false << true;
    QTest::newRow("S By S, playlist, graded") << 2 << true << true;
    QTest::newRow("Split, playlist") << 3 << true << false;
  }

  void bothHalvesShowOneFrameWhilePlaying() {
    QFETCH(int, mode);
    QFETCH(bool, playlist);
    QFETCH(bool, graded);
    QuillmarSession::Options options;
    options.frames = 8;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
    QVERIFY(holder != nullptr);
    if (graded) {
      gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(0.5);
      QVERIFY(!holder->currentParam().IsEqual(holder->defaultParam()));
    } else {
      // Ungraded: After develops with the clip's own parameters, as Before.
      holder->resetToDefault();
      holder->notifyDataChanged();
    }
    QVERIFY(app.waitForLatest(1));
    int itemStart = -1;
    if (playlist) {
      itemStart = gradingtest::playWholePlaylist(app, QStringLiteral("Reel"), 2);
      QVERIFY(itemStart > 0);
    }
    viewer->modeButton(mode)->click();
    QCOMPARE(viewer->showMode(), mode);
    viewer->loopButton()->setChecked(true);

    // Playing: every sample holds one frame in both halves.
    QSet<std::int32_t> played;
    bool crossedItems = false;
    QString mismatch;
    viewer->playButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs));
    const bool moved = QTest::qWaitFor(
        [&] {
          const std::int32_t before = app.frameNumber(0);
          const std::int32_t after = app.frameNumber(1);
          const QImage a = app.frame(0);
          const QImage b = app.frame(1);
          if (a.isNull() || b.isNull()) return false;
          const int shownA = pictureFrame(a);
          const int shownB = pictureFrame(b);
          if (shownA != shownB || shownA < 0 || (before >= 0 && after >= 0 && before != after)) {
            mismatch = QStringLiteral("Before holds %1 (picture %2), After %3 (picture %4)")
                           .arg(before)
                           .arg(shownA)
                           .arg(after)
                           .arg(shownB);
            return true;
          }
          if (after < 0) return false;
          const int clipFrame = playlist && after >= itemStart ? after - itemStart : after;
          if (shownA != clipFrame) {
            mismatch = QStringLiteral("frame %1 shows %2").arg(after).arg(shownA);
            return true;
          }
          if (!graded && guitest::imageDifference(a, b) > 1) {
            mismatch = QStringLiteral("frame %1: ungraded halves differ by %2")
                           .arg(after)
                           .arg(guitest::imageDifference(a, b));
            return true;
          }
          if (playlist && after >= itemStart && played.contains(itemStart - 1)) crossedItems = true;
          played.insert(after);
          return played.size() >= 6 && (!playlist || crossedItems);
        },
        QuillmarSession::kDefaultWaitMs);
    QVERIFY(!viewer->isStopped());
    viewer->playButton()->click();  // pause
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY2(moved, qPrintable(QStringLiteral("%1 frames played").arg(played.size())));
    QVERIFY(viewer->isStopped());
    QVERIFY(!viewer->playButton()->isChecked());

    // Paused: both halves on the frame play stopped at, each developed with
    // its view's latest parameters.
    QVERIFY(QTest::qWaitFor(
        [&] {
          const std::int32_t frame = app.frameNumber(1);
          return frame >= 0 && app.holdsLatest(1, frame) && app.holdsLatest(0, frame) && viewer->displaysReady() &&
                 viewer->playPosition() == frame;
        },
        QuillmarSession::kDefaultWaitMs));
    QCOMPARE(pictureFrame(app.frame(0)), pictureFrame(app.frame(1)));
    // And stays there: no frame of the play comes after.
    const std::int32_t paused = app.frameNumber(1);
    QTest::qWait(200);
    QCOMPARE(app.frameNumber(0), paused);
    QCOMPARE(app.frameNumber(1), paused);
    QCOMPARE(viewer->playPosition(), paused);
  }

  // Steps taken at once after pausing S By S play (while the frame play
  // stopped on may still be on its way) are where the picture stays: the
  // frame play stopped on is no longer waited for, and nothing brings it
  // back later. A one-frame clip looped in S By S plays and pauses.
  void stepsRightAfterPauseStay() {
    QuillmarSession::Options options;
    options.frames = 8;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    viewer->modeButton(2)->click();
    viewer->loopButton()->setChecked(true);
    for (int round = 0; round < 3; ++round) {
      viewer->playButton()->click();
      QVERIFY(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs));
      const std::int32_t from = app.frameNumber(1);
      QVERIFY(QTest::qWaitFor([&] { return app.frameNumber(1) != from; }, QuillmarSession::kDefaultWaitMs));
      viewer->playButton()->click();  // pause, and step at once
      QVERIFY(viewer->isStopped());
      viewer->onStepForwardBtnClicked(false);
      viewer->onStepForwardBtnClicked(false);
      const int target = viewer->playPosition();
      const auto settled = [&] {
        return app.frameNumber(0) == target && app.frameNumber(1) == target && app.holdsLatest(0, target) &&
               app.holdsLatest(1, target) && viewer->playPosition() == target;
      };
      QVERIFY2(QTest::qWaitFor(settled, QuillmarSession::kDefaultWaitMs),
               qPrintable(QStringLiteral("round %1: stepped to %2, halves hold %3 and %4")
                              .arg(round)
                              .arg(target)
                              .arg(app.frameNumber(0))
                              .arg(app.frameNumber(1))));
      // Longer than the viewer waits for a late frame before asking again.
      QTest::qWait(2500);
      QVERIFY2(settled(), qPrintable(QStringLiteral("round %1: moved from %2 to %3 and %4")
                                         .arg(round)
                                         .arg(target)
                                         .arg(app.frameNumber(0))
                                         .arg(app.frameNumber(1))));
      QCOMPARE(pictureFrame(app.frame(0)), target);
      QCOMPARE(pictureFrame(app.frame(1)), target);
    }
  }

  void oneFrameClipLoopsInSideBySide() {
    QuillmarSession::Options options;
    options.frames = 1;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    viewer->modeButton(2)->click();
    viewer->loopButton()->setChecked(true);
    QVERIFY(QTest::qWaitFor([&] { return app.frameNumber(0) == 0 && app.frameNumber(1) == 0; },
                            QuillmarSession::kDefaultWaitMs));
    viewer->playButton()->click();
    QVERIFY(!viewer->isStopped());
    QTest::qWait(300);
    QVERIFY(!viewer->isStopped());
    viewer->playButton()->click();
    QVERIFY(viewer->isStopped());
    // Paused and settled at once: a grade change reaches After on frame 0.
    ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
    QVERIFY(holder != nullptr);
    const QImage before = app.frame(1);
    gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(0.5);
    QVERIFY2(QTest::qWaitFor([&] { return app.frameNumber(1) == 0 && app.holdsLatest(1, 0) &&
                                          guitest::imageDifference(app.frame(1), before) > 8; },
                             QuillmarSession::kDefaultWaitMs),
             "the graded After half of the paused frame never came");
    QCOMPARE(pictureFrame(app.frame(0)), 0);
    QCOMPARE(pictureFrame(app.frame(1)), 0);
  }

  // Switching between After and S By S while playing keeps playing, and
  // the halves stay together once S By S shows.
  void modeChangeWhilePlayingKeepsPlaying() {
    QuillmarSession::Options options;
    options.frames = 8;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    viewer->loopButton()->setChecked(true);
    viewer->playButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs));
    viewer->modeButton(2)->click();
    QVERIFY(!viewer->isStopped());
    QSet<std::int32_t> played;
    QString mismatch;
    const bool moved = QTest::qWaitFor(
        [&] {
          const int shownA = pictureFrame(app.frame(0));
          const int shownB = pictureFrame(app.frame(1));
          if (app.frameNumber(0) == app.frameNumber(1) && shownA == shownB && shownA >= 0) {
            played.insert(app.frameNumber(1));
          } else if (played.size() > 0) {
            mismatch = QStringLiteral("Before shows %1, After %2").arg(shownA).arg(shownB);
            return true;
          }
          return played.size() >= 3;
        },
        QuillmarSession::kDefaultWaitMs);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(moved);
    QVERIFY(!viewer->isStopped());
    // Back to After: the player plays again.
    viewer->modeButton(1)->click();
    QVERIFY(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs));
    const std::int32_t at = app.frameNumber(1);
    QVERIFY(QTest::qWaitFor([&] { return app.frameNumber(1) != at; }, QuillmarSession::kDefaultWaitMs));
    viewer->playButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return viewer->isStopped(); }, guitest::kWaitMs));
  }
};

std::unique_ptr<QObject> makeComparePlayTest() { return std::make_unique<ComparePlayTest>(); }

#include "ComparePlayTest.moc"
