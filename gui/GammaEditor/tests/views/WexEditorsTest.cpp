// The Wex curve editor and parameter editor on real Wex gammas: marker
// drags and steps reaching the gamma with one commit, refusals, the panel's
// texts, formats and combo data, detaching.
#include "GuiShots.h"
#include "ViewTests.h"
#include "WexCurveControlWidget.h"
#include "WexCurveEditor.h"
#include "WexCurveWidget.h"
#include "WexGammaData.h"
#include "WexParameterEditor.h"

#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

std::shared_ptr<WexGammaData> powerGamma(double dRange = 600, double base = 1) {
  return WexGammaData::wexGammaFromParameters(QStringLiteral("Pow1"), WexCurvePower, dRange, 105, 40, 3, 5, base, 2);
}

// An editor of 700 x 500, shown, with the gamma attached and its points built.
struct CurveEditor {
  WexCurveEditor editor;
  explicit CurveEditor(WexGammaData* gamma) {
    editor.resize(700, 500);
    editor.show();
    QCoreApplication::processEvents();
    editor.setGammaData(gamma);
    if (gamma != nullptr) gamma->rebuildPoints();
  }
};

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class WexEditorsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // One drag of the white-limit marker: live values with commit false, then
  // exactly one commit, one undo entry.
  void dragGivesOneCommit() {
    auto gamma = powerGamma();
    CurveEditor f(gamma.get());
    WexCurveControlWidget* marker = f.editor.whiteLimitMarker();
    QVERIFY(marker->isVisible());
    QCOMPARE(marker->dataPos.y(), 105.0);
    QSignalSpy reports(&f.editor, &WexCurveEditor::whiteLimitChanged);
    const int historyBefore = static_cast<int>(gamma->history().size());
    QLabel* icon = marker->iconLabel();
    QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(icon, QPoint(5, 15));
    QTest::mouseMove(icon, QPoint(5, 25));
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(5, 25));
    QCOMPARE(reports.size(), 0);  // queued: after the event loop
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports[0][1].toBool(), false);
    QCOMPARE(reports[1][1].toBool(), false);
    QCOMPARE(reports[2][1].toBool(), true);
    QCOMPARE(static_cast<int>(gamma->history().size()), historyBefore + 1);
    const double committed = reports[2][0].toDouble();
    QVERIFY(committed < 105);
    auto* curve = dynamic_cast<wex::ParametericCurve<double>*>(gamma->curve().get());
    QVERIFY(std::abs(curve->whiteLimit * 100 - committed) < 1e-9);
    // the marker sits on the stored value
    QCOMPARE(marker->dataPos.y(), curve->whiteLimit * 100);
  }

  // D-range arrows report at once with commit set; a refused value puts the
  // marker back.
  void dRangeArrows() {
    auto gamma = powerGamma(999.5);
    CurveEditor f(gamma.get());
    WexCurveControlWidget* marker = f.editor.dRangeMarker();
    marker->setSelected(true);
    QSignalSpy reports(&f.editor, &WexCurveEditor::dRangeChanged);
    QTest::mousePress(marker->leftLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(reports.size(), 1);
    QVERIFY(std::abs(reports[0][0].toDouble() - 998.5) < 1e-9);
    QCOMPARE(reports[0][1].toBool(), true);
    auto* curve = dynamic_cast<wex::ParametericCurve<double>*>(gamma->curve().get());
    QVERIFY(std::abs(curve->dRange * 100 - 998.5) < 1e-9);
    QTest::mousePress(marker->rightLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mousePress(marker->rightLabel(), Qt::LeftButton, {}, QPoint(3, 3));  // 1000.5: refused
    QCOMPARE(reports.size(), 3);
    QVERIFY(std::abs(reports[2][0].toDouble() - 1000.5) < 1e-9);
    QVERIFY(std::abs(curve->dRange * 100 - 999.5) < 1e-9);
    QVERIFY(std::abs(marker->dataPos.x() - 999.5) < 1e-9);
  }

  // Selection: at most one marker; markers hidden without a parametric
  // gamma; check boxes do nothing without a gamma; the view switch.
  void selectionSwitchesAndDetach() {
    auto gamma = powerGamma();
    CurveEditor f(gamma.get());
    QTest::mousePress(f.editor.grayMarker()->iconLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.editor.grayMarker()->iconLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(f.editor.blackMarker()->iconLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.editor.blackMarker()->iconLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!f.editor.grayMarker()->isSelected());
    QVERIFY(f.editor.blackMarker()->isSelected());

    QSignalSpy modes(&f.editor, &WexCurveEditor::curveViewModeChanged);
    auto* linear = f.editor.findChild<QPushButton*>(QStringLiteral("linear"));
    auto* log = f.editor.findChild<QPushButton*>(QStringLiteral("log"));
    linear->click();
    log->click();
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes[1][0].value<wex::CurveViewMode>(), wex::ViewFStops);
    QCOMPARE(f.editor.curveWidget()->viewMode(), 1);
    auto* xlabel = f.editor.curveWidget()->findChild<QLabel*>(QStringLiteral("xlabel"));
    QCOMPARE(xlabel->text(), QStringLiteral("[FStop]"));
    gamma->rebuildPoints();
    QCOMPARE(f.editor.curveWidget()->geometryInfo().dataRect, QRectF(0, 0, gamma->viewWidth() - 8, 109));

    auto* kneeOff = f.editor.findChild<QCheckBox*>(QStringLiteral("kneeOff"));
    kneeOff->click();
    QVERIFY(gamma->kneeOff());
    f.editor.setGammaData(nullptr);
    QVERIFY(!f.editor.whiteLimitMarker()->isVisible());
    kneeOff->click();
    QVERIFY(gamma->kneeOff());
    // a later placement (zoom, resize) keeps them hidden
    f.editor.curveWidget()->placeControls();
    f.editor.resize(720, 520);
    QCoreApplication::processEvents();
    QVERIFY(!f.editor.whiteLimitMarker()->isVisible());
    QVERIFY(!f.editor.dRangeMarker()->isVisible());
  }

  void parameterPanel() {
    auto gamma = powerGamma();
    WexParameterEditor panel;
    panel.setGammaData(gamma.get());
    gamma->rebuildPoints();
    QCOMPARE(panel.whiteLimitEdit()->text(), QStringLiteral("105.00"));
    QCOMPARE(panel.dRangeEdit()->text(), QStringLiteral("600.00"));
    QCOMPARE(panel.blackEdit()->text(), QStringLiteral("3.0000"));
    QCOMPARE(panel.initialGainEdit()->text(), QStringLiteral("5.0000"));
    QCOMPARE(panel.curveTypeBox()->currentData().toInt(), 2);
    QCOMPARE(panel.gainBox()->currentData().toInt(), 1);
    QCOMPARE(panel.smoothingBox()->currentData().toInt(), 2);
    QVERIFY(panel.grayEdit()->isEnabled());
    QVERIFY(!panel.exponentEdit()->isHidden());
    panel.show();

    QSignalSpy white(&panel, &WexParameterEditor::whiteLimitChanged);
    QSignalSpy dRange(&panel, &WexParameterEditor::dRangeChanged);
    // Enter without a change sends nothing
    panel.whiteLimitEdit()->setFocus();
    QTest::keyClick(panel.whiteLimitEdit(), Qt::Key_Return);
    QCOMPARE(white.size(), 0);
    // the same number in another form is sent, and reaches the curve
    typeInto(panel.whiteLimitEdit(), QStringLiteral("109"));
    QCOMPARE(white.size(), 1);
    QCOMPARE(white[0][0].toDouble(), 109.0);
    QCOMPARE(panel.whiteLimitEdit()->text(), QStringLiteral("109.00"));
    // f-stops: 1 stop is 36 %
    panel.curveViewModeChanged(wex::ViewFStops);
    QCOMPARE(panel.dRangeUnit()->text(), QStringLiteral("FStop"));
    QCOMPARE(panel.dRangeEdit()->text(), QString::number(std::log2(600.0 / 18), 'f', 4));
    typeInto(panel.dRangeEdit(), QStringLiteral("1"));
    QCOMPARE(dRange.size(), 1);
    QCOMPARE(dRange[0][0].toDouble(), 36.0);
    // the exponent typed reaches the power curve
    auto* curve = dynamic_cast<wex::PowerCurve<double>*>(gamma->curve().get());
    QVERIFY(curve != nullptr);
    // an exponent whose white limit the gamma takes (at most 109 %)
    double exponent = 0;
    for (double p = 0.10; p < 1.5; p += 0.05) {
      const double white = 100 * curve->whiteLimitForExponent(p);
      if (white > 1 && white < 108 && std::abs(p - curve->coefficient()) > 0.02) {
        exponent = std::round(p * 100) / 100;
        break;
      }
    }
    QVERIFY(exponent > 0);
    typeInto(panel.exponentEdit(), QString::number(exponent, 'f', 2));
    QVERIFY2(std::abs(curve->coefficient() - exponent) < 1e-9, qPrintable(QString::number(curve->coefficient())));
    QCOMPARE(panel.exponentEdit()->text(), QString::number(exponent, 'f', 2));
    QCOMPARE(panel.whiteLimitEdit()->text(), QString::number(curve->whiteLimit * 100, 'f', 2));
  }

  void panelGainAndMarvix() {
    auto odd = powerGamma(600, 3);
    WexParameterEditor panel;
    panel.setGammaData(odd.get());
    odd->rebuildPoints();
    QCOMPARE(panel.gainBox()->currentIndex(), -1);
    auto marvix = WexGammaData::newWexGamma(QStringLiteral("Mvx1"));
    panel.setGammaData(marvix.get());
    marvix->rebuildPoints();
    QCOMPARE(panel.curveTypeBox()->currentData().toInt(), 0);
    QVERIFY(!panel.grayEdit()->isEnabled());
    QVERIFY(panel.exponentEdit()->isHidden());
    QCOMPARE(panel.gainBox()->currentData().toInt(), 1);
  }

  // Clearing the panel sets the boxes to -1 after the disconnection:
  // nothing reaches the gamma.
  void clearingReachesNoGamma() {
    auto gamma = powerGamma();
    WexParameterEditor panel;
    panel.setGammaData(gamma.get());
    gamma->rebuildPoints();
    QSignalSpy points(gamma.get(), &WexGammaData::pointsChanged);
    const int history = static_cast<int>(gamma->history().size());
    panel.setGammaData(nullptr);
    QCOMPARE(points.size(), 0);
    QCOMPARE(static_cast<int>(gamma->history().size()), history);
    QVERIFY(!panel.isEnabled());
    QVERIFY(panel.dRangeEdit()->text().isEmpty());
    QCOMPARE(panel.gainBox()->currentIndex(), -1);
    // a view-mode change without a gamma leaves the D-range empty
    panel.curveViewModeChanged(wex::ViewFStops);
    QVERIFY(panel.dRangeEdit()->text().isEmpty());
  }

  // The parameter panel filled for a power curve.
  void parameterPanelShot() {
    auto gamma = powerGamma();
    WexParameterEditor panel;
    panel.setGammaData(gamma.get());
    gamma->rebuildPoints();
    const QImage shot = guitest::grabShot(&panel);
    QVERIFY(!shot.isNull());
    QVERIFY(panel.exponentEdit()->isVisible());
    QCOMPARE(panel.curveTypeBox()->currentText(), QStringLiteral("Power"));
  }

  // The curve editor on a power gamma: red and black curves, the markers
  // on their data points.
  void curveEditorShot() {
    auto gamma = powerGamma();
    CurveEditor f(gamma.get());
    const QImage shot = guitest::grabShot(&f.editor);
    WexCurveWidget* plot = f.editor.curveWidget();
    const QPoint offset = plot->mapTo(&f.editor, QPoint(0, 0));
    const QPoint centre = plot->geometryInfo().toPixel(f.editor.blackMarker()->dataPos).toPoint() + offset;
    QVERIFY2(guitest::pixelNear(shot, centre, QColor(20, 20, 20), 30), qPrintable(guitest::describePixel(shot, centre)));
    QCOMPARE(plot->curves().size(), 2);
    QCOMPARE(plot->curves()[0].pen.color(), QColor(Qt::red));
  }
};

std::unique_ptr<QObject> makeWexEditorsTest() { return std::make_unique<WexEditorsTest>(); }

#include "WexEditorsTest.moc"
