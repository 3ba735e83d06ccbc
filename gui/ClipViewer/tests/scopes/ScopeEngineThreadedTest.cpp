#include "ScopeTests.h"
#include "GuiShots.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cwaveform.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "cmainwindow.h"

#include <QDockWidget>
#include <QSignalSpy>
#include <QToolButton>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

constexpr int kScopeDemoFrames = 4;

bool loadScopeFileReader() {
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

QString makeScopeDemoClip(const QString& folder, int frames) {
  return QString::fromStdString(testsupport::DemoClip(DEMO_CLIP_PROGRAM, folder.toStdString(), frames).string());
}

// Counts the lit pixels of an image (any channel above the threshold).
int litPixels(const QImage& image, int threshold = 40) {
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > threshold || qGreen(p) > threshold || qBlue(p) > threshold) ++lit;
    }
  }
  return lit;
}

}  // namespace

// The demo clip played in the viewer of the main window with the waveform
// and the vectorscope shown: both receive the frames, and their pictures
// equal those of views fed by a direct computation from the shown frame.
void ScopeEngineThreadedTest::demoClipFeedsWaveformAndVectorscope() {
  // The engine log, for the paint hand-off's dropped frames.
  testsupport::LogCapture log(2);
  const QString path = makeScopeDemoClip(home().path() + "/demo", kScopeDemoFrames);
  QVERIFY(!path.isEmpty());
  QVERIFY(loadScopeFileReader());
  CEngine engine;
  QVERIFY(engine.localHost() != nullptr);
  auto window = std::make_unique<CMainWindow>();
  window->setEngine(&engine);
  CClipViewer* viewer = window->clipViewer();
  QVERIFY(viewer != nullptr && viewer->mediaPlayer() != nullptr);
  window->resize(1400, 900);
  window->waveformDock()->show();
  window->vecscopeDock()->show();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get(), guitest::kWaitMs));
  DisplayWaveForm* wave = window->waveformDisplay();
  DisplayVecscope* vector = window->vecscopeDisplay();
  QTRY_VERIFY_WITH_TIMEOUT(wave->isPanelVisible() && vector->isPanelVisible(), guitest::kWaitMs);
  QVERIFY(!window->histogramDisplay()->isPanelVisible());
  // The views of the viewer's show mode (the stored layout's default 1:
  // After).
  const bool after = viewer->showMode() == 1;
  CWaveform* waveView = after ? wave->afterView() : wave->beforeView();
  CVecscope* vectorView = after ? vector->afterView() : vector->beforeView();
  QVERIFY(waveView->isVisible() && vectorView->isVisible());

  CClipDataNotifier* clip = engine.clipManager().clipThread().openClip(path);
  QVERIFY(clip != nullptr);
  engine.setCurrentClip(clip);
  QTRY_VERIFY_WITH_TIMEOUT(viewer->viewRadar()->heldBuffer(), guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(waveView->hasData() && vectorView->hasData(), guitest::kWaitMs);
  // Played once to the end, where the player stops (loop off): the play
  // button goes down while the clip plays and up when it stops.
  QSignalSpy playing(viewer->playButton(), &QToolButton::toggled);
  viewer->loopButton()->setChecked(false);
  viewer->onPlayBtnClicked();
  const auto playedAndStopped = [&] {
    return playing.size() >= 2 && playing.first().at(0).toBool() && !playing.last().at(0).toBool();
  };
  QTRY_VERIFY_WITH_TIMEOUT(playedAndStopped(), 240000);
  QVERIFY(viewer->isStopped());
  // Every frame reaches the picture unless the paint hand-off dropped one
  // that the displays were not ready for within its limit (a loaded
  // machine); the picture then keeps the last frame that came through.
  if (log.Count("Skip frame by Timeout") == 0) {
    QTRY_VERIFY_WITH_TIMEOUT(viewer->viewRadar()->heldBuffer() &&
                                 viewer->viewRadar()->heldBuffer()->GetFrameNumber() == kScopeDemoFrames - 1,
                             guitest::kWaitMs);
  }
  QVERIFY(viewer->viewRadar()->heldBuffer());
  const auto shown = viewer->viewRadar()->heldBuffer()->GetFrameNumber();
  // The shown frame's data painted.
  QTRY_VERIFY_WITH_TIMEOUT(viewer->scopeThread()->displaysReady(), guitest::kWaitMs);
  QCoreApplication::processEvents();

  const QImage frame = viewer->viewRadar()->frameImage().copy();
  QVERIFY(!frame.isNull());
  const auto direct = scopetest::compute(frame, 1, scopetest::allOutputs());
  CWaveform directWave;
  directWave.resize(waveView->size());
  directWave.setMode(waveView->mode());
  // The graticule follows the output gamma that the grading panel's
  // recomputation reported for the clip (log or linear scale).
  directWave.setLogScale(waveView->scaleKey() == 1);
  QCOMPARE(directWave.scaleKey(), waveView->scaleKey());
  directWave.setData(direct.columns, frame.width(), frame.height());
  CVecscope directVector;
  directVector.resize(vectorView->size());
  directVector.setCaption(after ? QStringLiteral("After") : QStringLiteral("Before"));
  directVector.setData(reinterpret_cast<const VectorPlane*>(direct.plane.data()), frame.width(), frame.height());
  QCoreApplication::processEvents();

  const QImage directWaveShot = directWave.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage directVectorShot = directVector.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The scopes' computation of the shown frame may still be on its way
  // when the displays report ready for the frame before it (the checks
  // below say what differs when it never comes).
  const auto sameAsDirect = [&] {
    return waveView->grab().toImage().convertToFormat(QImage::Format_RGB32) == directWaveShot &&
           vectorView->grab().toImage().convertToFormat(QImage::Format_RGB32) == directVectorShot;
  };
  static_cast<void>(QTest::qWaitFor(sameAsDirect, guitest::kWaitMs));
  const QImage waveShot = guitest::grabShot(waveView, QStringLiteral("waveform"));
  const QImage vectorShot = guitest::grabShot(vectorView, QStringLiteral("vector"));
  guitest::grabShot(window.get(), QStringLiteral("window"));
  QVERIFY(litPixels(waveShot) > 500);
  QVERIFY(litPixels(vectorShot) > 200);
  QVERIFY2(waveShot == directWaveShot, "the waveform differs from a direct computation of the shown frame");
  QVERIFY2(vectorShot == directVectorShot, "the vectorscope differs from a direct computation of the shown frame");
  // The demo's colour bars spread the vectorscope over several hues: lit
  // pixels in at least four of the six sectors around the centre.
  const QRect square = vectorView->plotRect();
  const QPoint centre = square.center();
  bool sector[6] = {};
  for (int y = square.top(); y < square.bottom(); y += 2) {
    for (int x = square.left(); x < square.right(); x += 2) {
      const QRgb p = vectorShot.pixel(x, y);
      const int dx = x - centre.x();
      const int dy = centre.y() - y;
      if (dx * dx + dy * dy < (square.width() / 10) * (square.width() / 10)) continue;
      if (dx * dx + dy * dy > (square.width() / 2 - 8) * (square.width() / 2 - 8)) continue;
      if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 80) continue;
      const double angle = std::atan2(dy, dx) * 180.0 / 3.14159265358979 + 180.0;
      sector[std::min(5, static_cast<int>(angle / 60.0))] = true;
    }
  }
  QVERIFY(std::count(std::begin(sector), std::end(sector), true) >= 4);

  // Panels shown again after the picture moved while they were hidden show
  // the current frame, not the last one they saw.
  window->waveformDock()->hide();
  window->vecscopeDock()->hide();
  QTRY_VERIFY_WITH_TIMEOUT(!wave->isPanelVisible(), guitest::kWaitMs);
  viewer->onSkipBackwardBtnClicked();
  QTRY_VERIFY_WITH_TIMEOUT(
      viewer->viewRadar()->heldBuffer() && viewer->viewRadar()->heldBuffer()->GetFrameNumber() == 0, guitest::kWaitMs);
  window->waveformDock()->show();
  // The waveform of the frame the viewer shows now (frame 0), which is not
  // the waveform of the last frame.
  auto shownFrameWaveform = [&] {
    const QImage current = viewer->viewRadar()->frameImage().copy();
    CWaveform expected;
    expected.resize(waveView->size());
    expected.setMode(waveView->mode());
    expected.setLogScale(waveView->scaleKey() == 1);
    expected.setData(scopetest::compute(current, 1, scopetest::allOutputs()).columns, current.width(),
                     current.height());
    return expected.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto waveShotNow = [&] { return waveView->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  QTRY_VERIFY_WITH_TIMEOUT(wave->isPanelVisible() && waveShotNow() == shownFrameWaveform(), guitest::kWaitMs);
  QCOMPARE(viewer->viewRadar()->heldBuffer()->GetFrameNumber(), 0);
  if (shown != 0) QVERIFY(waveShotNow() != directWaveShot);
  engine.setCurrentClip(nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!waveView->hasData(), guitest::kWaitMs);
  window.reset();
}
