// The grading panel's changes reach the viewer's picture and the scopes on
// the paused demo clip, as the engine's image generator develops the same
// frame; the show modes develop their views (Before ungraded, After graded,
// S By S and Split both halves of one frame); playing in After plays
// graded frames, and a whole playlist played in S By S and Split keeps its
// graded half graded across pauses.
#include "GradingTests.h"
#include "GuiShots.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/viewlayout.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"

#include <fendrel/ColorParam.h>

#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

#include <functional>

using guitest::QuillmarSession;

namespace {

ColorParam holderBlock(const QuillmarSession& app, bool current) {
  ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
  return holder == nullptr ? ColorParam() : current ? holder->currentParam() : holder->defaultParam();
}

// The frame the view's picture area holds equals the generator's
// development of the same frame with the holder's block of that view.
QString developedAsGenerator(const QuillmarSession& app, int view) {
  const QImage shown = app.frame(view);
  const ColorParam param = holderBlock(app, view == 1);
  const QImage expected =
      app.developStill(static_cast<std::uint32_t>(app.frameNumber(view)), &param, gradingtest::kHalfSizeMode);
  const int difference = guitest::imageDifference(shown, expected);
  if (difference >= 0 && difference <= 1) return {};
  return gradingtest::differenceText(shown, expected);
}

// The colour of the picture area's widget at the centre of an image
// column (fraction of the width) of the frame it paints.
QColor paintedAt(CViewRadar* area, const ViewLayout& layout, double column) {
  const QImage grab = area->grab().toImage();
  const QRect target = layout.targetRect;
  const int x = target.left() + static_cast<int>(column * target.width());
  const int y = target.top() + target.height() / 2;
  return grab.pixelColor(x, y);
}

bool near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

QColor frameAt(const QImage& frame, double column) {
  return frame.pixelColor(static_cast<int>(column * frame.width()), frame.height() / 2);
}

// The mean of every colour channel over the image (8-bit codes); -1 for
// none.
double meanLevel(const QImage& image) {
  if (image.isNull()) return -1.0;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::uint64_t sum = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
  }
  return static_cast<double>(sum) / (3.0 * rgb.width() * rgb.height());
}

// A CDL slope of 0.3 set in the cinema tab, as typed into its spin box.
void setCdlSlope(const QuillmarSession& app, double slope) {
  gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(slope);
}

}  // namespace

class ViewerGradeTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void gradeReachesPictureAndScopes() {
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QVERIFY(gradingtest::showScopes(window));
    QCOMPARE(app.viewer()->showMode(), 1);  // the stored layout's default: After
    QVERIFY(app.waitForLatest(1));
    QVERIFY2(developedAsGenerator(app, 1).isEmpty(), qPrintable(developedAsGenerator(app, 1)));
    QImage picture = app.frame(1);
    gradingtest::ScopeShots scopes = gradingtest::grabScopes(window, 1);
    const std::int32_t paused = app.frameNumber(1);

    ParameterInputWidget* input = gradingtest::inputSection(app);
    const struct {
      const char* name;
      std::function<void()> apply;
      std::function<bool(const ColorParam&)> reached;
    } changes[] = {
        {"Kelvin 3200", [&] { input->m_wiKelvinSlider->spinBox()->setValue(3200.0); },
         [](const ColorParam& p) { return p.ict_wb_enable && p.ict_kelvin_to == 3200; }},
        // The panel starts from the demo clip's recorded CDL: the global
        // gain 0.3 keeps its colour, and green, with no lift, is sent as
        // the section shows it.
        {"CDL slope 0.3", [&] { setCdlSlope(app, 0.3); },
         [&](const ColorParam& p) {
           const double green = gradingtest::cdlSection(app)->gainGroup()->greenSlider()->value();
           return p.cdl_enable && green < 0.5 && qAbs(p.asc_cdl[1] - green) < 1e-3;
         }},
        {"linear gain -2 stops", [&] { input->m_wiRGB->globalSlider()->spinBox()->setValue(-2.0); },
         [](const ColorParam& p) { return p.ict_gain_enable && p.ict_gain0 < 0.3F && p.ict_gain1 < 0.3F; }},
    };
    for (const auto& change : changes) {
      const std::uint32_t before = app.player()->currentVersion();
      change.apply();
      {
        const ColorParam now = holderBlock(app, true);
        QVERIFY2(change.reached(now), qPrintable(QStringLiteral("%1: gains %2 %3 %4, Kelvin %5 (%6)")
                                                    .arg(change.name)
                                                    .arg(now.ict_gain0)
                                                    .arg(now.ict_gain1)
                                                    .arg(now.ict_gain2)
                                                    .arg(now.ict_kelvin_to)
                                                    .arg(now.ict_wb_enable)));
      }
      QVERIFY2(app.player()->currentVersion() != before, change.name);  // sent to the player
      QVERIFY2(app.waitForLatest(1, paused), change.name);
      const QImage now = app.frame(1);
      QVERIFY2(guitest::imageDifference(now, picture) > 8, change.name);
      const QString generator = developedAsGenerator(app, 1);
      QVERIFY2(generator.isEmpty(), qPrintable(QString::fromLatin1(change.name) + ": " + generator));
      // The scope calculation follows the shown frame on its own thread.
      gradingtest::ScopeShots shots;
      const bool scopesFollowed = QTest::qWaitFor(
          [&] {
            shots = gradingtest::grabScopes(window, 1);
            return shots.waveform != scopes.waveform && shots.histogram != scopes.histogram &&
                   shots.vectorscope != scopes.vectorscope;
          },
          guitest::kWaitMs);
      QVERIFY2(scopesFollowed, change.name);
      picture = now;
      scopes = shots;
    }
    guitest::grabShot(window, QStringLiteral("graded"));
  }

  void showModesDevelopTheirViews() {
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    setCdlSlope(app, 0.3);
    QVERIFY(app.waitForLatest(1));
    const std::int32_t paused = app.frameNumber(1);
    const QImage graded = app.frame(1);

    // Before: the ungraded development of the same frame.
    viewer->modeButton(0)->click();
    QCOMPARE(viewer->showMode(), 0);
    QVERIFY(app.waitForLatest(0, paused));
    const QImage ungraded = app.frame(0);
    QVERIFY(guitest::imageDifference(ungraded, graded) > 8);
    QVERIFY2(developedAsGenerator(app, 0).isEmpty(), qPrintable(developedAsGenerator(app, 0)));
    // After: graded again.
    viewer->modeButton(1)->click();
    QVERIFY(app.waitForLatest(1, paused));
    QVERIFY(guitest::imageDifference(app.frame(1), graded) <= 1);

    // S By S: A holds the ungraded, B the graded frame, both painted.
    viewer->modeButton(2)->click();
    QVERIFY(app.waitForLatest(1, paused));
    QVERIFY(app.waitForLatest(0, paused));
    QVERIFY(guitest::imageDifference(app.frame(0), ungraded) <= 1);
    QVERIFY(guitest::imageDifference(app.frame(1), graded) <= 1);
    for (const double column : {0.1, 0.35, 0.6}) {
      QVERIFY(near(paintedAt(viewer->pictureA(), viewer->viewLayout(), column),
                   frameAt(ungraded, column)));
      QVERIFY(near(paintedAt(viewer->pictureB(), viewer->viewLayout(), column),
                   frameAt(graded, column)));
    }
    guitest::grabShot(app.window(), QStringLiteral("side_by_side"));
    // A change in S By S reaches both halves (the panel's default block
    // follows its input side).
    gradingtest::inputSection(app)->m_wiKelvinSlider->spinBox()->setValue(3200.0);
    QVERIFY(app.waitForLatest(1, paused));
    QVERIFY(app.waitForLatest(0, paused));
    QVERIFY2(developedAsGenerator(app, 1).isEmpty(), qPrintable(developedAsGenerator(app, 1)));
    QVERIFY2(developedAsGenerator(app, 0).isEmpty(), qPrintable(developedAsGenerator(app, 0)));
    const QImage ungradedWarm = app.frame(0);
    const QImage gradedWarm = app.frame(1);

    // Split: A paints its (ungraded) frame left of the divider and B's
    // (graded) frame right of it.
    viewer->modeButton(3)->click();
    QCOMPARE(viewer->showMode(), 3);
    QVERIFY(app.waitForLatest(1, paused));
    QVERIFY(app.waitForLatest(0, paused));
    QCOMPARE(viewer->viewLayout().dividerPos, 0.5F);
    for (const double column : {0.1, 0.3}) {
      QVERIFY(near(paintedAt(viewer->pictureA(), viewer->viewLayout(), column),
                   frameAt(ungradedWarm, column)));
    }
    for (const double column : {0.7, 0.9}) {
      QVERIFY(near(paintedAt(viewer->pictureA(), viewer->viewLayout(), column),
                   frameAt(gradedWarm, column)));
    }
    guitest::grabShot(app.window(), QStringLiteral("split"));

    // Playing in After: every frame that reaches the picture is graded.
    viewer->modeButton(1)->click();
    QVERIFY(app.waitForLatest(1, paused));
    QSet<std::int32_t> played;
    bool allGraded = true;
    viewer->loopButton()->setChecked(true);
    viewer->onPlayBtnClicked();
    QVERIFY(QTest::qWaitFor(
        [&] {
          if (app.frameNumber(1) >= 0) {
            played.insert(app.frameNumber(1));
            allGraded = allGraded && app.frameVersion(1) == app.player()->currentVersion();
          }
          return played.size() >= 3;
        },
        QuillmarSession::kDefaultWaitMs));
    viewer->onPlayBtnClicked();
    QVERIFY(allGraded);
    QVERIFY(QTest::qWaitFor([&] { return viewer->isStopped(); }, guitest::kWaitMs));
    QVERIFY(app.waitForLatest(1));
    QVERIFY2(developedAsGenerator(app, 1).isEmpty(), qPrintable(developedAsGenerator(app, 1)));
  }

  // A whole playlist of two items in S By S and in Split: each pause has the
  // player develop the paused frame's ungraded half with every item's
  // default parameters; each play after it plays the graded half graded,
  // in both items, and goes on from item to item.
  void playlistKeepsGradedHalfAcrossPauses() {
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    setCdlSlope(app, 0.3);
    QVERIFY(app.waitForLatest(1));
    const ColorParam graded = holderBlock(app, true);
    const ColorParam ungraded = holderBlock(app, false);
    const double gradedMean = meanLevel(app.developStill(0, &graded, gradingtest::kHalfSizeMode));
    const double ungradedMean = meanLevel(app.developStill(0, &ungraded, gradingtest::kHalfSizeMode));
    QVERIFY2(gradedMean >= 0.0 && ungradedMean - gradedMean > 20.0,
             qPrintable(QStringLiteral("means %1 and %2").arg(gradedMean).arg(ungradedMean)));
    const double tolerance = (ungradedMean - gradedMean) / 4.0;

    // The playlist's first frame is shown before the show mode changes.
    const std::int32_t secondItem = gradingtest::playWholePlaylist(app, QStringLiteral("Reel two"), 2);
    QVERIFY(secondItem > 0);
    viewer->loopButton()->setChecked(true);

    // Paused: A holds the ungraded and B the graded development of one
    // frame, each with its view's latest parameters, both painted.
    auto bothHalves = [&] {
      return QTest::qWaitFor(
          [&] {
            const std::int32_t frame = app.frameNumber(1);
            return viewer->isStopped() && frame >= 0 && app.holdsLatest(1, frame) && app.holdsLatest(0, frame) &&
                   viewer->displaysReady();
          },
          QuillmarSession::kDefaultWaitMs);
    };
    // What the log says of frames the viewer did not take in time.
    auto handOverNotes = [&] {
      QFile log(app.logFile());
      QString notes;
      if (log.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
          if (line.contains(QLatin1String("Skip frame")) || line.contains(QLatin1String("Retry")))
            notes += QLatin1Char('\n') + line;
      return notes;
    };
    for (const int mode : {2, 3}) {
      viewer->modeButton(mode)->click();
      QCOMPARE(viewer->showMode(), mode);
      for (int round = 1; round <= 2; ++round) {
        const QString where = QStringLiteral("mode %1, play %2").arg(mode).arg(round);
        QVERIFY2(bothHalves(), qPrintable(where + handOverNotes()));
        QVERIFY2(qAbs(meanLevel(app.frame(1)) - gradedMean) <= tolerance, qPrintable(where));
        QVERIFY2(qAbs(meanLevel(app.frame(0)) - ungradedMean) <= tolerance, qPrintable(where));
        // Playing: every frame the graded half gets is graded, through six
        // new frames and two item changes (the second needs the buffers of
        // the item played before the first back).
        std::int32_t last = app.frameNumber(1);
        int item = last >= secondItem ? 1 : 0;
        int frames = 0;
        int itemChanges = 0;
        QString ungradedFrame;
        viewer->playButton()->click();
        const bool played = QTest::qWaitFor(
            [&] {
              const std::int32_t frame = app.frameNumber(1);
              if (frame >= 0 && frame != last) {
                last = frame;
                ++frames;
                if ((frame >= secondItem ? 1 : 0) != item) {
                  item = 1 - item;
                  ++itemChanges;
                }
                const double mean = meanLevel(app.frame(1));
                if (qAbs(mean - gradedMean) > tolerance && ungradedFrame.isEmpty())
                  ungradedFrame = QStringLiteral("frame %1: mean %2, graded %3, ungraded %4")
                                      .arg(frame)
                                      .arg(mean)
                                      .arg(gradedMean)
                                      .arg(ungradedMean);
              }
              return !ungradedFrame.isEmpty() || (!viewer->isStopped() && frames >= 6 && itemChanges >= 2);
            },
            QuillmarSession::kDefaultWaitMs);
        viewer->playButton()->click();  // pause
        QVERIFY2(ungradedFrame.isEmpty(), qPrintable(where + QStringLiteral(": ") + ungradedFrame));
        const QString counts = QStringLiteral(": %1 frames, %2 item changes").arg(frames).arg(itemChanges);
        QVERIFY2(played, qPrintable(where + counts));
      }
    }
    QVERIFY2(bothHalves(), qPrintable(handOverNotes()));
  }
};

std::unique_ptr<QObject> makeViewerGradeTest() { return std::make_unique<ViewerGradeTest>(); }

#include "ViewerGradeTest.moc"
