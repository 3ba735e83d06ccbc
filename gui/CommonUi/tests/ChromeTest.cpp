/*
 * Drives the frameless window chrome: panel base class, resize edges, title bar, the frame that
 * joins them, and the screen helpers behind the drag limits. Most tests build a frame, send it
 * hand-made mouse events and compare the resulting geometry, cursor shape or recorded sigResize
 * signal. A hover picks the zone, a press starts a title bar drag, and a move with the left button
 * held does the resizing or moving, so helpers are called in that order. The expected numbers
 * depend on a fixed desktop of two screens and on whether CMasterFlow currently knows a main
 * window.
 */
#include "CommonUiTests.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/ccustomwidget.h"
#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QCursor>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>

// Lets ResizerType travel in a QVariant, which the data columns, QFETCH and value<ResizerType>()
// on a recorded signal rely on.
Q_DECLARE_METATYPE(ResizerType)

class ChromeTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // QSignalSpy stores signal arguments by their meta type, and sigResize carries a ResizerType as
  // its second argument, so the type is registered before a test runs.
  void setUp() override { qRegisterMetaType<ResizerType>(); }
  // Undoes what a test may have left behind: the main window is destroyed and the application
  // style sheet set by screenshot() is cleared, so neither changes sizes or colours in the next
  // test.
  void tearDown() override {
    m_window.reset();
    qApp->setStyleSheet(QString());
  }

  // The main window on the first screen (its top is 0), with a menu bar.
  CMainWindow* makeMainWindow() {
    // The fixture owns the window and the caller gets a bare pointer, good until tearDown or the
    // next call, which replaces the window.
    m_window = std::make_unique<CMainWindow>();
    m_window->setMenuBar(new QMenuBar());
    m_window->menuBar()->addMenu("File");
    m_window->setGeometry(100, 100, 800, 500);
    m_window->show();
    // Runs the pending show and layout events, so that the menu bar has its real height when a
    // test reads it.
    QCoreApplication::processEvents();
    // The drag limits and screen helpers find the main window through CMasterFlow. Without this
    // step mainWindowMenuBarHeight() would give 0 instead of the bar's height.
    CMasterFlow::createInstance()->setMainWindow(m_window.get());
    return m_window.get();
  }

  // The minimum of 300 x 200 is smaller than the default 400 x 300, which leaves room to shrink
  // before a limit refuses the size. The window is shown and its events run, so the edges and the
  // title bar have been laid out on return.
  static std::unique_ptr<CCustomTitleWidget> makeFrame(QRect geometry = QRect(100, 100, 400, 300)) {
    auto frame = std::make_unique<CCustomTitleWidget>();
    frame->setMinimumSize(300, 200);
    frame->setGeometry(geometry);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
  }

  // Sends the move straight to the widget without touching the real cursor. With no button held it
  // only selects the zone and the cursor shape.
  static void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }

  // A move with the left button held while the cursor is at global.
  static void drag(QWidget* widget, QPoint global) {
    // The real cursor is moved as well, so code that reads QCursor::pos() and code that reads the
    // event work from the same point.
    QCursor::setPos(global);
    const QPoint local = widget->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }

  // The point is in the widget's own coordinates, unlike the global one that drag() takes.
  static void press(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  // The point an edge reports for a drag with the cursor at global.
  static QPoint reported(CResizerWidget* edge, QPoint global) {
    // The spy lives only for this one drag, so signals from earlier drags cannot be counted. No
    // signal, or more than one, gives a point far off the desktop that no expected value matches.
    QSignalSpy spy(edge, &CResizerWidget::sigResize);
    drag(edge, global);
    if (spy.size() != 1) return QPoint(-99999, -99999);
    return spy.at(0).at(0).toPoint();
  }

 private slots:
  void panelBase();
  void edgeHoverZones_data();
  void edgeHoverZones();
  void resizeLimitsAreStrict();
  void bottomRightWithOnlyTheHeightAcceptable();
  void leftEdgeCornerZoneResizesLeftAndHeight();
  void dragClampsAtTheDesktopEnds();
  void topDragOnTheMainWindowScreenStaysBelowItsMenuBar();
  void titleDragAcrossTheLeftEnd();
  void resizableTitleBarZones();
  void nonResizableTitleBarMovesTheWindow();
  void maximiseAndRestore();
  void contentBeforeTheFirstShow();
  void switchedOffEdgeDoesNothing();
  void collapseAndExpand();
  void screenHelpers();
  void screenshot();

 private:
  // Stays null in tests that do not call makeMainWindow().
  std::unique_ptr<CMainWindow> m_window;
};

namespace {

// Records the calls that slotVisibilityChanged() passes on to the virtual onVisibilityChanged(),
// in their order.
class RecordingPanel : public CCustomWidget {
 public:
  RecordingPanel() : CCustomWidget(nullptr, -1) {}
  void onVisibilityChanged(bool visible) override { seen.append(visible); }
  QList<bool> seen;
};

}  // namespace

// A new panel has the id -1 and an invalid size hint until they are set. Reporting visibility only
// calls the hook: isShown() stays false because the panel itself is not shown.
void ChromeTest::panelBase() {
  RecordingPanel panel;
  QCOMPARE(panel.sizeHint(), QSize(-1, -1));
  QCOMPARE(panel.panelId(), -1);
  QVERIFY(!panel.isShown());
  panel.setPanelId(7);
  QCOMPARE(panel.panelId(), 7);
  panel.setSizeHint(QSize(320, 240));
  QCOMPARE(panel.sizeHint(), QSize(320, 240));
  panel.slotVisibilityChanged(true);
  panel.slotVisibilityChanged(false);
  QCOMPARE(panel.seen, QList<bool>({true, false}));
  QVERIFY(!panel.isShown());
}

// The rows pin the corner zones to the pixel. On a left edge 100 high, y = 95 is already the
// corner and y = 94 is not, so the zone is the last 5 pixels. Side edges have a corner at the
// bottom only; the top corners belong to the top edge.
void ChromeTest::edgeHoverZones_data() {
  QTest::addColumn<ResizerType>("base");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<ResizerType>("type");
  // Side edges are 5 x 100, top and bottom 100 x 5.
  QTest::newRow("left bottom zone") << ResizerType::Left << QPoint(2, 95) << int(Qt::SizeBDiagCursor) << ResizerType::BottomLeft;
  QTest::newRow("left above the zone") << ResizerType::Left << QPoint(2, 94) << int(Qt::SizeHorCursor) << ResizerType::Left;
  QTest::newRow("left top is no corner") << ResizerType::Left << QPoint(2, 2) << int(Qt::SizeHorCursor) << ResizerType::Left;
  QTest::newRow("top left") << ResizerType::Top << QPoint(5, 2) << int(Qt::SizeFDiagCursor) << ResizerType::TopLeft;
  QTest::newRow("top right") << ResizerType::Top << QPoint(95, 2) << int(Qt::SizeBDiagCursor) << ResizerType::TopRight;
  QTest::newRow("top middle") << ResizerType::Top << QPoint(50, 2) << int(Qt::SizeVerCursor) << ResizerType::Top;
  QTest::newRow("right bottom zone") << ResizerType::Right << QPoint(2, 99) << int(Qt::SizeFDiagCursor) << ResizerType::BottomRight;
  QTest::newRow("bottom left") << ResizerType::Bottom << QPoint(3, 2) << int(Qt::SizeBDiagCursor) << ResizerType::BottomLeft;
  QTest::newRow("bottom right") << ResizerType::Bottom << QPoint(96, 2) << int(Qt::SizeFDiagCursor) << ResizerType::BottomRight;
  QTest::newRow("bottom middle") << ResizerType::Bottom << QPoint(50, 2) << int(Qt::SizeVerCursor) << ResizerType::Bottom;
}

void ChromeTest::edgeHoverZones() {
  QFETCH(ResizerType, base);
  QFETCH(QPoint, at);
  QFETCH(int, cursor);
  QFETCH(ResizerType, type);
  CResizerWidget edge;
  // Without tracking, a widget gets move events only while a button is held; the hover here has
  // none.
  edge.setMouseTracking(true);
  const bool side = base == ResizerType::Left || base == ResizerType::Right;
  edge.resize(side ? QSize(5, 100) : QSize(100, 5));
  edge.setResizerType(base);
  hover(&edge, at);
  QCOMPARE(int(edge.cursor().shape()), cursor);
  QCOMPARE(edge.currentType(), type);
}

// Both limits are exclusive: a width is taken only when it lies strictly between minimum and
// maximum. With a minimum of 300, 300 is refused and 301 taken; with a maximum of 500, 500 is
// refused and 499 taken.
void ChromeTest::resizeLimitsAreStrict() {
  auto frame = makeFrame();
  CResizerWidget* right = frame->rightResizer();
  hover(right, QPoint(2, 50));
  drag(right, frame->mapToGlobal(QPoint(300, 50)));  // the minimum width: refused
  QCOMPARE(frame->geometry(), QRect(100, 100, 400, 300));
  drag(right, frame->mapToGlobal(QPoint(301, 50)));
  QCOMPARE(frame->geometry(), QRect(100, 100, 301, 300));
  frame->setMaximumSize(500, 400);
  // Calls the slot directly, skipping the edge and its clamping, so only the size limits decide.
  frame->slotResize(frame->mapToGlobal(QPoint(500, 50)), ResizerType::Right);  // the maximum: refused
  QCOMPARE(frame->width(), 301);
  frame->slotResize(frame->mapToGlobal(QPoint(499, 50)), ResizerType::Right);
  QCOMPARE(frame->width(), 499);
}

// Width and height are judged separately. At (250, 350) the width 250 is below the minimum of 300
// and stays 400, while the height 350 is taken. At (250, 150) the height is below 200 too, so
// nothing changes.
void ChromeTest::bottomRightWithOnlyTheHeightAcceptable() {
  auto frame = makeFrame();
  frame->slotResize(frame->mapToGlobal(QPoint(250, 350)), ResizerType::BottomRight);
  QCOMPARE(frame->geometry(), QRect(100, 100, 400, 350));
  frame->slotResize(frame->mapToGlobal(QPoint(250, 150)), ResizerType::BottomRight);  // neither
  QCOMPARE(frame->geometry(), QRect(100, 100, 400, 350));
}

void ChromeTest::leftEdgeCornerZoneResizesLeftAndHeight() {
  auto frame = makeFrame();
  CResizerWidget* left = frame->leftResizer();
  // Two pixels above the lower end lies in the corner zone, so the following drag counts as bottom
  // left although it starts on the left edge.
  hover(left, QPoint(2, left->height() - 2));
  QCOMPARE(left->cursor().shape(), Qt::SizeBDiagCursor);
  drag(left, QPoint(90, 450));
  // The right side stays at x = 500, so moving the left from 100 to 90 widens the frame to 410.
  // The height is 450 - 100 = 350.
  QCOMPARE(frame->geometry(), QRect(90, 100, 410, 350));
}

void ChromeTest::dragClampsAtTheDesktopEnds() {
  // With no main window there is no menu bar limit, which leaves only the ends of the desktop.
  CMasterFlow::createInstance()->setMainWindow(nullptr);
  const QRect desk = desktopAvailableRect(QPoint(0, 0));
  // Both screens together span 2304 x 868, so the last column is 2303 and the last row 867. The
  // clamped values below sit 2 inside that size: 866 and 2302.
  QCOMPARE(desk, QRect(0, 0, 2304, 868));
  CResizerWidget edge;
  edge.resize(100, 5);
  edge.setResizerType(ResizerType::Bottom);
  // The cursor at the desktop's last row and beyond.
  QCOMPARE(reported(&edge, QPoint(1500, 867)), QPoint(1500, 867));
  QPoint p = reported(&edge, QPoint(1500, 900));
  // The clamping past the lower end can be seen only if the cursor really got there. Where the
  // platform holds it at row 867, the rest of the test has nothing to check.
  if (QCursor::pos().y() < 868) QSKIP("the platform keeps the cursor on the screens");
  QCOMPARE(p, QPoint(1500, 866));
  edge.setResizerType(ResizerType::Top);
  // A top edge keeps 22 pixels free below it: from y = 868 - 22 = 846 on, the point is set back to
  // 844, while 845 passes unchanged.
  QCOMPARE(reported(&edge, QPoint(1500, 900)), QPoint(1500, 844));
  QCOMPARE(reported(&edge, QPoint(1500, 846)), QPoint(1500, 844));  // within 22 of the bottom
  QCOMPARE(reported(&edge, QPoint(1500, 845)), QPoint(1500, 845));
  edge.setResizerType(ResizerType::TopRight);
  QCOMPARE(reported(&edge, QPoint(2400, 846)), QPoint(2302, 844));
  edge.setResizerType(ResizerType::Left);
  // A plain side edge clamps x only: -50 becomes 2, and y = 900 passes although it is below the
  // desktop.
  QCOMPARE(reported(&edge, QPoint(-50, 900)), QPoint(2, 900));  // no bottom limit for the sides
}

void ChromeTest::topDragOnTheMainWindowScreenStaysBelowItsMenuBar() {
  CMainWindow* window = makeMainWindow();
  const int bar = window->menuBar()->height();
  // A bar of height 0 would make the comparisons below meaningless.
  QVERIFY(bar > 0);
  QCOMPARE(commonui::mainWindowMenuBarHeight(), bar);
  CResizerWidget edge;
  edge.resize(100, 5);
  edge.setResizerType(ResizerType::Top);
  // Above the bar's lower end the point is pushed to 2 below the bar height, while bar + 1 is
  // already far enough down and stays as it is.
  QCOMPARE(reported(&edge, QPoint(500, bar - 1)), QPoint(500, bar + 2));
  QCOMPARE(reported(&edge, QPoint(500, bar + 1)), QPoint(500, bar + 1));
  // Another screen (its top is not 0): only the available top counts.
  QCOMPARE(reported(&edge, QPoint(1500, 110)), QPoint(1500, 110));
  edge.setResizerType(ResizerType::TopLeft);  // only the available top counts
  QCOMPARE(reported(&edge, QPoint(500, bar - 1)), QPoint(500, bar - 1));
  QCOMPARE(reported(&edge, QPoint(500, 0)), QPoint(500, 2));
}

void ChromeTest::titleDragAcrossTheLeftEnd() {
  CMainWindow* window = makeMainWindow();
  const int bar = window->menuBar()->height();
  auto frame = makeFrame(QRect(200, 300, 400, 300));
  CHTitleBar* title = frame->hTitleBar();
  press(title, QPoint(50, 10));
  // The grabbed point relative to the frame's corner. It stays constant during the drag, so the
  // frame's x plus grab.x() is the column the grabbed point ends on.
  const QPoint grab = title->mapToGlobal(QPoint(50, 10)) - frame->pos();
  // The events are built by hand because local and global points are chosen freely here. The local
  // y equals the pressed y, so the frame keeps its row at 300 while x runs far past the left end.
  QMouseEvent left(QEvent::MouseMove, QPointF(-600, 10), QPointF(-400, 320), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(title, &left);
  QCOMPARE(frame->x() + grab.x(), 0);  // the grabbed point on the desktop's left column
  QCOMPARE(frame->y(), 300);
  // Upwards on the main window's screen: the window's top stays below the menu bar.
  press(title, QPoint(50, 10));
  // The cursor's global y of 5 is inside the menu bar of the main window's screen, so the frame
  // stops with its top at the bar's height.
  QMouseEvent up(QEvent::MouseMove, QPointF(50, -900), QPointF(300, 5), Qt::NoButton, Qt::LeftButton,
                 Qt::NoModifier);
  QApplication::sendEvent(title, &up);
  QCOMPARE(frame->y(), bar);
}

void ChromeTest::resizableTitleBarZones() {
  auto frame = makeFrame();
  CHTitleBar* title = frame->hTitleBar();
  // The zones exist only after this call; by default the whole bar moves the window, as
  // nonResizableTitleBarMovesTheWindow() shows.
  title->setResizable(true);
  const int w = title->width();
  struct Zone {
    QPoint at;
    Qt::CursorShape cursor;
  };
  // The last entry, in the middle of the bar, has no resize zone and keeps the arrow.
  for (const Zone& zone : {Zone{QPoint(2, 2), Qt::SizeFDiagCursor}, Zone{QPoint(w - 2, 2), Qt::SizeBDiagCursor},
                           Zone{QPoint(50, 3), Qt::SizeVerCursor}, Zone{QPoint(3, 12), Qt::SizeHorCursor},
                           Zone{QPoint(w - 3, 12), Qt::SizeHorCursor}, Zone{QPoint(50, 12), Qt::ArrowCursor}}) {
    hover(title, zone.at);
    QCOMPARE(title->cursor().shape(), zone.cursor);
  }
  // Pressing within 6 pixels of the left end resizes from the left edge.
  hover(title, QPoint(3, 12));
  press(title, QPoint(3, 12));
  // The title bar does not resize by itself: it passes the drag to the matching edge, so the
  // signal is expected from that edge and the frame changes through the usual path.
  QSignalSpy leftSpy(frame->leftResizer(), &CResizerWidget::sigResize);
  drag(title, QPoint(80, 200));
  QCOMPARE(leftSpy.size(), 1);
  QCOMPARE(leftSpy.at(0).at(1).value<ResizerType>(), ResizerType::Left);
  // Only the left side moves, from 100 to 80, which gives the width 420. The cursor's y of 200 has
  // no effect.
  QCOMPARE(frame->geometry(), QRect(80, 100, 420, 300));
  // The width is read again because the frame has grown since w was taken.
  hover(title, QPoint(title->width() - 3, 12));
  press(title, QPoint(title->width() - 3, 12));
  QSignalSpy rightSpy(frame->rightResizer(), &CResizerWidget::sigResize);
  // The frame now starts at x = 80, so a cursor 450 to the right of it gives a width of 450.
  drag(title, QPoint(80 + 450, 200));
  QCOMPARE(rightSpy.size(), 1);
  QCOMPARE(frame->geometry(), QRect(80, 100, 450, 300));
  // The top zone hands the move to the top edge, also when that edge is disabled as a widget.
  frame->topResizer()->setEnabled(false);
  hover(title, QPoint(50, 3));
  press(title, QPoint(50, 3));
  QSignalSpy topSpy(frame->topResizer(), &CResizerWidget::sigResize);
  drag(title, QPoint(150, 90));
  QCOMPARE(topSpy.size(), 1);
  // The bottom stays at y = 400, so moving the top from 100 to 90 raises the height to 310.
  QCOMPARE(frame->geometry(), QRect(80, 90, 450, 310));
}

void ChromeTest::nonResizableTitleBarMovesTheWindow() {
  CMasterFlow::createInstance()->setMainWindow(nullptr);
  auto frame = makeFrame();
  CHTitleBar* title = frame->hTitleBar();
  // On a resizable bar this point is the top left corner zone; here it keeps the arrow and a drag
  // from it moves the frame.
  hover(title, QPoint(2, 2));
  QCOMPARE(title->cursor().shape(), Qt::ArrowCursor);
  press(title, QPoint(2, 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(32, 42), QPointF(title->mapToGlobal(QPoint(32, 42))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(title, &move);
  // The move from (2, 2) to (32, 42) is 30 right and 40 down, added to the position (100, 100).
  QCOMPARE(frame->pos(), QPoint(130, 140));
  QCOMPARE(frame->size(), QSize(400, 300));
}

// One slot toggles both ways. A maximised frame hides its edges, and restoring brings them back.
// The icon's cache key changes when the button gets another icon, so comparing keys detects the
// swap without looking at pixels.
void ChromeTest::maximiseAndRestore() {
  auto frame = makeFrame();
  frame->hTitleBar()->maxButton()->show();
  const qint64 before = frame->hTitleBar()->maxButton()->icon().cacheKey();
  frame->slotShowMaxMin();
  QVERIFY(frame->isMaximized());
  QVERIFY(frame->topResizer()->isHidden());
  QVERIFY(frame->leftResizer()->isHidden());
  QVERIFY(frame->hTitleBar()->maxButton()->icon().cacheKey() != before);
  frame->slotShowMaxMin();
  QVERIFY(!frame->isMaximized());
  QVERIFY(!frame->bottomResizer()->isHidden());
  QVERIFY(!frame->rightResizer()->isHidden());
}

// Before the first show the frame takes exactly the content's size, as the chrome is not visible
// yet and adds nothing. The frame becomes the content's parent and takes over its window title as
// the caption.
void ChromeTest::contentBeforeTheFirstShow() {
  CCustomTitleWidget frame;
  QCOMPARE(frame.objectName(), QString("CCustomTitleWidget"));
  QVERIFY(frame.windowFlags().testFlag(Qt::FramelessWindowHint));
  QVERIFY(frame.hTitleBar()->minButton()->isHidden());
  auto* content = new QLabel("content");
  content->setWindowTitle("Mail Account");
  content->resize(333, 222);
  frame.setContentWidget(content);
  QCOMPARE(frame.size(), QSize(333, 222));
  QCOMPARE(content->parentWidget(), &frame);
  QCOMPARE(frame.hTitleBar()->titleLabel()->text(), QString("Mail Account"));
  QCOMPARE(frame.contentWidget(), content);
  // Shown, a second content adds the visible chrome.
  frame.show();
  QCoreApplication::processEvents();
  auto* second = new QLabel("second");
  second->resize(200, 100);
  frame.setContentWidget(second);
  // The side edges add 5 each to the width. The height gains the 27 pixel title bar, 1 line above
  // it and the 5 pixel bottom edge, which makes 210 x 133.
  QCOMPARE(frame.size(), QSize(200 + 5 + 5, 100 + 27 + 1 + 5));
  QVERIFY(!content->isVisible());
}

// The drag asks for a width of 350, which the size limits would accept, so the missing signal and
// the unchanged width come from the switched-off edge alone.
void ChromeTest::switchedOffEdgeDoesNothing() {
  auto frame = makeFrame();
  CResizerWidget* right = frame->rightResizer();
  right->setResizeEnabled(false);
  QCOMPARE(right->cursor().shape(), Qt::ArrowCursor);
  hover(right, QPoint(2, right->height() - 2));
  QCOMPARE(right->cursor().shape(), Qt::ArrowCursor);
  QSignalSpy spy(right, &CResizerWidget::sigResize);
  drag(right, frame->mapToGlobal(QPoint(350, 50)));
  QCOMPARE(spy.size(), 0);
  QCOMPARE(frame->width(), 400);
}

void ChromeTest::collapseAndExpand() {
  auto frame = makeFrame();
  const QSize before = frame->size();
  frame->hTitleBar()->showHideButton()->show();
  const int titleWidth = frame->hTitleBar()->width();
  // Changing the checked state collapses the frame just as a click would.
  frame->hTitleBar()->showHideButton()->setChecked(true);
  // The collapsed height is 27 + 1 + 5 = 33, far below the minimum height of 200. The minimum
  // therefore has to give way while collapsed and be back at 300 x 200 after expanding, which is
  // checked below.
  QCOMPARE(frame->size(), QSize(titleWidth + 10, 27 + 1 + 5));
  QVERIFY(frame->contentWidget()->isHidden());
  QVERIFY(!frame->rightResizer()->resizeEnabled());
  frame->hTitleBar()->showHideButton()->setChecked(false);
  QCOMPARE(frame->size(), before);
  QCOMPARE(frame->minimumSize(), QSize(300, 200));
  QVERIFY(frame->rightResizer()->resizeEnabled());
  // Hiding the title bar is separate from collapsing; after both slots have run the frame must
  // have its old size again.
  frame->slotVHide();
  QVERIFY(frame->hTitleBar()->isHidden());
  frame->slotVShow();
  QVERIFY(!frame->hTitleBar()->isHidden());
  QCOMPARE(frame->size(), before);
}

// Walks through the helpers first without a main window, then with one on the first screen.
// Without one, no screen counts as its screen, the menu bar height is 0 and the first screen's
// available area stands in.
void ChromeTest::screenHelpers() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  QCOMPARE(screens.size(), 2);
  QVERIFY(isScreenAtTop(screens.at(0)));
  QVERIFY(!isScreenAtTop(screens.at(1)));
  CMasterFlow::createInstance()->setMainWindow(nullptr);
  QVERIFY(!isMainWindowScreen(screens.at(0)));
  QVERIFY(!isMainWindowScreen(screens.at(1)));
  QCOMPARE(commonui::mainWindowMenuBarHeight(), 0);
  QCOMPARE(commonui::mainWindowAvailableArea(), screens.at(0)->availableGeometry());
  makeMainWindow();
  QVERIFY(isMainWindowScreen(screens.at(0)));
  QVERIFY(!isMainWindowScreen(screens.at(1)));
  QCOMPARE(desktopAvailableRect(QPoint(1500, 500)), QRect(0, 0, 2304, 868));
}

void ChromeTest::screenshot() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  CCustomTitleWidget frame;
  auto* content = new QWidget();
  content->setWindowTitle("Caption");
  content->resize(300, 150);
  frame.setContentWidget(content);
  frame.move(50, 50);
  const QImage shot = guitest::grabShot(&frame);
  const int w = shot.width();
  const int h = shot.height();
  // Compares widget geometry with the width of the image, so the shot must have one pixel per
  // widget unit.
  QCOMPARE(frame.hTitleBar()->geometry(), QRect(0, 1, w, 27));
  const QColor black(0, 0, 0);
  const QColor bar(78, 78, 78);
  QVERIFY2(guitest::pixelNear(shot, QPoint(w / 2, 0), black, 4), qPrintable(guitest::describePixel(shot, QPoint(w / 2, 0))));
  QVERIFY2(guitest::pixelNear(shot, QPoint(3, 14), bar, 4), qPrintable(guitest::describePixel(shot, QPoint(3, 14))));
  QVERIFY(guitest::pixelNear(shot, QPoint(w - 4, 14), bar, 4));
  // Close button: 16 x 16, 6 pixels from the right, centred in the bar.
  const QRect close = frame.hTitleBar()->closeButton()->geometry().translated(0, 1);
  QCOMPARE(close.size(), QSize(16, 16));
  // QRect::right() is the last column inside the rectangle, and the shot's last column is w - 1,
  // so the difference is the number of free pixels.
  QCOMPARE(w - 1 - close.right(), 6);
  QVERIFY2(guitest::pixelNear(shot, close.topLeft() + QPoint(1, 7), QColor(100, 100, 100), 12),
           qPrintable(guitest::describePixel(shot, close.topLeft() + QPoint(1, 7))));
  // Caption: nothing left of x = 7, text from there on.
  int firstText = -1;
  // Scans column by column for the first pixel that clearly differs from the bar's grey. It stops
  // 50 pixels before the right end to leave out the close button. If nothing is found, firstText
  // stays -1 and fails the check below.
  for (int x = 1; x < w - 50 && firstText < 0; ++x) {
    for (int y = 4; y < 25; ++y) {
      if (!guitest::pixelNear(shot, QPoint(x, y), bar, 30)) {
        firstText = x;
        break;
      }
    }
  }
  QVERIFY2(firstText >= 7 && firstText < 7 + 10, qPrintable(QString::number(firstText)));
  // The black edge lines.
  QVERIFY(guitest::pixelNear(shot, QPoint(0, h / 2), black, 4));
  QVERIFY(guitest::pixelNear(shot, QPoint(w - 1, h / 2), black, 4));
  QVERIFY(guitest::pixelNear(shot, QPoint(w / 2, h - 1), black, 4));
}

// The class is local to this file, so the test program gets it as a plain QObject that it owns.
std::unique_ptr<QObject> makeChromeTest() { return std::make_unique<ChromeTest>(); }

#include "ChromeTest.moc"
