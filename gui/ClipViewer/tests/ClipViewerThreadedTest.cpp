#include "ClipViewerTests.h"
#include "GuiShots.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "ViewerProbe.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewslider.h"
#include "ClipViewer/qsplitterex.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "cmainwindow.h"

#include <QDir>
#include <QComboBox>
#include <QListView>
#include <QRadioButton>
#include <QRegularExpression>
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
constexpr std::uint32_t kStampVersionMask = ~CClipViewer::kStampFeatureBits;

QString boxText(const CTimecodeBox* box) { return QString::fromStdWString(box->timecode().GetString(true, false)); }

// The file reader the engine decodes RAW pictures with, loaded once before
// the engine first looks it up by name.
bool loadFileReader() {
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

// Writes the demo clip into folder; its path, or empty.
QString makeDemoClip(const QString& folder, int frames) {
  return QString::fromStdString(testsupport::DemoClip(DEMO_CLIP_PROGRAM, folder.toStdString(), frames).string());
}

// The main window on the real engine with a demo clip of the frames, opened
// by the engine's clip thread or, with inBrowser, shown as a tile of the
// browser on its folder.
struct DemoRig {
  explicit DemoRig(const QString& home, int frames = kDemoFrames, bool inBrowser = false) {
    path = makeDemoClip(home + "/demo", frames);
    if (path.isEmpty() || !loadFileReader() || engine.localHost() == nullptr) return;
    window = std::make_unique<CMainWindow>();
    window->setEngine(&engine);
    viewer = window->clipViewer();
    if (viewer == nullptr || viewer->mediaPlayer() == nullptr) return;
    window->resize(1280, 720);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), guitest::kWaitMs)) return;
    if (inBrowser) {
      // The browser's clip list, by its name: the window holds other lists
      // (drop-down lists among them).
      tiles = window->findChild<QListView*>(QStringLiteral("m_listClip"));
      ok = tiles != nullptr && window->openFolder(home + "/demo");
      return;
    }
    clip = engine.clipManager().clipThread().openClip(path);
    ok = clip != nullptr;
  }
  // Selects the clip as the user does: a click on its tile.
  bool clickTile() {
    if (!QTest::qWaitFor([&] { return tiles->model() != nullptr && tiles->model()->rowCount() > 0; },
                         guitest::kWaitMs)) {
      return false;
    }
    const QModelIndex first = tiles->model()->index(0, 0);
    tiles->scrollTo(first);
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->visualRect(first).center());
    return true;
  }
  ~DemoRig() { window.reset(); }

  CEngine engine;
  std::unique_ptr<CMainWindow> window;
  CClipViewer* viewer = nullptr;
  CClipDataNotifier* clip = nullptr;
  QListView* tiles = nullptr;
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

// The bar lights its channels (well above black) and leaves the others
// dark. The demo clip's recorded CDL, which the viewer shows, lowers blue
// to about 50.
bool barShows(const Bar& bar, const QColor& c) {
  auto fits = [](bool lit, int value) { return lit ? value >= 40 : value <= 24; };
  return fits(bar.red, c.red()) && fits(bar.green, c.green()) && fits(bar.blue, c.blue());
}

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
    if (!barShows(bar, shot.pixelColor(at))) {
      out += QStringLiteral("bar %1 %2 ").arg(bar.index).arg(guitest::describePixel(shot, at));
    }
  }
  return out;
}

// The bars along row y of a delivered frame whose picture spans its width
// (mirrored: flipped horizontally); an empty text when all match.
QString frameBarsMismatch(const QImage& frame, int y, bool mirrored) {
  QString out;
  for (const Bar& bar : kBars) {
    const int position = mirrored ? 6 - bar.index : bar.index;
    const QPoint at(frame.width() * (2 * position + 1) / 14, y);
    if (!barShows(bar, frame.pixelColor(at))) {
      out += QStringLiteral("bar %1 %2 ").arg(bar.index).arg(guitest::describePixel(frame, at));
    }
  }
  return out;
}

// Whether every channel of the frame's pixel is dark.
bool darkAt(const QImage& frame, int x, int y) {
  const QColor c = frame.pixelColor(x, y);
  return c.red() <= 24 && c.green() <= 24 && c.blue() <= 24;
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

void ClipViewerThreadedTest::demoClipFirstFrameThenEveryFrameInOrder_data() {
  QTest::addColumn<int>("frames");
  QTest::addColumn<bool>("clicked");
  QTest::addColumn<QString>("out");
  QTest::newRow("demo clip") << kDemoFrames << false << QStringLiteral("01:00:00:23");
  QTest::newRow("48 frames, tile clicked") << 48 << true << QStringLiteral("01:00:01:23");
}

void ClipViewerThreadedTest::demoClipFirstFrameThenEveryFrameInOrder() {
  QFETCH(int, frames);
  QFETCH(bool, clicked);
  QFETCH(QString, out);
  DemoRig rig(home().path(), frames, clicked);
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
  if (clicked) {
    QVERIFY(rig.clickTile());
  } else {
    rig.engine.setCurrentClip(rig.clip);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty(), guitest::kWaitMs);
  QVERIFY(bridge->currentClip() != nullptr);
  if (!clicked) QCOMPARE(bridge->currentClip(), rig.clip);
  QCOMPARE(bridge->currentClip()->metadata(0).durationTimecode.GetFrame(), static_cast<std::uint32_t>(frames));
  QCOMPARE(recorder.painted.front(), 0);
  // The shot shows the still as developed with the grading panel's
  // current setting (After).
  QTRY_VERIFY_WITH_TIMEOUT(
      radar->heldBuffer() && (radar->heldBuffer()->GetColorStamp() & kStampVersionMask) == bridge->currentVersion(),
      guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(radar->paintState() == 2, guitest::kWaitMs);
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

  // The clip's in, out and duration; the timeline over its frames. (A tile
  // clicked before the browser has the clip's metadata shows them when it
  // comes.)
  QTRY_COMPARE_WITH_TIMEOUT(boxText(rig.viewer->inBox()), QStringLiteral("01:00:00:00"), guitest::kWaitMs);
  QCOMPARE(boxText(rig.viewer->outBox()), out);
  QCOMPARE(rig.viewer->durationBox()->frame(), static_cast<std::uint32_t>(frames));
  QCOMPARE(boxText(rig.viewer->positionBox()), QStringLiteral("01:00:00:00"));
  QCOMPARE(rig.viewer->playSlider()->maximum(), frames - 1);
  QCOMPARE(rig.viewer->viewSlider()->markIn(), 0);
  QCOMPARE(rig.viewer->viewSlider()->markOut(), frames - 1);

  // Play without loop: every frame painted once, in order, none skipped,
  // then the player stops at the end.
  rig.viewer->loopButton()->setChecked(false);
  recorder.painted.clear();
  // The play button while playing, grabbed when it turns on.
  bool buttonShownPlaying = false;
  QImage playingButton;
  QToolButton* playButton = rig.viewer->playButton();
  QObject::connect(playButton, &QToolButton::toggled, rig.viewer, [&](bool on) {
    if (!on || buttonShownPlaying) return;
    buttonShownPlaying = true;
    playingButton = playButton->grab().toImage().convertToFormat(QImage::Format_RGB32);
  });
  const QImage stoppedButton = playButton->grab().toImage().convertToFormat(QImage::Format_RGB32);
  rig.viewer->onPlayBtnClicked();
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty() && recorder.painted.back() == frames - 1, 240000);
  QTRY_VERIFY_WITH_TIMEOUT(rig.viewer->isStopped(), guitest::kWaitMs);
  std::vector<int> expected;
  for (int i = 0; i < frames; ++i) expected.push_back(i);
  QCOMPARE(viewertest::withoutRepeats(recorder.painted), expected);
  QCOMPARE(log.Count("Skip frame by Timeout"), 0);
  QVERIFY(log.Count("emit sigVideoBufferReady") >= frames);
  const auto last = radar->heldBuffer();
  QCOMPARE(last->GetFrameNumber(), frames - 1);
  // Developed with the setting the bridge sent (the stage's feature bits
  // aside).
  QCOMPARE(last->GetColorStamp() & kStampVersionMask, bridge->currentVersion());
  QVERIFY(buttonShownPlaying);
  QVERIFY(playingButton != stoppedButton);
  QString shotName = QStringLiteral("%1_%2_play_button_playing")
                         .arg(QString::fromLatin1(QTest::currentTestFunction()),
                              QString::fromLatin1(QTest::currentDataTag()));
  shotName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
  QDir().mkpath(guitest::artifactsFolder());
  playingButton.save(guitest::artifactsFolder() + QLatin1Char('/') + shotName + QStringLiteral(".png"));
  const QImage lastShot = guitest::grabShot(radar, QStringLiteral("last"));
  guitest::grabShot(rig.viewer, QStringLiteral("viewer_last"));
  mismatch = barsMismatch(lastShot, radar->targetRect());
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  // Only the frame number's corner differs between the first and last.
  const QRect corner(radar->targetRect().left(), radar->targetRect().top() + radar->targetRect().height() * 3 / 4,
                     radar->targetRect().width() / 7, radar->targetRect().height() / 4);
  QVERIFY(firstShot.copy(corner) != lastShot.copy(corner));
  QVERIFY(!rig.viewer->playButton()->isChecked());
  QCOMPARE(boxText(rig.viewer->positionBox()), out);
  QCOMPARE(rig.viewer->playSlider()->value(), frames - 1);

  // Clearing the current clip brings back the hyphens and empties the
  // timeline.
  rig.engine.setCurrentClip(nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.viewer->inBox()->isEnabled(), guitest::kWaitMs);
  for (const CTimecodeBox* box :
       {rig.viewer->positionBox(), rig.viewer->outBox(), rig.viewer->durationBox()}) {
    QVERIFY(!box->isEnabled());
  }
  QVERIFY(!rig.viewer->viewRadar()->heldBuffer());
  QCOMPARE(rig.viewer->playSlider()->maximum(), 0);
}

// The frame shown when a clip is selected carries the grading panel's
// current setting (After): the bridge sends it before readying the clip,
// and a delivery made with another setting first has the stopped player
// develop the same frame again. The still on screen carries the bridge's
// version and looks as the played frames do.
void ClipViewerThreadedTest::selectedStillRedevelopedWithTheSetting() {
  DemoRig rig(home().path());
  QVERIFY(rig.ok);
  CViewRadar* radar = rig.viewer->viewRadar();
  viewertest::PaintRecorder recorder(radar);
  MediaPlayer* bridge = rig.viewer->mediaPlayer();
  rig.engine.setCurrentClip(rig.clip);
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty(), guitest::kWaitMs);
  auto developedWithTheSetting = [&] {
    const auto held = radar->heldBuffer();
    return held && held->GetFrameNumber() == 0 &&
           (held->GetColorStamp() & kStampVersionMask) == bridge->currentVersion();
  };
  QTRY_VERIFY_WITH_TIMEOUT(developedWithTheSetting(), guitest::kWaitMs);
  QVERIFY(bridge->currentVersion() != MediaPlayer::kCurrentBase);
  QVERIFY(rig.viewer->isStopped());
  // Only frame 0 was shown (painted again when a delivery without the
  // setting came first; the grading panel's recomputation on the clip
  // switch usually sends the setting before the first delivery).
  QCOMPARE(viewertest::withoutRepeats(recorder.painted), std::vector<int>{0});
  QVERIFY(!recorder.painted.empty());
  // And it stays: no further setting goes out for it.
  const std::uint32_t version = bridge->currentVersion();
  QTest::qWait(500);
  QCOMPARE(bridge->currentVersion(), version);
  const QImage still = guitest::grabShot(radar, QStringLiteral("still"));
  // Step to frame 1 and back: the frame developed on a cue with the setting
  // in place shows the bars at the still's levels.
  rig.viewer->onStepForwardBtnClicked();
  QTRY_VERIFY_WITH_TIMEOUT(radar->heldBuffer() && radar->heldBuffer()->GetFrameNumber() == 1, guitest::kWaitMs);
  rig.viewer->onStepBackwardBtnClicked();
  QTRY_VERIFY_WITH_TIMEOUT(radar->heldBuffer() && radar->heldBuffer()->GetFrameNumber() == 0, guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(radar->paintState() == 2, guitest::kWaitMs);
  const QImage cued = radar->grab().toImage();
  const QRect target = radar->targetRect();
  for (const Bar& bar : kBars) {
    const QPoint at = barPoint(target, bar.index);
    const QColor a = still.pixelColor(at);
    const QColor b = cued.pixelColor(at);
    QVERIFY2(qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3,
             qPrintable(QStringLiteral("bar %1: still %2, cued %3")
                            .arg(bar.index)
                            .arg(guitest::describePixel(still, at))
                            .arg(guitest::describePixel(cued, at))));
  }

  // A second clip: its first still shows with its own setting.
  const QString second = makeDemoClip(home().path() + "/second", kDemoFrames);
  QVERIFY(!second.isEmpty());
  CClipDataNotifier* other = rig.engine.clipManager().clipThread().openClip(second);
  QVERIFY(other != nullptr);
  recorder.painted.clear();
  rig.engine.setCurrentClip(other);
  QTRY_VERIFY_WITH_TIMEOUT(bridge->currentClip() == other && bridge->currentVersion() != version, guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(developedWithTheSetting(), guitest::kWaitMs);
  QCOMPARE(viewertest::withoutRepeats(recorder.painted), std::vector<int>{0});
}

// Destroying the window, and with it the viewer, while the clip plays and a
// frame waits for the viewer is clean: the worker ends, the held frame goes
// back before its player, the player is released.
void ClipViewerThreadedTest::destroyedWhilePlaying() {
  DemoRig rig(home().path());
  QVERIFY(rig.ok);
  viewertest::PaintRecorder recorder(rig.viewer->viewRadar());
  rig.engine.setCurrentClip(rig.clip);
  QTRY_VERIFY_WITH_TIMEOUT(!recorder.painted.empty(), guitest::kWaitMs);
  rig.viewer->mediaPlayer()->play(0);
  QTRY_VERIFY_WITH_TIMEOUT(recorder.painted.size() >= 3, 120000);
  // The GUI thread takes nothing meanwhile: the next frame waits.
  QTest::qSleep(300);
  rig.window.reset();
  QCOMPARE(rig.engine.players().size(), std::size_t{0});
}

// The output sizes on the real player: a fixed size delivers frames the
// player fitted into it, marks (with its mask) and flips; a free size
// delivers the clip's own size and leaves the markers to the picture.
void ClipViewerThreadedTest::fixedSizeFittedMarkedAndFlippedByThePlayer() {
  DemoRig rig(home().path());
  QVERIFY(rig.ok);
  CViewRadar* radar = rig.viewer->viewRadar();
  rig.engine.setCurrentClip(rig.clip);
  auto frameOf = [&](std::uint32_t width, std::uint32_t height) {
    const auto held = radar->heldBuffer();
    return held && held->GetWidth() == width && held->GetHeight() == height;
  };
  QTRY_VERIFY_WITH_TIMEOUT(frameOf(2048, 1080), guitest::kWaitMs);
  QVERIFY(rig.viewer->isFixedOutput());

  // HD: the 2048 x 1080 picture fitted into 1920 x 1080 between black rows.
  rig.viewer->outputSizeCombo()->setCurrentText(QStringLiteral(" HD 1920*1080"));
  QTRY_VERIFY_WITH_TIMEOUT(frameOf(1920, 1080), guitest::kWaitMs);
  QVERIFY(rig.viewer->viewLayout().fixedOutput);
  QCOMPARE(rig.viewer->anamorphicCombo()->count(), 3);
  QImage frame = radar->frameImage();
  QVERIFY(darkAt(frame, 960, 8) && darkAt(frame, 960, 1071));
  QString mismatch = frameBarsMismatch(frame, 90, false);
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  QTRY_VERIFY_WITH_TIMEOUT(radar->paintState() == 2, guitest::kWaitMs);
  guitest::grabShot(radar, QStringLiteral("hd_fitted"));

  // A 2.39 aspect marker with a black mask: drawn by the player, outside the
  // marked rows the picture is black; the picture area draws no lines.
  CViewerConfig* panel = rig.window->clipViewerCover()->viewerConfig();
  panel->findChild<QComboBox*>(QStringLiteral("cmbAspectMask"))->setCurrentText(QStringLiteral("Black"));
  panel->findChild<QRadioButton*>(QStringLiteral("rdoAspectMarkOn"))->setChecked(true);
  panel->findChild<QComboBox*>(QStringLiteral("cmbAspect"))->setCurrentText(QStringLiteral("2.39:1"));
  rig.viewer->markerButton()->setChecked(true);
  QVERIFY(rig.viewer->viewLayout().markerInPicture);
  QTRY_VERIFY_WITH_TIMEOUT(frameOf(1920, 1080) && darkAt(radar->frameImage(), 1920 * 3 / 14, 90), guitest::kWaitMs);
  frame = radar->frameImage();
  mismatch = frameBarsMismatch(frame, 400, false);
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  QTRY_VERIFY_WITH_TIMEOUT(radar->paintState() == 2, guitest::kWaitMs);
  guitest::grabShot(radar, QStringLiteral("hd_marker_239_black_mask"));

  // Flipped horizontally by the player: the bars in reverse order.
  rig.viewer->flipCombo()->setCurrentIndex(1);
  QTRY_VERIFY_WITH_TIMEOUT(frameBarsMismatch(radar->frameImage(), 400, true).isEmpty(), guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(radar->paintState() == 2, guitest::kWaitMs);
  guitest::grabShot(radar, QStringLiteral("hd_flipped"));

  // Full: the clip's own size, unmasked; the marker is the picture's again.
  rig.viewer->outputSizeCombo()->setCurrentText(QStringLiteral("Full"));
  QTRY_VERIFY_WITH_TIMEOUT(frameOf(2048, 1080), guitest::kWaitMs);
  QVERIFY(!rig.viewer->isFixedOutput());
  QVERIFY(!rig.viewer->viewLayout().markerInPicture);
  QVERIFY(rig.viewer->viewLayout().aspectMarker);
  QCOMPARE(rig.viewer->anamorphicCombo()->count(), 7);
  mismatch = frameBarsMismatch(radar->frameImage(), 90, true);
  QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}
