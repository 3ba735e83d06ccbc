#include "ClipViewerTests.h"
#include "GuiShots.h"
#include "LogCapture.h"
#include "Tools.h"
#include "ViewerProbe.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/qsplitterex.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "cmainwindow.h"

#include <QSet>
#include <QSlider>
#include <QToolButton>
#include <QTest>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDemoFrames = 24;

QString boxText(const CTimecodeBox* box) { return QString::fromStdWString(box->timecode().GetString(true, false)); }

// The file reader the engine decodes RAW pictures with, loaded once before
// the engine first looks it up by name.
bool loadFileReader() {
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

// Writes the demo clip into folder; its path, or empty.
QString makeDemoClip(const QString& folder, int frames) {
  const auto [status, out] = testsupport::Run(std::string("'") + DEMO_CLIP_PROGRAM + "' '" + folder.toStdString() +
                                              "' " + std::to_string(frames));
  if (status != 0) return {};
  return QString::fromStdString(out.substr(0, out.find('\n')));
}

// The main window on the real engine with the demo clip selected.
struct DemoRig {
  explicit DemoRig(const QString& home) {
    path = makeDemoClip(home + "/demo", kDemoFrames);
    if (path.isEmpty() || !loadFileReader() || engine.localHost() == nullptr) return;
    window = std::make_unique<CMainWindow>();
    window->setEngine(&engine);
    viewer = window->clipViewer();
    if (viewer == nullptr || viewer->mediaPlayer() == nullptr) return;
    window->resize(1280, 720);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return;
    clip = engine.clipManager().clipThread().openClip(path);
    ok = clip != nullptr;
  }
  ~DemoRig() { window.reset(); }

  CEngine engine;
  std::unique_ptr<CMainWindow> window;
  CClipViewer* viewer = nullptr;
  CClipDataNotifier* clip = nullptr;
  QString path;
  bool ok = false;
};

// The demo's bars after the grey one, by the channels they light: yellow,
// cyan, green, magenta, red, blue.
struct Bar {
  int index;
  bool red, green, blue;
};
const Bar kBars[] = {{1, true, true, false}, {2, false, true, true}, {3, false, true, false},
                     {4, true, false, true}, {5, true, false, false}, {6, false, false, true}};

// The middle of a bar's upper half (the frame number sits low on the left).
QPoint barPoint(const QRect& target, int index) {
  return QPoint(target.left() + target.width() * (2 * index + 1) / 14, target.top() + target.height() / 4);
}

// Every bar lights its channels (well above black) and leaves the others
// dark; an empty text when all match. (Levels differ between bars after the
// development's colour conversion.)
QString barsMismatch(const QImage& shot, const QRect& target) {
  QString out;
  for (const Bar& bar : kBars) {
    const QPoint at = barPoint(target, bar.index);
    const QColor c = shot.pixelColor(at);
    auto fits = [](bool lit, int value) { return lit ? value >= 80 : value <= 24; };
    if (!fits(bar.red, c.red()) || !fits(bar.green, c.green()) || !fits(bar.blue, c.blue())) {
      out += QStringLiteral("bar %1 %2 ").arg(bar.index).arg(guitest::describePixel(shot, at));
    }
  }
  return out;
}

// Distinct colours along the middle row of the picture as painted.
int coloursAcross(CViewRadar* radar) {
  const QImage shot = radar->grab().toImage();
  const QRect target = radar->targetRect();
  QSet<QRgb> colours;
  for (int x = target.left() + 4; x < target.right() - 4; x += 8) colours.insert(shot.pixel(x, target.center().y()));
  return static_cast<int>(colours.size());
}

}  // namespace

void ClipViewerThreadedTest::demoClipFirstFrameThenEveryFrameInOrder() {
  DemoRig rig(home().path());
  QVERIFY(rig.ok);
  // The dock: panel id 1, the splitter holding the viewer.
  auto* cover = rig.window->clipViewerCover();
  QCOMPARE(cover->panelId(), 1);
  QCOMPARE(rig.viewer->objectName(), QStringLiteral("ClipViewer"));
  QVERIFY(qobject_cast<QSplitterEx*>(rig.viewer->parentWidget()) != nullptr);
  // The window's stored layout state applies its default show mode, After.
  QCOMPARE(rig.viewer->showMode(), 1);
  QVERIFY(rig.viewer->isStopped());
  QVERIFY(!rig.viewer->isMonitorOutput());
  CViewRadar* radar = rig.viewer->viewRadar();
  viewertest::PaintRecorder recorder(radar);
  testsupport::LogCapture log(2);
  MediaPlayer* bridge = rig.viewer->mediaPlayer();

  // Selecting the clip readies it and paints its first frame.
  rig.engine.setCurrentClip(rig.clip);
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty(), 60000);
  QCOMPARE(bridge->currentClip(), rig.clip);
  QCOMPARE(recorder.painted.front(), 0);
  const auto first = radar->heldBuffer();
  QVERIFY(first);
  QCOMPARE(first->GetWidth(), 2048U);
  QCOMPARE(first->GetHeight(), 1080U);
  QVERIFY2(coloursAcross(radar) >= 6, "the bars are not on the picture");
  const QImage firstShot = guitest::grabShot(radar, QStringLiteral("first"));
  guitest::grabShot(rig.viewer, QStringLiteral("viewer_first"));
  QString mismatch = barsMismatch(firstShot, radar->targetRect());
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  // Fitted keeping the aspect.
  const QRect target = radar->targetRect();
  QVERIFY(target.width() == radar->width() || target.height() == radar->height());
  QVERIFY(qAbs(target.width() * 1080 - target.height() * 2048) <= 2048);

  // The clip's in, out and duration; the timeline over its frames.
  QCOMPARE(boxText(rig.viewer->inBox()), QStringLiteral("01:00:00:00"));
  QCOMPARE(boxText(rig.viewer->outBox()), QStringLiteral("01:00:00:23"));
  QCOMPARE(rig.viewer->durationBox()->frame(), std::uint32_t{kDemoFrames});
  QCOMPARE(boxText(rig.viewer->positionBox()), QStringLiteral("01:00:00:00"));
  QCOMPARE(rig.viewer->playSlider()->maximum(), kDemoFrames - 1);

  // Play: every frame painted once, in order, none skipped.
  recorder.painted.clear();
  bool buttonShownPlaying = false;
  QObject::connect(rig.viewer->playButton(), &QToolButton::toggled, rig.viewer,
                   [&](bool on) { buttonShownPlaying = buttonShownPlaying || on; });
  rig.viewer->onPlayBtnClicked();
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty() && recorder.painted.back() == kDemoFrames - 1, 240000);
  QTRY_VERIFY_WITH_TIMEOUT(rig.viewer->isStopped(), 30000);
  std::vector<int> expected;
  for (int i = 0; i < kDemoFrames; ++i) expected.push_back(i);
  QCOMPARE(viewertest::withoutRepeats(recorder.painted), expected);
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
  QVERIFY(log.Count("emit sigVideoBufferReady") >= kDemoFrames);
  const auto last = radar->heldBuffer();
  QCOMPARE(last->GetFrameNumber(), kDemoFrames - 1);
  // Developed with the setting the bridge sent (the stage's feature bits
  // aside).
  QCOMPARE(last->GetColorStamp() & ~CClipViewer::kStampFeatureBits, bridge->defaultVersion());
  QVERIFY(buttonShownPlaying);
  const QImage lastShot = guitest::grabShot(radar, QStringLiteral("last"));
  guitest::grabShot(rig.viewer, QStringLiteral("viewer_last"));
  mismatch = barsMismatch(lastShot, radar->targetRect());
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  // Only the frame number's corner differs between the first and last.
  const QRect corner(radar->targetRect().left(), radar->targetRect().top() + radar->targetRect().height() * 3 / 4,
                     radar->targetRect().width() / 7, radar->targetRect().height() / 4);
  QVERIFY(firstShot.copy(corner) != lastShot.copy(corner));
  QVERIFY(!rig.viewer->playButton()->isChecked());
  QCOMPARE(boxText(rig.viewer->positionBox()), QStringLiteral("01:00:00:23"));
  QCOMPARE(rig.viewer->playSlider()->value(), kDemoFrames - 1);

  // Clearing the current clip brings back the hyphens.
  rig.engine.setCurrentClip(nullptr);
  QTRY_VERIFY(!rig.viewer->inBox()->isEnabled());
  for (const CTimecodeBox* box :
       {rig.viewer->positionBox(), rig.viewer->outBox(), rig.viewer->durationBox()}) {
    QVERIFY(!box->isEnabled());
  }
  QVERIFY(!rig.viewer->viewRadar()->heldBuffer());
}

// Destroying the window, and with it the viewer, while the clip plays and a
// frame waits for the viewer is clean: the worker ends, the held frame goes
// back before its player, the player is released.
void ClipViewerThreadedTest::destroyedWhilePlaying() {
  DemoRig rig(home().path());
  QVERIFY(rig.ok);
  viewertest::PaintRecorder recorder(rig.viewer->viewRadar());
  rig.engine.setCurrentClip(rig.clip);
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty(), 60000);
  rig.viewer->mediaPlayer()->play(0);
  QTRY_VERIFY_WITH_TIMEOUT(recorder.painted.size() >= 3, 120000);
  // The GUI thread takes nothing meanwhile: the next frame waits.
  QTest::qSleep(300);
  rig.window.reset();
  QCOMPARE(rig.engine.players().size(), std::size_t{0});
}
