// The control panel's speed keys on the assembled program: while a clip
// plays, the slower and faster keys walk the viewer's ladder of forward
// speeds (1, 2, 4 and 8 frames of the clip a frame shown), kept at both
// ends; a speed chosen while stopped is the one play starts with. What is
// measured is what a user sees: how many frames of the clip go by in a
// wall-clock second, each speed against the one before.
#include "FakeHub.h"
#include "GuiMedia.h"
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/cuidelegate.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

using guitest::QuillmarSession;

namespace {

// Long enough that the fastest speed takes a few seconds to loop.
constexpr int kClipFrames = 240;
// Frames shown after a key before the pace counts (those already on their
// way were stepped at the speed before), and frames a pace is taken over.
constexpr int kSettleFrames = 4;
constexpr int kPaceFrames = 16;

constexpr std::uint32_t kKeyPlay = 0x100002;
constexpr std::uint32_t kKeyStop = 0x100003;
constexpr std::uint32_t kKeySlower = 0x100004;
constexpr std::uint32_t kKeyFaster = 0x100005;

// Calls back at each queued call the watched object receives, before the
// call runs.
class QueuedCallWatch : public QObject {
 public:
  QueuedCallWatch(QObject* watched, std::function<void()> onCall) : m_onCall(std::move(onCall)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) m_onCall();
    return false;
  }

 private:
  std::function<void()> m_onCall;
};

}  // namespace

class ViewerSpeedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void hubKeysWalkThePlaySpeeds();
};

void ViewerSpeedTest::hubKeysWalkThePlaySpeeds() {
  // A small clip, so that development keeps up with the frame clock at
  // every speed.
  QTemporaryDir media;
  QVERIFY(media.isValid());
  const QString clipFile = media.filePath(QStringLiteral("A001.MXF"));
  guimedia::writeBarsClip(clipFile.toStdString(), kClipFrames, 86400, 11);
  QuillmarSession::Options options;
  options.clipFile = clipFile;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  QVERIFY(viewer->showMode() == 0 || viewer->showMode() == 1);
  const int view = viewer->showMode();
  viewer->loopButton()->setChecked(true);

  hubtest::FakeHub hub;
  CUiDelegate client(hub.port());
  QVERIFY(connectClientToHub(hub, client, app.panel()));
  const auto press = [&](std::uint32_t key) { hub.send(hubtest::block(hubtest::action(key))); };

  // While kPaceFrames frames are shown (after kSettleFrames): how many
  // frames of the clip go by a second, and how many are shown a second.
  // None when the frames stop coming. The shown frame is looked at between
  // polls and whenever a queued call reaches the viewer: each frame comes
  // in through one, so none goes by unseen.
  struct Pace {
    double clipFrames = 0.0;
    double shownFrames = 0.0;
  };
  const auto pace = [&]() -> std::optional<Pace> {
    std::int32_t last = app.frameNumber(view);
    int seen = 0;
    std::int64_t advanced = 0;
    QElapsedTimer clock;
    const auto look = [&] {
      const std::int32_t now = app.frameNumber(view);
      if (now < 0 || now == last || seen >= kSettleFrames + kPaceFrames) return;
      // Past the end the clip loops to its start.
      if (seen >= kSettleFrames) advanced += now > last ? now - last : now + kClipFrames - last;
      if (++seen == kSettleFrames) clock.start();
      last = now;
    };
    const QueuedCallWatch watch(viewer, look);
    QElapsedTimer limit;
    limit.start();
    while (seen < kSettleFrames + kPaceFrames && limit.elapsed() < QuillmarSession::kDefaultWaitMs) {
      QTest::qWait(2);
      look();
    }
    if (seen < kSettleFrames + kPaceFrames || clock.elapsed() <= 0 || advanced <= 0) return std::nullopt;
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    return Pace{static_cast<double>(advanced) / seconds, kPaceFrames / seconds};
  };

  press(kKeyPlay);
  QVERIFY(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs));
  std::optional<Pace> before = pace();
  QVERIFY2(before, "the clip did not play");

  // A step of the ladder changes the clip frames going by a second by the
  // ratio of the speeds. The machine's load changes how many frames are
  // shown a second from one pace to the next (on a loaded machine by half
  // or more), so each ratio is taken relative to that change as measured;
  // the tolerance covers the frames cut short where the clip loops.
  const double tolerance = std::log(1.35);
  struct Step {
    const char* what;
    std::uint32_t key;
    bool stopFirst;  // pressed while stopped, then play
    float speed;     // the viewer's speed once the key is taken
    double ratio;    // the new pace against the one before
  };
  const Step steps[] = {
      {"1 -> 2", kKeyFaster, false, 2.0F, 2.0},
      {"2 -> 4", kKeyFaster, false, 4.0F, 2.0},
      {"4 -> 8", kKeyFaster, false, 8.0F, 2.0},
      {"8 stays at the top", kKeyFaster, false, 8.0F, 1.0},
      {"8 -> 4 while stopped", kKeySlower, true, 4.0F, 0.5},
      {"4 -> 2", kKeySlower, false, 2.0F, 0.5},
      {"2 -> 1", kKeySlower, false, 1.0F, 0.5},
      {"1 stays at the bottom", kKeySlower, false, 1.0F, 1.0},
  };
  const Pace normal = *before;
  for (const Step& step : steps) {
    if (step.stopFirst) {
      press(kKeyStop);
      QVERIFY2(QTest::qWaitFor([&] { return viewer->isStopped(); }, guitest::kWaitMs), step.what);
    }
    // The pace is taken once the key has arrived (at the ends it changes
    // nothing, and nothing tells it has arrived).
    press(step.key);
    QVERIFY2(QTest::qWaitFor([&] { return viewer->playSpeed() == step.speed; }, guitest::kWaitMs), step.what);
    if (step.stopFirst) {
      press(kKeyPlay);
      QVERIFY2(QTest::qWaitFor([&] { return !viewer->isStopped(); }, guitest::kWaitMs), step.what);
    }
    const std::optional<Pace> now = pace();
    QVERIFY2(now, step.what);
    const double clipRatio = now->clipFrames / before->clipFrames;
    const double shownRatio = now->shownFrames / before->shownFrames;
    const double off = std::abs(std::log(clipRatio / shownRatio) - std::log(step.ratio));
    QVERIFY2(off <= tolerance,
             qPrintable(QString("%1: %2 clip frames a second (%3 shown) after %4 (%5 shown): expected x%6 within x%7")
                            .arg(step.what)
                            .arg(now->clipFrames)
                            .arg(now->shownFrames)
                            .arg(before->clipFrames)
                            .arg(before->shownFrames)
                            .arg(step.ratio)
                            .arg(std::exp(tolerance))));
    // Eight times normal speed outruns normal speed whatever the load: each
    // shown frame moves the clip on by several frames more.
    if (step.speed == 8.0F) {
      const double stride = now->clipFrames / now->shownFrames;
      const double normalStride = normal.clipFrames / normal.shownFrames;
      QVERIFY2(stride >= 2.0 * normalStride,
               qPrintable(QString("%1: %2 clip frames a shown frame, %3 at normal speed")
                              .arg(step.what)
                              .arg(stride)
                              .arg(normalStride)));
    }
    before = now;
  }
  press(kKeyStop);
  QVERIFY(QTest::qWaitFor([&] { return viewer->isStopped(); }, guitest::kWaitMs));
}

std::unique_ptr<QObject> makeViewerSpeedTest() { return std::make_unique<ViewerSpeedTest>(); }

#include "ViewerSpeedTest.moc"
