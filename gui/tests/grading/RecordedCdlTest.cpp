// The ASC CDL the camera recorded reaches the grading panel's CDL section
// and the viewer whenever the clip is made current: at start, and again
// after another clip (one without a recorded grade, which shows the neutral
// values) has been current.
#include "GradingTests.h"

#include "ClipViewer/cclipviewer.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/ColorParam.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>

using guitest::QuillmarSession;

namespace {

// What the CDL section's spin boxes show.
struct CdlShown {
  double gain[3];
  double lift[3];
  double gamma[3];
  double saturation;
  bool enabled;
};

CdlShown shownCdl(const QuillmarSession& app) {
  const ParameterCDLWidget* cdl = gradingtest::cdlSection(app);
  CdlShown shown{};
  const RGBWidget* groups[3] = {cdl->gainGroup(), cdl->liftGroup(), cdl->gammaGroup()};
  double* fields[3] = {shown.gain, shown.lift, shown.gamma};
  for (int g = 0; g < 3; ++g) {
    fields[g][0] = groups[g]->redSlider()->spinBox()->value();
    fields[g][1] = groups[g]->greenSlider()->spinBox()->value();
    fields[g][2] = groups[g]->blueSlider()->spinBox()->value();
  }
  shown.saturation = cdl->saturationControl()->spinBox()->value();
  shown.enabled = cdl->enableBox()->isChecked();
  return shown;
}

// Empty when the section shows the values; else what differs.
QString compareCdl(const CdlShown& shown, const CdlShown& expected) {
  QString differences;
  const auto check = [&](const char* name, double got, double want) {
    if (qAbs(got - want) > 0.0006) differences += QStringLiteral("%1 %2 (expected %3); ").arg(name).arg(got).arg(want);
  };
  static const char* const kNames[3][3] = {
      {"gain R", "gain G", "gain B"}, {"lift R", "lift G", "lift B"}, {"gamma R", "gamma G", "gamma B"}};
  for (int c = 0; c < 3; ++c) {
    check(kNames[0][c], shown.gain[c], expected.gain[c]);
    check(kNames[1][c], shown.lift[c], expected.lift[c]);
    check(kNames[2][c], shown.gamma[c], expected.gamma[c]);
  }
  check("saturation", shown.saturation, expected.saturation);
  if (shown.enabled != expected.enabled) differences += QStringLiteral("section switched %1; ").arg(shown.enabled);
  return differences;
}

// The demo clip's recorded CDL (slope 1.125 / 1 / 0.875, offset 0.125 / 0 /
// -0.125, power 1 / 1 / 1.25, saturation 0.875) as the panel shows it:
// gain = slope / (1 - offset), gamma = 1 / power.
constexpr CdlShown kRecorded{{1.286, 1.0, 0.778}, {0.125, 0.0, -0.125}, {1.0, 1.0, 0.8}, 0.875, true};
constexpr CdlShown kNeutral{{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 1.0, true};

// The viewer's After picture in the middle of the first (75 % white) bar,
// above the moving frame number.
QColor whiteBar(const QuillmarSession& app) {
  const QImage frame = app.frame(1);
  return frame.pixelColor(frame.width() / 14, frame.height() / 4);
}

bool nearBar(const QColor& got, int r, int g, int b) {
  return qAbs(got.red() - r) <= 2 && qAbs(got.green() - g) <= 2 && qAbs(got.blue() - b) <= 2;
}

}  // namespace

class RecordedCdlTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void recordedCdlReachesPanelAndViewer() {
    QM_QT_REQUIRE_TOOL("ffmpeg");
    QuillmarSession app;
    // Another clip beside the demo clip, without a recorded grade.
    const QString other = gradingtest::writeH264Clip(app.clipFolder() + "/H001.MXF", "testsrc2", 2);
    QVERIFY(!other.isEmpty());
    QVERIFY2(app.start(), qPrintable(app.failure()));
    const QString demo = QFileInfo(app.clipPath()).fileName();

    for (int round = 0; round < 2; ++round) {
      const QString when = round == 0 ? QStringLiteral("at start") : QStringLiteral("after another clip");
      const QString differences = compareCdl(shownCdl(app), kRecorded);
      QVERIFY2(differences.isEmpty(), qPrintable(when + ": " + differences));
      // The player was sent the recorded grade, and the viewer shows it:
      // the neutral white bar of 119 becomes 160, 119, 61.
      const ColorParam sent = app.engine()->parameterMng()->getParameterData(app.clip())->currentParam();
      QVERIFY2(sent.cdl_enable, qPrintable(when));
      // The CDL as the camera recorded it: slope, offset, power, saturation.
      const float recorded[10] = {1.125F, 1.0F, 0.875F, 0.125F, 0.0F, -0.125F, 1.0F, 1.0F, 1.25F, 0.875F};
      for (int i = 0; i < 10; ++i) {
        QVERIFY2(qAbs(sent.asc_cdl[i] - recorded[i]) < 1e-3F,
                 qPrintable(when + QStringLiteral(": CDL value %1 is %2").arg(i).arg(sent.asc_cdl[i])));
      }
      QVERIFY(app.waitForLatest(1));
      QVERIFY2(QTest::qWaitFor([&] { return nearBar(whiteBar(app), 160, 119, 61); }, guitest::kWaitMs),
               qPrintable(when + ": white bar " + gradingtest::colourText(whiteBar(app))));

      if (round == 1) break;
      // Another clip: it records no CDL, the section shows the neutral
      // values.
      QVERIFY2(app.makeCurrent(QFileInfo(other).fileName()), "the other clip did not become current");
      const QString neutral = compareCdl(shownCdl(app), kNeutral);
      QVERIFY2(neutral.isEmpty(), qPrintable("other clip: " + neutral));
      // And back.
      QVERIFY2(app.makeCurrent(demo), "the demo clip did not become current again");
    }
  }
};

std::unique_ptr<QObject> makeRecordedCdlTest() { return std::make_unique<RecordedCdlTest>(); }

#include "RecordedCdlTest.moc"
