// The user's LUT folder on the assembled program: .cube files placed there
// before start-up are registered with the engine by the panel's one scan,
// listed in the cinema tab's post-LUT list and, chosen, change the
// picture; a broken file is refused with the engine's log line and the
// others still load.
#include "GradingTests.h"
#include "GuiShots.h"

#include "CommonUi/customcontrols.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/viewersettingwidget.h"
#include "cmainwindow.h"

#include <fendrel/ColorParam.h>

#include <QComboBox>
#include <QFile>
#include <QTextStream>

using guitest::QuillmarSession;

namespace {

// A 2-point 3D cube (red fastest) mapping each input through f.
void writeCube(const QString& path, const std::function<void(double rgb[3])>& f) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QTextStream out(&file);
  out << "# made-up look\nTITLE \"look\"\nLUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) {
        double rgb[3] = {double(r), double(g), double(b)};
        f(rgb);
        out << rgb[0] << ' ' << rgb[1] << ' ' << rgb[2] << '\n';
      }
    }
  }
}

QStringList comboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

QString logText(const QString& file) {
  QFile log(file);
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

}  // namespace

class UserLutTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void userCubesAreListedAndChangeThePicture() {
    QuillmarSession app;
    const QString lut = app.userLutFolder();
    // Channels swapped (red takes blue's value and so on), and a darker one.
    writeCube(lut + "/Amber Swap.cube", [](double c[3]) { std::swap(c[0], c[2]); });
    writeCube(lut + "/Dim.cube", [](double c[3]) {
      for (int i = 0; i < 3; ++i) c[i] *= 0.5;
    });
    {
      QFile broken(lut + "/Broken.cube");
      QVERIFY(broken.open(QIODevice::WriteOnly));
      broken.write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n");  // two of its eight points
    }
    QVERIFY2(app.start(), qPrintable(app.failure()));

    // The scan's user list, and the cinema tab's post-LUT list.
    const QStringList user = app.panel()->lutLists().lists[lutListRecord::User3D];
    QCOMPARE(user, (QStringList{"Amber Swap", "Dim"}));
    ViewerSettingWidget* viewer = gradingtest::viewerSection(app);
    const QStringList offered = comboItems(viewer->m_comboColorSpace);
    QVERIFY2(offered.contains("Amber Swap") && offered.contains("Dim"), qPrintable(offered.join(", ")));
    QVERIFY(!offered.contains("Broken"));

    // Chosen as the post LUT: the player gets it and the picture changes
    // to the generator's development with it.
    QVERIFY(app.waitForLatest(1));
    const QImage plain = app.frame(1);
    const std::int32_t paused = app.frameNumber(1);
    viewer->m_comboColorSpace->setCurrentIndex(viewer->m_comboColorSpace->findText("Amber Swap"));
    ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
    QVERIFY(holder != nullptr);
    QVERIFY(holder->currentParam().oct_lut_enable);
    QCOMPARE(QString::fromStdWString(holder->currentParam().oct_lut_name), QString("Amber Swap"));
    QVERIFY(app.waitForLatest(1, paused));
    const QImage swapped = app.frame(1);
    QVERIFY(guitest::imageDifference(swapped, plain) > 8);
    const ColorParam param = holder->currentParam();
    const QImage expected = app.developStill(static_cast<std::uint32_t>(paused), &param, gradingtest::kHalfSizeMode);
    const int difference = guitest::imageDifference(swapped, expected);
    QVERIFY2(difference >= 0 && difference <= 1, qPrintable(gradingtest::differenceText(swapped, expected)));
    guitest::grabShot(app.window(), QStringLiteral("post_lut"));

    // The broken file's refusal is in the program's log.
    app.shutDown();
    const QString log = logText(app.logFile());
    const QString broken = lut + "/Broken.cube";
    const QStringList refusals = log.split('\n').filter("<CLutManager::load3DLut>").filter("[ERROR]");
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals[0].contains("<Too few entries (2 of 2^3) in " + broken + ">"), qPrintable(refusals[0]));
  }
};

std::unique_ptr<QObject> makeUserLutTest() { return std::make_unique<UserLutTest>(); }

#include "UserLutTest.moc"
