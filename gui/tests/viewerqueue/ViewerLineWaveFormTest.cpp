// The viewer's line waveforms on the assembled program: the toggle in the
// viewer's tool bar shows guide lines over the picture and the strips
// beside it; the guides dragged to a row and a column of the demo clip's
// frame make the strips trace exactly that row's and that column's levels;
// a guide being dragged never pans the zoomed picture (a press beside the
// lines still does); the traces follow a playing clip; visibility, guides
// and strip sizes come back after a restart and with a named layout.
#include "LineWaveShots.h"
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cdrawlinewidget.h"
#include "ClipViewer/clinewaveform.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/qsplitterex.h"
#include "CommonUi/valuecontrols.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "cmainwindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <utility>

using guitest::QuillmarSession;

namespace {

void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A left-button drag on the widget from one point to another (the moves
// and the release go to the widget that took the press, as the mouse grab
// sends them).
void drag(QWidget* widget, QPoint from, QPoint to) {
  sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QVector<QRgb> frameRow(const QImage& frame, int row) {
  QVector<QRgb> out(frame.width());
  for (int x = 0; x < frame.width(); ++x) out[x] = frame.pixel(x, row);
  return out;
}

QVector<QRgb> frameColumn(const QImage& frame, int column) {
  QVector<QRgb> out(frame.height());
  for (int y = 0; y < frame.height(); ++y) out[y] = frame.pixel(column, y);
  return out;
}

// What a user sees of the line waveforms.
struct Seen {
  bool toggled = false;
  bool stripsShown = false;
  bool guidesShown = false;
  int column = 0;
  int row = 0;
  QSize strips;  // column strip's width, row strip's height
};

Seen seen(CClipViewer* viewer) {
  QCoreApplication::processEvents();
  const CLineWaveForm* lines = viewer->lineWaveForm();
  const CDrawLineWidget* guides = viewer->viewRadar()->findChild<CDrawLineWidget*>();
  Seen s;
  s.toggled = lines->toggle()->isChecked();
  s.stripsShown = lines->columnSplitter()->lineWaveForm()->isVisible() &&
                  lines->rowSplitter()->lineWaveForm()->isVisible();
  s.guidesShown = guides->isVisible();
  s.column = guides->guideColumn();
  s.row = guides->guideRow();
  s.strips = QSize(lines->columnSplitter()->lineWaveForm()->width(), lines->rowSplitter()->lineWaveForm()->height());
  return s;
}

// Empty when the two agree (strip sizes within 4 pixels while shown).
QString differences(const Seen& got, const Seen& want) {
  QStringList out;
  if (got.toggled != want.toggled) out << QStringLiteral("toggle %1").arg(got.toggled);
  if (got.stripsShown != want.stripsShown) out << QStringLiteral("strips shown %1").arg(got.stripsShown);
  if (got.guidesShown != want.guidesShown) out << QStringLiteral("guides shown %1").arg(got.guidesShown);
  if (got.column != want.column || got.row != want.row)
    out << QStringLiteral("guides at %1, %2, wanted %3, %4").arg(got.column).arg(got.row).arg(want.column).arg(want.row);
  if (want.stripsShown && (qAbs(got.strips.width() - want.strips.width()) > 4 ||
                           qAbs(got.strips.height() - want.strips.height()) > 4))
    out << QStringLiteral("strips %1 x %2, wanted %3 x %4")
               .arg(got.strips.width())
               .arg(got.strips.height())
               .arg(want.strips.width())
               .arg(want.strips.height());
  return out.join(QStringLiteral("; "));
}

}  // namespace

class ViewerLineWaveFormTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void guidesPickTheTracedLines();
  void keptAcrossRestartAndLayouts();
};

void ViewerLineWaveFormTest::guidesPickTheTracedLines() {
  QuillmarSession::Options options;
  options.frames = 8;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  CLineWaveForm* lines = viewer->lineWaveForm();
  QWidget* rowStrip = lines->rowSplitter()->lineWaveForm();
  QWidget* columnStrip = lines->columnSplitter()->lineWaveForm();
  CViewRadar* area = viewer->viewRadar();
  const int view = area == app.picture(1) ? 1 : 0;
  auto* guides = area->findChild<CDrawLineWidget*>();
  QVERIFY(guides != nullptr);
  // Off until the toggle is pressed.
  QVERIFY(!rowStrip->isVisible() && !columnStrip->isVisible() && !guides->isVisible());
  lines->toggle()->click();
  QVERIFY(rowStrip->isVisible() && columnStrip->isVisible() && guides->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!lines->levels().rowLevels.isEmpty(), guitest::kWaitMs);

  // The vertical guide to a point of the third bar, the horizontal one to
  // a row through the frame number.
  const QImage frame = app.frame(view);
  QVERIFY(!frame.isNull());
  const QRect target = viewer->viewLayout().targetRect;
  QCOMPARE(viewer->viewLayout().sourceRect.size(), frame.size());
  const QPoint to(target.left() + target.width() * 2 / 5, target.top() + target.height() * 5 / 6);
  drag(guides, QPoint(guides->lineX(), guides->lineY() + 30), QPoint(to.x(), guides->lineY() + 30));
  drag(guides, QPoint(guides->lineX() + 30, guides->lineY()), QPoint(guides->lineX() + 30, to.y()));
  // The column whose pixels the picture draws at the point's middle.
  const int column = static_cast<int>((to.x() - target.left() + 0.5) * frame.width() / target.width());
  const int wantRow = static_cast<int>((to.y() - target.top() + 0.5) * frame.height() / target.height());
  QCOMPARE(guides->guideColumn(), column);
  QCOMPARE(guides->guideRow(), wantRow);
  // Both picture areas carry the same guides.
  QCOMPARE(lines->guides(1 - view)->guideColumn(), column);
  QTRY_VERIFY_WITH_TIMEOUT(lines->levels().column == column && lines->levels().row == wantRow, guitest::kWaitMs);
  QCOMPARE(lines->levels().rowLevels, frameRow(frame, wantRow));
  QCOMPARE(lines->levels().columnLevels, frameColumn(frame, column));
  // The row crosses several bars and the number: the trace is no flat line.
  const QVector<QRgb> row = frameRow(frame, wantRow);
  QVERIFY(std::count(row.begin(), row.end(), row.first()) < row.size());
  // The strips show them.
  QString diff = guitest::stripDiffers(rowStrip->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                       frameRow(frame, wantRow), true);
  QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("row strip: ") + diff));
  diff = guitest::stripDiffers(columnStrip->grab().toImage().convertToFormat(QImage::Format_RGB32),
                               frameColumn(frame, column), false);
  QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("column strip: ") + diff));

  // Zoomed in, with the guides in the middle: dragging a guide moves it and
  // never the picture, also when the moves reach the picture area.
  lines->setGuides(-1, -1);
  viewer->fitCombo()->setCurrentIndex(viewer->fitCombo()->findText(QStringLiteral("400%")));
  QCoreApplication::processEvents();
  const QRect source = viewer->viewLayout().sourceRect;
  QVERIFY(source.width() < frame.width());
  const QPoint onLine(guides->lineX(), guides->lineY() + 40);
  sendMouse(guides, QEvent::MouseButtonPress, onLine, Qt::LeftButton, Qt::LeftButton);
  QVERIFY(guides->isLineDragging());
  sendMouse(guides, QEvent::MouseMove, onLine + QPoint(60, 20), Qt::NoButton, Qt::LeftButton);
  sendMouse(area, QEvent::MouseMove, onLine + QPoint(90, 40), Qt::NoButton, Qt::LeftButton);
  QCOMPARE(viewer->viewLayout().sourceRect, source);
  QVERIFY(guides->guideColumn() > frame.width() / 2);
  QCOMPARE(guides->guideRow(), -1);
  sendMouse(guides, QEvent::MouseButtonRelease, onLine + QPoint(60, 20), Qt::LeftButton, Qt::NoButton);
  QVERIFY(!guides->isLineDragging());
  // A press beside the lines goes on to the picture, which pans.
  drag(guides, QPoint(guides->lineX() - 50, guides->lineY() - 50), QPoint(guides->lineX() - 10, guides->lineY() - 50));
  QVERIFY(viewer->viewLayout().sourceRect != source);
  QCOMPARE(viewer->viewLayout().sourceRect.size(), source.size());

  // Playing: the row through the moving frame number follows each frame
  // (looped, so that a slow machine still sees several frames go by).
  viewer->fitCombo()->setCurrentIndex(0);
  lines->setGuides(column, wantRow);
  viewer->loopButton()->setChecked(true);
  viewer->onPlayBtnClicked();
  QList<QVector<QRgb>> followed;
  const bool follows = QTest::qWaitFor(
      [&] {
        const LineWaveLevels& levels = lines->levels();
        const QImage shown = app.frame(view);
        if (shown.isNull() || levels.row != wantRow || levels.rowLevels != frameRow(shown, wantRow)) return false;
        if (!followed.contains(levels.rowLevels)) followed << levels.rowLevels;
        return followed.size() >= 3;
      },
      guitest::kWaitMs);
  viewer->onPlayBtnClicked();
  viewer->loopButton()->setChecked(false);
  QVERIFY2(follows, qPrintable(QStringLiteral("%1 traces followed").arg(followed.size())));

  // Graded, then Before and After: the traces are those of the frame the
  // show mode shows.
  QTRY_VERIFY_WITH_TIMEOUT(viewer->isStopped(), guitest::kWaitMs);
  app.panel()->form().m_cinemaWidget->m_wiCDL->gainGroup()->globalSlider()->spinBox()->setValue(0.3);
  QVERIFY(app.waitForLatest(1));
  const std::int32_t paused = app.frameNumber(1);
  for (const int mode : {0, 1}) {
    viewer->modeButton(mode)->click();
    QVERIFY(app.waitForLatest(mode, paused));
    const QVector<QRgb> shownRow = frameRow(app.frame(mode), wantRow);
    QTRY_COMPARE_WITH_TIMEOUT(lines->levels().rowLevels, shownRow, guitest::kWaitMs);
    QVERIFY(shownRow != frameRow(app.frame(1 - mode), wantRow));
  }
}

void ViewerLineWaveFormTest::keptAcrossRestartAndLayouts() {
  QuillmarSession::Options options;
  options.openClip = false;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  // Arranged by the user: shown, guides on column 300 and row 200, strips
  // sized; saved as a named layout.
  auto arrange = [&app](int column, int row, int stripWidth, int stripHeight) {
    CLineWaveForm* lines = app.viewer()->lineWaveForm();
    if (!lines->toggle()->isChecked()) lines->toggle()->click();
    lines->setGuides(column, row);
    QSplitterEx* columns = lines->columnSplitter();
    QSplitterEx* rows = lines->rowSplitter();
    columns->setSizes({columns->width() - stripWidth - columns->handleWidth(), stripWidth});
    rows->setSizes({rows->height() - stripHeight - rows->handleWidth(), stripHeight});
  };
  arrange(300, 200, 150, 90);
  const Seen named = seen(app.viewer());
  QCOMPARE(named.strips, QSize(150, 90));
  QVERIFY(app.window()->saveLayout(QStringLiteral("Lines")));

  // Changed, Quillmar quit and started again: the last session's.
  arrange(40, 30, 200, 120);
  const Seen last = seen(app.viewer());
  app.shutDown();
  QVERIFY2(app.start(), qPrintable(app.failure()));
  QString diff = differences(seen(app.viewer()), last);
  QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("after a restart: ") + diff));
  QVERIFY(app.window()->loadLayout(QStringLiteral("Lines")));
  diff = differences(seen(app.viewer()), named);
  QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("named layout: ") + diff));

  // Off, quit and started again: off, with left and top stored as 101.
  app.viewer()->lineWaveForm()->toggle()->click();
  Seen off = seen(app.viewer());
  QVERIFY(!off.toggled && !off.stripsShown && !off.guidesShown);
  app.shutDown();
  const QString property = app.documents() + QStringLiteral("/Tavrin/Quillmar/Settings/WindowProperty.xml");
  if (guitest::haveTool(QStringLiteral("xmllint"))) {
    for (const auto& [key, value] : {std::pair{"ViewerLineWaveForm", "0"}, std::pair{"ViewerLineWaveFormLeft", "101"},
                                     std::pair{"ViewerLineWaveFormTop", "101"},
                                     std::pair{"ViewerLineWaveFormRight", "150"},
                                     std::pair{"ViewerLineWaveFormDown", "90"}}) {
      // Through the shell: this program's threaded suites run under
      // ThreadSanitizer, whose runtime stops at QProcess's way of starting.
      const auto [status, out] = guitest::runTool(
          QStringLiteral("xmllint"),
          {QStringLiteral("--xpath"), QStringLiteral("string(/Root/ClipViewer/%1/@value)").arg(QLatin1String(key)),
           property});
      QCOMPARE(status, 0);
      QCOMPARE(QString::fromUtf8(out).trimmed(), QLatin1String(value));
    }
  } else if (guitest::inCi()) {
    QFAIL("xmllint is missing");
  }
  QVERIFY2(app.start(), qPrintable(app.failure()));
  off.column = off.row = CLineWaveForm::kStoredWhenOff;
  diff = differences(seen(app.viewer()), off);
  QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("off after a restart: ") + diff));
  // Shown again: the strips at their kept sizes.
  app.viewer()->lineWaveForm()->toggle()->click();
  QCOMPARE(seen(app.viewer()).strips, QSize(150, 90));
}

std::unique_ptr<QObject> makeViewerLineWaveFormTest() { return std::make_unique<ViewerLineWaveFormTest>(); }

#include "ViewerLineWaveFormTest.moc"
