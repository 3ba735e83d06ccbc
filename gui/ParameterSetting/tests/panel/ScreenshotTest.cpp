#include "PanelTests.h"

#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "CommonUi/valuecontrols.h"

#include <QApplication>

using namespace paneltest;

namespace {

const QColor kTitle(46, 46, 46);
const QColor kPlain(59, 59, 59);

class ScreenshotTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void tearDown() override { qApp->setStyleSheet(QString()); }

 private slots:
  void titleBandsAndFolding();
};

// Checks that the 25-px band at row is the title colour (its last row is
// the 1-px border in the plain colour) and, for a section whose rows follow
// its title, the spacing below it plain.
void checkTitle(const QImage& shot, int x, int row, const char* what, bool rowsBelow = true) {
  for (int y : {row + 2, row + 12, row + 22}) {
    QVERIFY2(guitest::pixelNear(shot, QPoint(x, y), kTitle, 4),
             qPrintable(QString("%1 at %2: %3").arg(what).arg(y).arg(guitest::describePixel(shot, QPoint(x, y)))));
  }
  QVERIFY2(guitest::pixelNear(shot, QPoint(x, row + 24), kPlain, 4),
           qPrintable(QString("%1 border: %2").arg(what, guitest::describePixel(shot, QPoint(x, row + 24)))));
  if (!rowsBelow) return;
  QVERIFY2(guitest::pixelNear(shot, QPoint(x, row + 27), kPlain, 4),
           qPrintable(QString("%1 below: %2").arg(what, guitest::describePixel(shot, QPoint(x, row + 27)))));
}

void ScreenshotTest::titleBandsAndFolding() {
  writeSettings(home().documents(), "[ParameterSetting]\nOriginalTabShow=true\n");
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  TestPanel panel;
  panel.resize(900, 800);
  panel.form().tabWidget->show();
  panel.form().tabWidget->setCurrentIndex(0);
  QCOMPARE(panel.form().tabWidget->tabText(0), QString("Original"));
  guitest::grabShot(&panel, QStringLiteral("panel"));
  QWidget* column = panel.form().m_wiParamControl;
  const QImage shot = guitest::grabShot(column, QStringLiteral("sections"));
  const int x = column->width() / 2;
  QVERIFY(x > 200);
  // Rows: panel title 0, Input 25, Look 229, Image 254, RGB 362, Lift 494,
  // ASC-CDL 866, Viewer 1278.
  checkTitle(shot, x, 0, "panel", false);
  checkTitle(shot, x, 25, "input");
  checkTitle(shot, x, 229, "look", false);
  checkTitle(shot, x, 254, "image");
  checkTitle(shot, x, 362, "rgb");
  checkTitle(shot, x, 494, "lift");
  checkTitle(shot, x, 866, "asc");
  checkTitle(shot, x, 1278, "viewer");
  QCOMPARE(panel.form().m_wiRGBTitle->mapTo(column, QPoint(0, 0)).y(), 362);

  // Folding Image moves the RGB title up by 108 - 25 = 83 px.
  QTest::mouseClick(panel.form().m_btnImageList, Qt::LeftButton);
  QVERIFY(!panel.form().m_btnImageList->isExpanded());
  const QImage folded = guitest::grabShot(column, QStringLiteral("image_folded"));
  QCOMPARE(panel.form().m_wiRGBTitle->mapTo(column, QPoint(0, 0)).y(), 362 - 83);
  checkTitle(folded, x, 362 - 83, "rgb folded");
  QCOMPARE(panel.form().m_wiLook->height(), 1049 - 83);
}

}  // namespace

std::unique_ptr<QObject> makeScreenshotTest() { return std::make_unique<ScreenshotTest>(); }

#include "ScreenshotTest.moc"
