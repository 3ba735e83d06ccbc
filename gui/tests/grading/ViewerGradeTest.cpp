// The grading panel's changes reach the viewer's picture and the scopes on
// the paused demo clip, as the engine's image generator develops the same
// frame; the show modes develop their views (Before ungraded, After graded,
// S By S and Split both halves of one frame); playing in After plays
// graded frames.
#include "GradingTests.h"
#include "GuiShots.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/viewlayout.h"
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
        {"CDL slope 0.3", [&] { setCdlSlope(app, 0.3); },
         [](const ColorParam& p) { return p.cdl_enable && qAbs(p.asc_cdl[0] - 0.3F) < 1e-4F; }},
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
};

std::unique_ptr<QObject> makeViewerGradeTest() { return std::make_unique<ViewerGradeTest>(); }

#include "ViewerGradeTest.moc"
