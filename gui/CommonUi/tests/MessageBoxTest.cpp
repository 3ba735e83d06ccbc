/*
 * Runs the application's message boxes, its modal dialog frame and the error list under
 * guitest::BoxHook, which supplies the answers so that no user is needed. A case queues an answer,
 * with a callback if it has to look at the open box, then calls the method that shows the box and
 * checks the result and what the hook recorded. The order matters because the showing call returns
 * only when the box is done. Exact positions, screen placement, text format, ownership of the
 * style and painted pixels are covered too.
 */
#include "CommonUiTests.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

using Answer = guitest::BoxHook::Answer;
// Answer is used as a column type in the data table, and Qt Test can store and fetch only types
// known to the meta-type system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(guitest::BoxHook::Answer)

class MessageBoxTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The application style sheet is set for each case and taken off again, so the sizes measured
  // here are those of the styled boxes.
  void setUp() override { qApp->setStyleSheet(commonui::applicationStyleSheet()); }
  void tearDown() override {
    // The window goes before the style sheet is cleared, so it is not styled anew just to be
    // destroyed.
    m_window.reset();
    qApp->setStyleSheet(QString());
  }

  // A main window on the second screen (its top is not 0).
  CMainWindow* makeMainWindow(QPoint at = QPoint(1400, 200)) {
    m_window = std::make_unique<CMainWindow>();
    m_window->setMenuBar(new QMenuBar());
    m_window->menuBar()->addMenu("File");
    m_window->resize(800, 500);
    m_window->move(at);
    m_window->show();
    CMasterFlow::createInstance()->setMainWindow(m_window.get());
    return m_window.get();
  }

 private slots:
  void results_data();
  void results();
  void questionWithoutCancelDisablesClose();
  void layout();
  void multiLineIsTallerNeverWrapped();
  void centredOnTheMainWindowScreen();
  void modalDialogOverTheMainWindow();
  void errorListStates();
  void outsideTextIsPlain();
  void eachBoxOwnsItsStyle();
  void screenshots();

 private:
  // Owns the window made by makeMainWindow; it stays empty in cases that do without one.
  std::unique_ptr<CMainWindow> m_window;
};

// The kinds are 1 for information, 2 for warning, 3 for critical and 4 for question. Accepting
// gives 1 and refusing gives 0; only a box with a Cancel button can give -1.
void MessageBoxTest::results_data() {
  QTest::addColumn<int>("withCancel");
  QTest::addColumn<int>("kind");
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<int>("result");
  QTest::newRow("information OK") << 0 << 1 << Answer::Accept << 1;
  QTest::newRow("information close") << 0 << 1 << Answer::Close << 0;
  QTest::newRow("information Escape") << 0 << 1 << Answer::Escape << 0;
  QTest::newRow("warning OK") << 0 << 2 << Answer::Accept << 1;
  QTest::newRow("critical close") << 0 << 3 << Answer::Close << 0;
  QTest::newRow("question Yes") << 0 << 4 << Answer::Accept << 1;
  QTest::newRow("question No") << 0 << 4 << Answer::Reject << 0;
  // The close button is disabled in a question without Cancel, and a Close answer still has to
  // come out as 0.
  QTest::newRow("question close disabled") << 0 << 4 << Answer::Close << 0;
  QTest::newRow("three-way Yes") << 1 << 4 << Answer::Accept << 1;
  QTest::newRow("three-way No") << 1 << 4 << Answer::Reject << 0;
  QTest::newRow("three-way Cancel") << 1 << 4 << Answer::Cancel << -1;
  // With a Cancel button, closing counts as cancelling and gives -1, where the same answer gives 0
  // in a box without one.
  QTest::newRow("three-way close") << 1 << 4 << Answer::Close << -1;
  // Escape does not follow the close button here: it gives 0, the same as No.
  QTest::newRow("three-way Escape") << 1 << 4 << Answer::Escape << 0;
}

void MessageBoxTest::results() {
  QFETCH(int, withCancel);
  QFETCH(int, kind);
  QFETCH(Answer, answer);
  QFETCH(int, result);
  guitest::BoxHook hook;
  // Queued before the box is shown, since showMessage does not return until it has a result.
  hook.push(answer);
  CCustomMessageBox box(nullptr, withCancel);
  const int got = box.showMessage(kind, "Confirmation", "Go on?");
  QCOMPARE(got, result);
  QCOMPARE(hook.runs().size(), std::size_t(1));
  // Indexed directly by kind; the empty first entry only fills the unused place 0.
  const char* kinds[] = {"", "information", "warning", "critical", "question"};
  QCOMPARE(hook.runs().front().kind, QString(kinds[kind]));
  QCOMPARE(hook.runs().front().title, QString("Confirmation"));
  QCOMPARE(hook.runs().front().text, QString("Go on?"));
  QVERIFY(!box.isVisible());
  // The convenience method reduces the result to a yes or no, so it is compared with result != 0.
  // It gets a fresh box and a second queued answer, as the first answer has been used up.
  if (kind == 1) {
    CCustomMessageBox again(nullptr, withCancel);
    hook.push(answer);
    QCOMPARE(again.information("Information", "Done."), result != 0);
  }
}

void MessageBoxTest::questionWithoutCancelDisablesClose() {
  guitest::BoxHook hook;
  CCustomMessageBox box(nullptr, 0);
  // The starting values are the opposite of what is expected, so the test also fails if the
  // callback never runs.
  bool closeEnabled = true;
  bool rejectShown = false;
  bool cancelShown = true;
  // Visibility has to be read while the box is open. Once question() returns the box is hidden,
  // and isVisible() would be false for all its buttons.
  hook.push(Answer::Reject, [&](QWidget*) {
    closeEnabled = box.titleBar()->closeButton()->isEnabled();
    rejectShown = box.rejectButton()->isVisible();
    cancelShown = box.cancelButton()->isVisible();
  });
  QCOMPARE(box.question("Confirmation", "Are you sure?"), 0);
  QVERIFY(!closeEnabled);
  QVERIFY(rejectShown);
  QVERIFY(!cancelShown);
  QCOMPARE(box.acceptButton()->text(), QString("Yes"));
  QCOMPARE(box.rejectButton()->text(), QString("No"));
}

// Pins the geometry to the pixel. The numbers are written as sums so that a failing part can be
// traced to an inset, the icon, a button or a gap.
void MessageBoxTest::layout() {
  guitest::BoxHook hook;
  {
    CCustomMessageBox box(nullptr, 1);
    hook.push(Answer::Accept);
    box.question("Confirmation", "Some Clips already have M01 file.\n Are you sure you want to regenerate?");
    QCOMPARE(box.iconLabel()->pos(), QPoint(11, 38));
    QCOMPARE(box.iconLabel()->size(), QSize(32, 32));
    // The message starts at x = 63: 11 for the inset, 32 for the icon and 20 for the gap.
    QCOMPARE(box.messageLabel()->pos(), QPoint(11 + 32 + 20, 38));
    // The row is as high as the taller of icon and message. With a message lower than the icon, h
    // is 32 and the buttons stand at y = 38 + 32 + 15 = 85.
    const int h = qMax(32, box.messageLabel()->height());
    const int y = 38 + h + 15;
    QCOMPARE(box.acceptButton()->y(), y);
    QCOMPARE(box.rejectButton()->y(), y);
    QCOMPARE(box.cancelButton()->y(), y);
    // Buttons are 50 wide with gaps of 15, so the second starts 65 and the third 130 to the right
    // of the first.
    QCOMPARE(box.rejectButton()->x(), box.acceptButton()->x() + 50 + 15);
    QCOMPARE(box.cancelButton()->x(), box.acceptButton()->x() + 50 + 50 + 30);
    QCOMPARE(box.cancelButton()->text(), QString("Cancel"));
    // This comes to the label's width plus 74. As the label starts at 63, 11 pixels are left on
    // its right, the same as the inset before the icon.
    QCOMPARE(box.width(), 1 + 1 + box.messageLabel()->width() + 32 + 40);
    // The height is 90 plus h, so 122 when the icon is the taller.
    QCOMPARE(box.height(), 22 + 1 + 1 + 26 + h + 40);
    QCOMPARE(box.titleBar()->geometry(), QRect(0, 1, box.width(), 22));
  }
  {
    CCustomMessageBox box(nullptr, 0);
    hook.push(Answer::Accept);
    box.information("Information", "x");
    // The message sum would give little more than 74 for a single letter, so this shows the
    // minimum width. The lone button is then centred, at x = 32 in a box of exactly 115.
    QVERIFY(box.width() >= 115);
    QCOMPARE(box.acceptButton()->x(), (box.width() - 50) / 2);
    QCOMPARE(box.acceptButton()->text(), QString("OK"));
  }
  {
    // A kind outside 1 to 4 shows no icon and leaves the buttons alone.
    CCustomMessageBox box(nullptr, 0);
    hook.push(Answer::Accept);
    // The answer still counts: an unknown kind changes how the box looks, not what accepting it
    // returns.
    QCOMPARE(box.showMessage(7, "Odd", "kind"), 1);
    QCOMPARE(box.acceptButton()->pos(), QPoint(120, 110));
    QVERIFY(box.iconLabel()->pixmap().isNull());
  }
}

// Both boxes share the same first line, which is also the longest, so only the height may differ.
void MessageBoxTest::multiLineIsTallerNeverWrapped() {
  guitest::BoxHook hook;
  CCustomMessageBox one(nullptr, 0);
  hook.push(Answer::Accept);
  one.warning("Warning", "A line of text that is quite long for one message box line");
  CCustomMessageBox three(nullptr, 0);
  hook.push(Answer::Accept);
  three.warning("Warning", "A line of text that is quite long for one message box line\nsecond\nthird");
  QVERIFY(!three.messageLabel()->wordWrap());
  QVERIFY(three.messageLabel()->height() > one.messageLabel()->height());
  // H, the taller of icon and message, grows with the message.
  QCOMPARE(three.height() - one.height(),
           qMax(32, three.messageLabel()->height()) - qMax(32, one.messageLabel()->height()));
  // Needed beside the comparison above, which would also hold as 0 = 0 if neither message were
  // taller than the 32-pixel icon.
  QVERIFY(three.height() > one.height());
  // Equal widths show that the longest line alone sets the width and that the shorter lines add
  // nothing to it.
  QCOMPARE(three.width(), one.width());
}

void MessageBoxTest::centredOnTheMainWindowScreen() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // The case needs a platform set up with two screens. It stops here otherwise, before
  // screens.at(1) is used.
  QCOMPARE(screens.size(), 2);
  guitest::BoxHook hook;
  {
    // Without a main window: the primary screen.
    CMasterFlow::createInstance()->setMainWindow(nullptr);
    CCustomMessageBox box(nullptr, 0);
    QPoint at;
    // The position is taken from inside the running box, where the user would see it.
    hook.push(Answer::Accept, [&](QWidget* w) { at = w->pos(); });
    box.information("Information", "Primary");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The area's own left and top are added because a screen need not start at (0, 0); without
    // them a box for the second screen would land on the first.
    QCOMPARE(at, QPoint((area.width() - box.width()) / 2 + area.left(), (area.height() - box.height()) / 2 + area.top()));
  }
  CMainWindow* window = makeMainWindow();
  QCOMPARE(window->screen(), screens.at(1));
  // Parent and main window are on different screens, so the result shows that the main window
  // decides and not the parent.
  QWidget parent;  // the parent stays on the first screen
  parent.setGeometry(10, 10, 200, 100);
  CCustomMessageBox box(&parent, 0);
  QPoint at;
  hook.push(Answer::Accept, [&](QWidget* w) { at = w->pos(); });
  box.information("Information", "Second");
  const QRect area = screens.at(1)->availableGeometry();
  QCOMPARE(at, QPoint((area.width() - box.width()) / 2 + area.left(), (area.height() - box.height()) / 2 + area.top()));
}

void MessageBoxTest::modalDialogOverTheMainWindow() {
  CMainWindow* window = makeMainWindow(QPoint(100, 120));
  // This parent lies well away from the main window, so the two ways of centring give clearly
  // different positions.
  QWidget otherParent;
  otherParent.setGeometry(900, 50, 300, 300);
  guitest::BoxHook hook;
  CCustomModalDialog dialog(&otherParent);
  auto* content = new QWidget();
  content->setWindowTitle("About Quillmar");
  content->resize(300, 200);
  // The frame takes its title and its size from the content widget, which is why both are set on
  // the content beforehand.
  dialog.setContentWidget(content);
  // Fixing the size has two effects checked below: the edge resizer is disabled, and the minimum
  // and maximum size both become the current 300 by 200.
  dialog.disableResize();
  QCOMPARE(dialog.frame()->hTitleBar()->titleLabel()->text(), QString("About Quillmar"));
  QCOMPARE(dialog.frame()->size(), QSize(300, 200));
  QVERIFY(!dialog.frame()->topResizer()->isEnabled());
  QCOMPARE(dialog.frame()->windowModality(), Qt::ApplicationModal);
  dialog.showDialog(true);
  QCOMPARE(hook.runs().size(), std::size_t(1));
  QCOMPARE(hook.runs().front().kind, QString("modalDialog"));
  QCOMPARE(hook.runs().front().title, QString("About Quillmar"));
  QVERIFY(dialog.frame()->isVisible());
  // For a window of 800 by 500 at (100, 120) this is (350, 270).
  QCOMPARE(dialog.frame()->pos(), QPoint((window->width() - 300) / 2 + window->x(), (window->height() - 200) / 2 + window->y()));
  QCOMPARE(dialog.frame()->minimumSize(), QSize(300, 200));
  QCOMPARE(dialog.frame()->maximumSize(), QSize(300, 200));
  // The frame is still visible after showDialog has returned under the hook, so it has to be
  // closed before the dialog can be shown a second time.
  dialog.slotClose();
  QVERIFY(!dialog.frame()->isVisible());
  // With false the dialog's own parent is the reference: the widths are equal, so x stays 900, and
  // y is 50 + 50 = 100.
  dialog.showDialog(false);  // over its own parent
  QCOMPARE(dialog.frame()->pos(), QPoint((300 - 300) / 2 + otherParent.x(), (300 - 200) / 2 + otherParent.y()));
}

void MessageBoxTest::errorListStates() {
  makeMainWindow(QPoint(100, 100));
  guitest::BoxHook hook;
  ErrorListmessageBox box;
  // The number that opens each entry has no column of its own. Column 0 is the name and column 1
  // the reason, so index (1, 1) is the reason of the second entry.
  box.setErrorList({{1, "/media/A001C001.MXF", "Checksum mismatch"}, {2, "/media/A001C002.MXF", "Cannot read"}});
  box.setTitle("Error");
  box.setText("Error occurred for the following clip(s).");
  QCOMPARE(box.tableView()->model()->rowCount(), 2);
  QCOMPARE(box.tableView()->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
  QCOMPARE(box.tableView()->model()->headerData(1, Qt::Horizontal).toString(), QString("Reason"));
  QCOMPARE(box.tableView()->model()->index(1, 1).data(Qt::EditRole).toString(), QString("Cannot read"));
  QSize collapsed, expanded, resized, reopened;
  // The flags start out opposite to the expected values, so a callback that did not run would be
  // noticed.
  bool tableShownCollapsed = true, tableShownExpanded = false, titleResizable = true, edgesEnabled = true;
  hook.push(Answer::Accept, [&](QWidget*) {
    CCustomTitleWidget* frame = box.frame();
    collapsed = frame->size();
    tableShownCollapsed = box.tableWidget()->isVisible();
    // While the table is hidden the box has a fixed size: neither the title bar nor the right edge
    // may resize it.
    titleResizable = frame->hTitleBar()->isResizable();
    edgesEnabled = frame->rightResizer()->resizeEnabled();
    box.moreFewerButton()->click();
    tableShownExpanded = box.tableWidget()->isVisible();
    expanded = frame->size();
    // Stands for a user resizing the expanded box. Collapsing and expanding again must bring back
    // this size and not the one from the first expansion.
    frame->resize(frame->width() + 40, frame->height() + 30);
    resized = frame->size();
    box.moreFewerButton()->click();  // collapse
    box.moreFewerButton()->click();  // expand again
    reopened = frame->size();
  });
  // The list only informs, and exec() gives Rejected even for an accepting answer, so callers
  // cannot read a choice from it.
  QCOMPARE(box.exec(), int(QDialog::Rejected));
  QCOMPARE(hook.runs().front().kind, QString("errorList"));
  QCOMPARE(hook.runs().front().title, QString("Error"));
  QVERIFY(!tableShownCollapsed);
  QVERIFY(!titleResizable);
  QVERIFY(!edgesEnabled);
  QVERIFY(tableShownExpanded);
  QVERIFY(expanded.height() > collapsed.height());
  QCOMPARE(reopened, resized);
  // The last click left the table open, and with it resizing is allowed again.
  QVERIFY(box.frame()->hTitleBar()->isResizable());
  QVERIFY(!box.frame()->isVisible());
  // An empty list still opens.
  ErrorListmessageBox empty;
  empty.setErrorList({});
  hook.push(Answer::Close);
  QCOMPARE(empty.exec(), int(QDialog::Rejected));
  QCOMPARE(empty.tableView()->model()->rowCount(), 0);
  // No text was set on this box, so the label still has its default.
  QCOMPARE(empty.alertMessage()->text(), QString("This is an alert message box!"));
}

// Messages can contain characters that look like markup. As rich text this one would shrink to a
// single bold letter; both kinds of box must show it as written.
void MessageBoxTest::outsideTextIsPlain() {
  guitest::BoxHook hook;
  CCustomMessageBox box(nullptr, 0);
  QImage plain;
  hook.push(Answer::Accept, [&](QWidget* w) { plain = guitest::grabShot(w); });
  box.critical("Error", "<b>x</b>");
  QCOMPARE(box.messageLabel()->textFormat(), Qt::PlainText);
  // Shown literally: the label is as wide as the seven characters.
  QVERIFY(box.messageLabel()->width() >= box.messageLabel()->fontMetrics().horizontalAdvance("<b>x</b>"));
  ErrorListmessageBox list;
  list.setText("<i>clip</i>");
  QCOMPARE(list.alertMessage()->textFormat(), Qt::PlainText);
  QCOMPARE(list.alertMessage()->text(), QString("<i>clip</i>"));
}

// Each box owns its style: none is left behind when the box goes.
void MessageBoxTest::eachBoxOwnsItsStyle() {
  // A QPointer becomes null when its object is destroyed, so it can be tested after the box has
  // gone, when a plain pointer would dangle.
  QPointer<CustomStyle> style;
  {
    CCustomMessageBox box(nullptr, 0);
    // QWidget::setStyle does not take ownership of a style. Being a direct child of the box is
    // what gets it deleted, and there must be exactly one.
    const QList<CustomStyle*> styles = box.findChildren<CustomStyle*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(styles.size(), 1);
    style = styles.first();
  }
  QVERIFY(style.isNull());
}

void MessageBoxTest::screenshots() {
  guitest::BoxHook hook;
  const QColor black(0, 0, 0);
  for (int kind = 1; kind <= 4; ++kind) {
    // Only the question gets a Cancel button, so the shots cover boxes with one button and with
    // three.
    CCustomMessageBox box(nullptr, kind == 4 ? 1 : 0);
    QImage shot;
    // The picture is taken in the callback because the box is no longer on the screen when
    // showMessage returns.
    hook.push(Answer::Accept, [&](QWidget* w) { shot = guitest::grabShot(w, QString("kind%1").arg(kind)); });
    box.showMessage(kind, "Title", "A message for the box.");
    QVERIFY(!shot.isNull());
    // The 1-pixel black borders left and right.
    QVERIFY2(guitest::pixelNear(shot, QPoint(0, shot.height() / 2), black, 10),
             qPrintable(guitest::describePixel(shot, QPoint(0, shot.height() / 2))));
    QVERIFY(guitest::pixelNear(shot, QPoint(shot.width() - 1, shot.height() / 2), black, 10));
    // The information box is left out of the icon check. Warning and question share one picture,
    // and critical has its own.
    if (kind >= 2) {
      const QImage icon(kind == 3 ? ":/K90_image/K90_image/png/dialog/error.png"
                                  : ":/K90_image/K90_image/png/dialog/warnning.png");
      const QPoint centre(16, 16);
      // The icon is drawn unscaled at (11, 38), so its pixel (16, 22) must appear at (27, 60) in
      // the shot. QColor made from a pixel value ignores alpha, so the chosen point has to be
      // opaque in the picture.
      QVERIFY2(guitest::pixelNear(shot, QPoint(11, 38) + centre + QPoint(0, 6), QColor(icon.pixel(centre + QPoint(0, 6))), 4),
               qPrintable(guitest::describePixel(shot, QPoint(11, 38) + centre + QPoint(0, 6))));
    }
  }
  makeMainWindow(QPoint(100, 100));
  ErrorListmessageBox list;
  list.setErrorList({{1, "/media/A001C001.MXF", "Checksum mismatch"}});
  // Captures the list in both states within one run. Neither shot is compared with anything here.
  hook.push(Answer::Accept, [&](QWidget*) {
    guitest::grabShot(list.frame(), "errorlist_collapsed");
    list.moreFewerButton()->click();
    guitest::grabShot(list.frame(), "errorlist_expanded");
  });
  list.exec();
}

std::unique_ptr<QObject> makeMessageBoxTest() { return std::make_unique<MessageBoxTest>(); }

#include "MessageBoxTest.moc"
