#include "GuiMedia.h"
#include "GuiShots.h"
#include "LutViewTests.h"

#include "cmainwindow.h"
#include "quillmarsettings.h"

#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>
#include <fendrel/ResultCodes.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Shows the view at its design size and waits until the X server shows it.
bool showView(CLutView& view) {
  view.resize(823, 511);
  view.show();
  return QTest::qWaitForWindowExposed(&view, guitest::kWaitMs) && view.inputView()->glReady() && view.outputView()->glReady();
}

// Renders one OpenGL view and keeps the picture as an artefact.
QImage grabGL(CLutGLView* glView, const QString& name) {
  QImage image = glView->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(guitest::artifactsFolder());
  image.save(guitest::artifactsFolder() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction()) +
             QLatin1Char('_') + name + QStringLiteral(".png"));
  return image;
}

QPoint centreOf(const QImage& image) { return QPoint(image.width() / 2, image.height() / 2); }

// Pixels of a row in the front face's colours (blue full, green near the
// middle), i.e. the width of the cube's image at the centre row.
int frontFaceWidth(const QImage& image) {
  const int y = image.height() / 2;
  int count = 0;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    if (c.blue() >= 240 && qAbs(c.green() - 128) <= 10) ++count;
  }
  return count;
}

// A press with the modifiers given on the view, as a user's: the view notes
// whether it zooms and starts its drag, which is cancelled at once; then a
// drag enters at from and moves to to.
void dragIn(CLutGLView* glView, Qt::KeyboardModifiers modifiers, QPoint from, QPoint to) {
  QTimer::singleShot(0, [] { QDrag::cancel(); });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), glView->mapToGlobal(QPointF(from)), Qt::LeftButton,
                    Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(glView, &press);
  QMimeData payload;
  payload.setText(QString());
  QDragEnterEvent enter(from, Qt::MoveAction, &payload, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(glView, &enter);
  QDragMoveEvent move(to, Qt::MoveAction, &payload, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(glView, &move);
}

}  // namespace

void LutViewGLTest::identityLatticeShowsTheFrontFace() {
  CLutView view;
  QVERIFY(showView(view));
  const QImage input = grabGL(view.inputView(), QStringLiteral("input"));
  const QPoint centre = centreOf(input);
  // The front face (z = 1) faces the camera: its centre cell is (0.5, 0.5, 1).
  QVERIFY2(guitest::pixelNear(input, centre, QColor(128, 128, 255), 6), qPrintable(guitest::describePixel(input, centre)));
  // Red grows to the right, green upwards; blue stays full on the face.
  const QPoint right = centre + QPoint(40, 0);
  const QPoint up = centre - QPoint(0, 40);
  QVERIFY2(input.pixelColor(right).red() > input.pixelColor(centre).red() + 20,
           qPrintable(guitest::describePixel(input, right)));
  QCOMPARE(input.pixelColor(right).blue(), 255);
  QVERIFY2(input.pixelColor(up).green() > input.pixelColor(centre).green() + 20,
           qPrintable(guitest::describePixel(input, up)));
  QVERIFY2(qAbs(input.pixelColor(up).red() - input.pixelColor(centre).red()) <= 8,
           qPrintable(guitest::describePixel(input, up)));
  // Outside the cube the view is cleared to black.
  QVERIFY(guitest::pixelNear(input, QPoint(2, input.height() - 3), QColor(0, 0, 0), 0));

  // The output view draws lattice point (16, 16, 32) at its own colour
  // (0.5, 0.5, 1), the point nearest the camera at the centre.
  const QImage output = grabGL(view.outputView(), QStringLiteral("output"));
  QVERIFY2(guitest::pixelNear(output, centreOf(output), QColor(128, 128, 255), 6),
           qPrintable(guitest::describePixel(output, centreOf(output))));

  // A red slice at 0 shows the face x = 0 only: the front face's centre row
  // is black at the old centre.
  lutviewtest::radio(view, "m_btnR")->click();
  const QImage slice = grabGL(view.inputView(), QStringLiteral("red_slice_0"));
  QVERIFY2(guitest::pixelNear(slice, centre, QColor(0, 0, 0), 0), qPrintable(guitest::describePixel(slice, centre)));
}

void LutViewGLTest::engineLatticeOneStopDownDarkens() {
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  corvel::IRawDevelopment* development = nullptr;
  QCOMPARE(engine.host()->GetRawDevelopment(&development), corvel::rc::OK);
  QVERIFY(development != nullptr);

  CLutView view;
  QVERIFY(showView(view));
  ColorParam colour;
  colour.ict_gain_enable = true;
  QCOMPARE(view.fillFromEngine(development, colour), corvel::rc::OK);
  const float unity = lutviewtest::entryAt(view, 16, 16, 32)[1];
  const QImage bright = grabGL(view.inputView(), QStringLiteral("gain_1"));

  // One stop down: every gain halved.
  colour.ict_gain0 = colour.ict_gain1 = colour.ict_gain2 = 0.5f;
  QCOMPARE(view.fillFromEngine(development, colour), corvel::rc::OK);
  const float halved = lutviewtest::entryAt(view, 16, 16, 32)[1];
  const QImage dark = grabGL(view.inputView(), QStringLiteral("gain_0.5"));
  QVERIFY2(halved < unity, qPrintable(QStringLiteral("%1 -> %2").arg(unity).arg(halved)));

  const QPoint centre = centreOf(bright);
  const QColor before = bright.pixelColor(centre);
  const QColor after = dark.pixelColor(centre);
  QVERIFY2(after.red() + after.green() + after.blue() + 30 < before.red() + before.green() + before.blue(),
           qPrintable(guitest::describePixel(bright, centre) + QStringLiteral(" -> ") +
                      guitest::describePixel(dark, centre)));

  // A failing engine call leaves the lattice as it was.
  QCOMPARE(view.fillFromEngine(nullptr, colour), corvel::rc::FAIL);
  QCOMPARE(lutviewtest::entryAt(view, 16, 16, 32)[1], halved);
}

void LutViewGLTest::shiftDragZoomsBothWays() {
  CLutView view;
  QVERIFY(showView(view));
  inputViewWidget* input = view.inputView();
  const int start = frontFaceWidth(grabGL(input, QStringLiteral("start")));
  QVERIFY(start > 50);
  const QPoint from(100, 100);

  // Down 100 px scales the cube by 1.1 about its centre; its front face
  // then comes 0.05 nearer the camera, so its image grows by
  // 1.1 x 3 / 2.95 = 1.119 (and shrinks by 0.9 x 3 / 3.05 = 0.885).
  dragIn(input, Qt::ShiftModifier, from, from + QPoint(0, 100));
  QVERIFY(input->zoomDrag());
  const double wider = frontFaceWidth(grabGL(input, QStringLiteral("down_100"))) / static_cast<double>(start);
  QVERIFY2(qAbs(wider - 1.119) < 0.02, qPrintable(QString::number(wider)));
  QCOMPARE(view.outputView()->model(), input->model());

  // Every move restarts from the state at the drag's entry.
  dragIn(input, Qt::ShiftModifier, from, from);
  QCOMPARE(frontFaceWidth(grabGL(input, QStringLiteral("still"))), qRound(wider * start));

  CLutView other;
  QVERIFY(showView(other));
  dragIn(other.inputView(), Qt::ShiftModifier, from, from - QPoint(0, 100));
  const double narrower =
      frontFaceWidth(grabGL(other.inputView(), QStringLiteral("up_100"))) / static_cast<double>(start);
  QVERIFY2(qAbs(narrower - 0.885) < 0.02, qPrintable(QString::number(narrower)));

  // A drag 1000 px up would scale by 0: the zoom stops at 0.1, and the cube
  // comes back with the next drag down (900 px: 0.1 x 1.9 ...).
  CLutView third;
  QVERIFY(showView(third));
  dragIn(third.inputView(), Qt::ShiftModifier, QPoint(100, 1100), QPoint(100, 100));
  const int tiny = frontFaceWidth(grabGL(third.inputView(), QStringLiteral("up_1000")));
  QVERIFY2(tiny > 0 && tiny < start / 5, qPrintable(QString::number(tiny)));
  dragIn(third.inputView(), Qt::ShiftModifier, QPoint(100, 100), QPoint(100, 1000));
  const int back = frontFaceWidth(grabGL(third.inputView(), QStringLiteral("then_down_900")));
  QVERIFY2(back > tiny, qPrintable(QStringLiteral("%1 -> %2").arg(tiny).arg(back)));
}

void LutViewGLTest::turnMovesBothViews() {
  CLutView view;
  QVERIFY(showView(view));
  outViewWidget* output = view.outputView();
  // A press without modifiers turns: 900 px to the right is 90 degrees
  // about the vertical axis, so the face x = 0 (red 0) faces the camera.
  dragIn(output, Qt::NoModifier, QPoint(50, 50), QPoint(950, 50));
  QVERIFY(!output->zoomDrag());
  QCOMPARE(view.inputView()->model(), output->model());
  const QImage input = grabGL(view.inputView(), QStringLiteral("turned"));
  const QPoint centre = centreOf(input);
  QVERIFY2(guitest::pixelNear(input, centre, QColor(0, 128, 128), 6), qPrintable(guitest::describePixel(input, centre)));
}

void LutViewGLTest::mainWindowDockOnlyWithTheDebugKey() {
  {
    CMainWindow window;
    QCOMPARE(window.lutView(), nullptr);
    QCOMPARE(window.lutViewDock(), nullptr);
  }
  QVERIFY(QDir().mkpath(QFileInfo(QuillmarSettings::filePath()).path()));
  QFile ini(QuillmarSettings::filePath());
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[Debug]\n3DLutView=true\n");
  ini.close();

  CMainWindow window;
  QVERIFY(window.lutView() != nullptr);
  CDockContainer* dock = window.lutViewDock();
  QVERIFY(dock != nullptr);
  QCOMPARE(dock->widget(), window.lutView());
  QCOMPARE(dock->windowTitle(), QStringLiteral("3DLUT Viewer"));
  QCOMPARE(window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
  QCOMPARE(window.lutView()->panelId(), 9);
  QCOMPARE(dock->toggleViewAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  QVERIFY(window.actions().contains(dock->toggleViewAction()));
}

// The view at its least size (as small as a dock or a layout can make it):
// every control of the two boxes whole inside its box, the boxes inside
// the view, and both views still showing their cube.
void LutViewGLTest::leastSizeShowsEveryControlAndBothCubes() {
  CLutView view;
  QVERIFY(showView(view));
  const QSize least = view.minimumSizeHint();
  view.resize(least);
  QTRY_COMPARE(view.size(), least);
  const QList<QGroupBox*> boxes = view.findChildren<QGroupBox*>();
  QCOMPARE(boxes.size(), 2);
  for (QGroupBox* box : boxes) {
    const QRect inView(box->mapTo(&view, QPoint(0, 0)), box->size());
    QVERIFY2(view.rect().contains(inView), qPrintable(box->objectName()));
    const QList<QWidget*> controls = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QVERIFY(!controls.isEmpty());
    for (QWidget* control : controls) {
      QVERIFY2(box->rect().contains(control->geometry()),
               qPrintable(QStringLiteral("%1 in %2: %3,%4 %5x%6 in %7x%8")
                              .arg(control->objectName(), box->objectName())
                              .arg(control->x())
                              .arg(control->y())
                              .arg(control->width())
                              .arg(control->height())
                              .arg(box->width())
                              .arg(box->height())));
    }
  }
  QVERIFY(frontFaceWidth(grabGL(view.inputView(), QStringLiteral("least input"))) > 0);
  QVERIFY(frontFaceWidth(grabGL(view.outputView(), QStringLiteral("least output"))) > 0);
}
