// Drags onto the EDL table (synthetic events), its context menu, and the
// window's screenshot with linked and unlinked rows.
#include "TableTests.h"

#include "GuiShots.h"
#include "GuiTest.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

using namespace edltable;

namespace {

// The two conditions for a usable drag can be broken one at a time: withFormat false leaves plain
// text only, and an empty text leaves the clip/text format present but with no plain text beside
// it.
std::unique_ptr<QMimeData> clipMime(const QString& text, bool withFormat = true) {
  auto mime = std::make_unique<QMimeData>();
  if (withFormat) mime->setData(QStringLiteral("clip/text"), text.toUtf8());
  if (!text.isEmpty()) mime->setText(text);
  return mime;
}

// Sends a drag entering the window at a point of the window.
bool enterAt(CEDLImport& window, QPoint at, const QMimeData* mime) {
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton, Qt::NoModifier);
  // The event starts out ignored, so an accepted state afterwards can only come from the window's
  // handler.
  enter.ignore();
  QCoreApplication::sendEvent(&window, &enter);
  // Accepting is not enough: the handler must also have picked Link from the two actions offered.
  return enter.isAccepted() && enter.dropAction() == Qt::LinkAction;
}

// Gives a corner of the table in window coordinates, going through global ones so that any nesting
// of the table in the window is allowed for. The bottom right corner is width - 1, height - 1, the
// last pixel still inside; one pixel further right is already outside.
QPoint tableCorner(CEDLImport& window, bool bottomRight) {
  QTableWidget* table = window.table();
  const QPoint local = bottomRight ? QPoint(table->width() - 1, table->height() - 1) : QPoint(0, 0);
  return window.mapFromGlobal(table->mapToGlobal(local));
}

// Counts the pixels of the area within 3 of the colour. QRect's bottom() and right() belong to the
// rectangle, hence the <= in both loops.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (guitest::pixelNear(image, QPoint(x, y), colour, 3)) ++n;
    }
  }
  return n;
}

}  // namespace

// Each slot builds its own Rig, so no links, selection or hooks carry over from one test to the
// next.
class TableDropTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dragEnterUsesTheDragPosition() {
    Rig rig;
    rig.window.resize(800, 400);
    rig.window.show();
    // The corner points below are computed from the table's real geometry, which the layout
    // settles when the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window, guitest::kWaitMs));
    // The pointer is far away: only the drag's own position counts.
    QCursor::setPos(QPoint(-5000, -5000));
    const auto mime = clipMime(QStringLiteral("/card/A001C001.MXF"));
    const QPoint inside = tableCorner(rig.window, false) + QPoint(40, 40);
    QVERIFY(enterAt(rig.window, inside, mime.get()));
    QVERIFY(enterAt(rig.window, tableCorner(rig.window, false), mime.get()));
    QVERIFY(enterAt(rig.window, tableCorner(rig.window, true), mime.get()));
    // The edge is tested from both sides: the last pixel at the bottom right is accepted and the
    // one to its right refused, then the same for the pixel above the top left corner.
    QVERIFY(!enterAt(rig.window, tableCorner(rig.window, true) + QPoint(1, 0), mime.get()));
    QVERIFY(!enterAt(rig.window, tableCorner(rig.window, false) - QPoint(0, 1), mime.get()));
    const auto noFormat = clipMime(QStringLiteral("/card/A001C001.MXF"), false);
    QVERIFY(!enterAt(rig.window, inside, noFormat.get()));
    const auto noText = clipMime(QString());
    QVERIFY(!enterAt(rig.window, inside, noText.get()));
  }

  void dropHandsTheTextOnQueued() {
    Rig rig;
    QStringList asked;
    CEDLImport::LinkHooks hooks;
    // Returning no clips ends the linking early; the hook is here only to record when it is called
    // and with which paths.
    hooks.clipsByPaths = [&](const QStringList& paths) {
      asked = paths;
      return QList<CClipDataNotifier*>();
    };
    rig.window.setLinkHooks(hooks);
    QSignalSpy spy(&rig.window, &CEDLImport::sigDropDown);
    const auto mime = clipMime(QStringLiteral("/card/A.MXF|/card/B.MXF"));
    QDropEvent drop(QPointF(10, 10), Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: the application routes drops only to the
    // target of a running drag.
    static_cast<QObject&>(rig.window).event(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/card/A.MXF|/card/B.MXF"));
    QVERIFY(asked.isEmpty());  // the linking runs after the drop returned
    // Delivers the queued call. Before this line the signal has been emitted but the hook has not
    // run; afterwards the text has been split at the bar into two paths, in their order.
    QCoreApplication::processEvents();
    QCOMPARE(asked, QStringList({"/card/A.MXF", "/card/B.MXF"}));
  }

  void contextMenu() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00"), edlEvent("B", "00:00:00:00", "00:00:01:00")});
    auto clip = makeClip(QStringLiteral("/card/A.MXF"));
    rig.link(0, clip.get());
    rig.window.resize(800, 400);
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window, guitest::kWaitMs));
    QTableWidget* table = rig.window.table();
    const int header = table->horizontalHeader()->height();
    const auto menuAt = [&](int y) {
      // The point is in the table's own coordinates, which include the header, so adding the
      // header's height makes y count from the top of the first row. That is how 10 falls in row
      // 0, 30 in row 1 and 300 below both.
      const QPoint local(60, header + y);
      QContextMenuEvent ev(QContextMenuEvent::Mouse, local, table->mapToGlobal(local));
      QCoreApplication::sendEvent(table, &ev);
    };
    menuAt(10);  // row 0, linked
    QVERIFY(rig.window.contextMenu()->isVisible());
    QVERIFY(rig.window.openInBrowserAction()->isEnabled());
    QCOMPARE(rig.window.contextClipPath(), QStringLiteral("/card/A.MXF"));
    // The menu has to be hidden between the steps, or the next visibility check would pass on the
    // menu left open from this one.
    rig.window.contextMenu()->hide();
    menuAt(30);  // row 1, not linked
    QVERIFY(rig.window.contextMenu()->isVisible());
    QVERIFY(!rig.window.openInBrowserAction()->isEnabled());
    // The path must be emptied for an unlinked row; otherwise the browser action could still refer
    // to row 0's clip.
    QCOMPARE(rig.window.contextClipPath(), QString());
    rig.window.contextMenu()->hide();
    menuAt(300);  // below the rows
    QVERIFY(!rig.window.contextMenu()->isVisible());
  }

  // Issue test 6's table half: "Linked File Name" text of linked rows in
  // (220, 220, 220), of unlinked rows in (155, 155, 155).
  void linkedNameColoursOnScreen() {
    Rig rig;
    QList<EdlItemData> events;
    for (int i = 0; i < 20; ++i) {
      // Padding to three digits gives the reels A000 to A019, so the clips A003C001 and A007C001
      // belong to rows 3 and 7.
      events.append(edlEvent(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), "00:00:10:00", "00:00:12:00"));
    }
    rig.fill(events);
    auto first = makeClip(QStringLiteral("/card/A003C001_220101AB.MXF"));
    auto second = makeClip(QStringLiteral("/card/A007C001_220101AB.MXF"));
    rig.link(3, first.get());
    rig.link(7, second.get());
    rig.window.resize(1200, 520);
    const QImage shot = guitest::grabShot(&rig.window);
    QTableWidget* table = rig.window.table();
    // Item rectangles are relative to the viewport but the screenshot covers the whole window, so
    // each cell is shifted by the viewport's position in the window.
    const QPoint origin = table->viewport()->mapTo(&rig.window, QPoint(0, 0));
    for (int r = 0; r < 20; ++r) {
      const QRect cell = table->visualItemRect(table->item(r, CEDLImport::ColLinkedName)).translated(origin);
      // A row cut off by the viewport's edge would show only part of its text, or none, so only
      // cells that lie fully inside are measured.
      if (!table->viewport()->rect().translated(origin).contains(cell)) continue;
      const bool linked = r == 3 || r == 7;
      const QColor expected = linked ? QColor(220, 220, 220) : QColor(155, 155, 155);
      const QColor ink = guitest::inkOf(shot, cell);
      const int count = pixelsNear(shot, cell, expected);
      const QString what = QStringLiteral("row %1: ink (%2,%3,%4), %5 pixels of the expected colour")
                               .arg(r).arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(count);
      // Two measures must agree: the ink colour found in the cell is within 3 of the expected one
      // in each channel, and more than 10 pixels have that colour, so a few stray pixels cannot
      // pass for text. The colours are 65 apart, far beyond the tolerance.
      QVERIFY2(qAbs(ink.red() - expected.red()) <= 3 && qAbs(ink.green() - expected.green()) <= 3 &&
                   qAbs(ink.blue() - expected.blue()) <= 3 && count > 10,
               qPrintable(what));
    }
  }
};

std::unique_ptr<QObject> makeTableDropTest() { return std::make_unique<TableDropTest>(); }

#include "TableDropTest.moc"
