// The cinema tab's Input Settings section on the assembled program lays out
// and paints its controls: after start-up (docked and floating) and after
// a fold and unfold.
#include "GradingTests.h"
#include "GuiShots.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "ParameterSetting/circle.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QSet>

using guitest::QuillmarSession;

namespace {

// The controls a user works with in the section; the wheel and the gain
// rows while their block is unfolded.
QList<QWidget*> sectionControls(ParameterInputWidget* input) {
  QList<QWidget*> controls{static_cast<QWidget*>(input->m_checkInput),
                           static_cast<QWidget*>(input->m_btnMeta),
                           static_cast<QWidget*>(input->m_btnResetInput),
                           static_cast<QWidget*>(input->m_wiExposure),
                           static_cast<QWidget*>(input->m_btnCircleList),
                           static_cast<QWidget*>(input->m_wiKelvinSlider),
                           static_cast<QWidget*>(input->m_wiTintSlider),
                           static_cast<QWidget*>(input->m_wiSharpSlider),
                           static_cast<QWidget*>(input->m_wiLUT)};
  if (input->m_btnCircleList->isExpanded()) {
    controls << static_cast<QWidget*>(input->m_wiCircle) << static_cast<QWidget*>(input->m_wiRGB);
  }
  return controls;
}

// Every control shown with a size, inside the section's body; the body's
// grab has more than one colour. Empty when all holds, else what failed.
QString laidOutAndPainted(ParameterInputWidget* input, const QString& shotName) {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QStringList problems;
  for (QWidget* control : sectionControls(input)) {
    const QRect inBody(control->mapTo(input, QPoint(0, 0)), control->size());
    if (!control->isVisible() || control->width() <= 0 || control->height() <= 0 ||
        !input->rect().contains(inBody)) {
      problems << QStringLiteral("%1 visible=%2 %3x%4 at %5,%6 in %7x%8")
                      .arg(control->objectName())
                      .arg(control->isVisible())
                      .arg(control->width())
                      .arg(control->height())
                      .arg(inBody.x())
                      .arg(inBody.y())
                      .arg(input->width())
                      .arg(input->height());
    }
  }
  const QImage grab = guitest::grabShot(input->m_wiInput, shotName);
  QSet<QRgb> colours;
  for (int y = 0; y < grab.height() && colours.size() < 2; y += 3) {
    for (int x = 0; x < grab.width() && colours.size() < 2; x += 3) colours.insert(grab.pixel(x, y));
  }
  if (colours.size() < 2) problems << QStringLiteral("the section paints one colour");
  return problems.join("; ");
}

}  // namespace

class InputSectionTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void controlsLayOutAndPaint() {
    QuillmarSession::Options options;
    options.openClip = false;  // the section without a clip, as at start-up
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    ParameterInputWidget* input = gradingtest::inputSection(app);
    QVERIFY(input != nullptr);
    QVERIFY(input->m_btnInputList->isExpanded());
    QString problems = laidOutAndPainted(input, "docked");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // The linear-gain block unfolded: the wheel and the gain rows.
    const bool gainFolded = !input->m_btnCircleList->isExpanded();
    if (gainFolded) input->m_btnCircleList->click();
    QVERIFY(input->m_btnCircleList->isExpanded());
    problems = laidOutAndPainted(input, "gain_unfolded");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // Folded, then unfolded again.
    input->m_btnInputList->click();
    QVERIFY(!input->m_btnInputList->isExpanded());
    QCoreApplication::processEvents();
    QVERIFY(!input->m_wiInput->isVisible());
    input->m_btnInputList->click();
    QVERIFY(input->m_btnInputList->isExpanded());
    problems = laidOutAndPainted(input, "unfolded");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // The panel's dock floating.
    app.window()->parameterSettingDock()->setFloating(true);
    app.window()->parameterSettingDock()->resize(420, 900);
    problems = laidOutAndPainted(input, "floating");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }
};

std::unique_ptr<QObject> makeInputSectionTest() { return std::make_unique<InputSectionTest>(); }

#include "InputSectionTest.moc"
