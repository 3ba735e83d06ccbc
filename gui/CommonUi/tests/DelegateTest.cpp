/*
 * Exercises UserItemDelegate as an item view would, but mostly without a view. Limits or values
 * are put in a QStandardItemModel under the delegate's roles, createEditor picks an editor from
 * them, setEditorData fills it and setModelData writes the result back to the model. Each case
 * builds its own model and delegate, so no state passes from one to the next. The last case
 * installs the delegate in a real table view and compares painted pixels, first with the window
 * active and then with another window in front.
 */
#include "CommonUiTests.h"

#include "CommonUi/cfilterlineedit.h"
#include "CommonUi/ctimecodebox.h"
#include "CommonUi/useritemdelegate.h"
#include "GuiShots.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>

// Qt Test finds the private slots through the meta-object, so a new case only has to be declared
// there. The moc output is included at the end because the class is defined in a source file.
class DelegateTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void editorsByRole();
  void nameModeFiltersAndTrims();
  void descriptionByteLimit();
  void timecodeCell();
  void rowsAtLeastTwenty();
  void screenshot();
};

namespace {

// The editor cases vary only the index and the delegate's modes, so they all pass this same
// default option.
QStyleOptionViewItem plainOption() { return QStyleOptionViewItem(); }

}  // namespace

void DelegateTest::editorsByRole() {
  // Row 0 carries a limit for a single line, row 1 a limit for longer text, and row 3 an ordinary
  // value with none of the delegate's roles.
  QStandardItemModel model(4, 1);
  model.setData(model.index(0, 0), 128, UserItemDelegate::kLineByteLimitRole);
  model.setData(model.index(1, 0), 2047, UserItemDelegate::kTextByteLimitRole);
  model.setData(model.index(3, 0), "plain", Qt::EditRole);
  QWidget parent;
  UserItemDelegate delegate;
  // The editor has two possible owners, the parent and the unique_ptr. The parent is declared
  // first and so destroyed last: the unique_ptr deletes the editor, which leaves its parent, and
  // nothing is freed twice.
  std::unique_ptr<QWidget> line(delegate.createEditor(&parent, plainOption(), model.index(0, 0)));
  QVERIFY(qobject_cast<QLineEdit*>(line.get()) != nullptr);
  QVERIFY(qobject_cast<CFilterLineEdit*>(line.get()) == nullptr);
  QCOMPARE(qobject_cast<QLineEdit*>(line.get())->maxLength(), 32767);  // no limit with neither mode
  // The same index gives another class of editor once the mode is on, so the choice is made at
  // each createEditor call and not fixed when the role is set.
  delegate.setByteLimitMode(true);
  std::unique_ptr<QWidget> limited(delegate.createEditor(&parent, plainOption(), model.index(0, 0)));
  auto* filter = qobject_cast<CFilterLineEdit*>(limited.get());
  QVERIFY(filter != nullptr);
  QVERIFY(filter->filterEnabled());
  QCOMPARE(filter->maxLength(), 128);
  // The byte limit mode is still on here, yet the text role leads to a QTextEdit and not to the
  // filtering line edit.
  std::unique_ptr<QWidget> text(delegate.createEditor(&parent, plainOption(), model.index(1, 0)));
  QVERIFY(qobject_cast<QTextEdit*>(text.get()) != nullptr);
  std::unique_ptr<QWidget> fallback(delegate.createEditor(&parent, plainOption(), model.index(3, 0)));
  QVERIFY(fallback != nullptr);
  QVERIFY(qobject_cast<CTimecodeBox*>(fallback.get()) == nullptr);
  // This first write stores the still empty editor text; only the write after setText is checked.
  // The editor dates from before the mode was switched, so writing back has to work for a plain
  // QLineEdit too.
  delegate.setModelData(line.get(), &model, model.index(0, 0));
  qobject_cast<QLineEdit*>(line.get())->setText("Scene 5");
  delegate.setModelData(line.get(), &model, model.index(0, 0));
  QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString(), QString("Scene 5"));
}

// Name mode works at two moments: spaces at both ends go when the stored value is loaded into the
// editor, and unwanted characters go while typing.
void DelegateTest::nameModeFiltersAndTrims() {
  QStandardItemModel model(1, 1);
  model.setData(model.index(0, 0), 128, UserItemDelegate::kLineByteLimitRole);
  model.setData(model.index(0, 0), "  Bin one  ", Qt::EditRole);
  QWidget parent;
  UserItemDelegate delegate;
  delegate.setNameMode(true);
  std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, plainOption(), model.index(0, 0)));
  auto* edit = qobject_cast<QLineEdit*>(editor.get());
  delegate.setEditorData(edit, model.index(0, 0));
  QCOMPARE(edit->text(), QString("Bin one"));
  edit->clear();
  // Eleven punctuation characters stand between the twelve letters, and only the letters may stay.
  // The cursor check after it shows that dropping a character does not leave the cursor short of
  // the end, where the next key would land in the wrong place.
  QTest::keyClicks(edit, "a/b:c.d\\e*f!g<h>i|j?k\"l");
  QCOMPARE(edit->text(), QString("abcdefghijkl"));
  QCOMPARE(edit->cursorPosition(), edit->text().size());
}

void DelegateTest::descriptionByteLimit() {
  QStandardItemModel model(1, 1);
  model.setData(model.index(0, 0), 2047, UserItemDelegate::kTextByteLimitRole);
  // 2000 ASCII letters are 2000 bytes in UTF-8, which leaves 47 bytes below the limit of 2047.
  model.setData(model.index(0, 0), QString("d").repeated(2000), Qt::EditRole);
  QWidget parent;
  UserItemDelegate delegate;
  std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, plainOption(), model.index(0, 0)));
  auto* edit = qobject_cast<QTextEdit*>(editor.get());
  delegate.setEditorData(edit, model.index(0, 0));
  edit->moveCursor(QTextCursor::End);
  // The text would be only 2016 characters long, so the refusal shows that the limit counts bytes.
  // The whole insertion is dropped, not just the part that is too much.
  edit->insertPlainText(QString::fromUtf8("\xE6\x97\xA5").repeated(16));  // 48 bytes: 2048 in all
  QCOMPARE(edit->toPlainText(), QString("d").repeated(2000));
  // Moved again so that the second insertion does not depend on where the refusal left the cursor.
  // Its 15 characters of three bytes and two letters make 47 bytes, which fill the limit exactly.
  edit->moveCursor(QTextCursor::End);
  edit->insertPlainText(QString::fromUtf8("\xE6\x97\xA5").repeated(15) + "ab");  // 2047
  QCOMPARE(edit->toPlainText().toUtf8().size(), 2047);
  delegate.setModelData(edit, &model, model.index(0, 0));
  QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString().toUtf8().size(), 2047);
}

void DelegateTest::timecodeCell() {
  QStandardItemModel model(2, 1);
  // The cells hold the addresses of these two objects as integers. The model neither copies nor
  // frees them, so they must stay alive and in place while the delegate uses the cells.
  TimeCodeItemData empty;
  TimeCodeItemData valued;
  // 25 * 61 is 1525 frames, which at 25 frames a second is 61 seconds, shown as 00:01:01:00.
  valued.setTimecode(corvel::CTimecode(25 * 61, corvel::FRAMEMODE_25));
  model.setData(model.index(0, 0), qlonglong(reinterpret_cast<quintptr>(&empty)), UserItemDelegate::kTimecodeRole);
  model.setData(model.index(1, 0), qlonglong(reinterpret_cast<quintptr>(&valued)), UserItemDelegate::kTimecodeRole);
  QWidget parent;
  UserItemDelegate delegate;
  std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, plainOption(), model.index(0, 0)));
  auto* box = qobject_cast<CTimecodeBox*>(editor.get());
  QVERIFY(box != nullptr);
  QCOMPARE(box->modeMenu(), nullptr);
  // A cell whose object has no timecode still gets an editor, but a disabled one showing dashes,
  // and writing it back stores the same dashes as the cell's text.
  QVERIFY(!box->isEnabled());
  QCOMPARE(box->entryText(), QString("--:--:--:--"));
  delegate.setModelData(box, &model, model.index(0, 0));
  QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString(), QString("--:--:--:--"));
  std::unique_ptr<QWidget> second(delegate.createEditor(&parent, plainOption(), model.index(1, 0)));
  auto* box2 = qobject_cast<CTimecodeBox*>(second.get());
  delegate.setEditorData(box2, model.index(1, 0));
  QCOMPARE(box2->entryText(), QString("00:01:01:00"));
  box2->setTimecode(corvel::CTimecode(25 * 62, corvel::FRAMEMODE_25));
  // One write has two targets: the object behind the address gets the new frame count, 1550, and
  // the cell's edit role gets the text 00:01:02:00.
  delegate.setModelData(box2, &model, model.index(1, 0));
  QCOMPARE(valued.timecode().GetFrame(), 25u * 62u);
  QCOMPARE(model.index(1, 0).data(Qt::EditRole).toString(), QString("00:01:02:00"));
}

void DelegateTest::rowsAtLeastTwenty() {
  QStandardItemModel model(1, 1);
  model.setData(model.index(0, 0), "x", Qt::DisplayRole);
  // The small font is set both in the model and in the option, so neither source can make the row
  // tall. A line of five points needs less than 20 pixels, so a height of exactly 20 comes from
  // the delegate's minimum.
  model.setData(model.index(0, 0), QFont("DejaVu Sans", 5), Qt::FontRole);
  UserItemDelegate delegate;
  QStyleOptionViewItem option;
  option.font = QFont("DejaVu Sans", 5);
  QCOMPARE(delegate.sizeHint(option, model.index(0, 0)).height(), 20);
}

void DelegateTest::screenshot() {
  QWidget window;
  auto* view = new QTableView(&window);
  view->setStyleSheet("QTableView { background: rgb(30,30,30); gridline-color: rgb(30,30,30); }");
  view->setShowGrid(false);
  QStandardItemModel model(3, 2);
  model.setData(model.index(0, 0), "Scene");
  model.setData(model.index(0, 1), "A very long value that goes on well past the width of its cell");
  model.setData(model.index(1, 0), "Take");
  model.setData(model.index(1, 1), QString("first line of it is long enough to elide\nsecond line also long enough to elide"));
  model.setData(model.index(2, 0), "Cut");
  view->setModel(&model);
  // setItemDelegate does not take ownership; the delegate is freed because the view is its parent.
  auto* delegate = new UserItemDelegate(view);
  view->setItemDelegate(delegate);
  view->setColumnWidth(0, 100);
  view->setColumnWidth(1, 150);
  view->verticalHeader()->setVisible(false);
  view->horizontalHeader()->setVisible(false);
  view->resizeRowsToContents();
  view->setGeometry(0, 0, 300, 200);
  window.resize(300, 200);
  QVERIFY(view->rowHeight(0) >= 20);
  QVERIFY(view->rowHeight(1) > view->rowHeight(0));  // two lines, each elided on its own
  // The selected cell holds a short text, and the long text in row 0 stays unselected, so the two
  // looks can be measured in one shot.
  view->selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
  window.show();
  window.activateWindow();
  // The selection colour depends on activation, so the first shot has to wait until the window is
  // really active.
  QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
  QImage shot = guitest::grabShot(&window, "active");
  // visualRect counts from the viewport. Adding the viewport's position gives window coordinates,
  // because the view itself sits at (0, 0).
  const QRect selected = view->visualRect(model.index(2, 0)).translated(view->viewport()->pos());
  const QRect plain = view->visualRect(model.index(0, 1)).translated(view->viewport()->pos());
  // The column is 100 pixels wide, so 30 to the right of the centre is well past the short word
  // and shows the bare selection colour.
  QVERIFY2(guitest::pixelNear(shot, selected.center() + QPoint(30, 0), QColor(0, 120, 216), 2),
           qPrintable(guitest::describePixel(shot, selected.center() + QPoint(30, 0))));
  // The view's own grid is off and has another colour, so the line at the cell's right edge is not
  // the grid.
  QVERIFY2(guitest::pixelNear(shot, QPoint(plain.right(), plain.center().y()), QColor(64, 64, 64), 2),
           qPrintable(guitest::describePixel(shot, QPoint(plain.right(), plain.center().y()))));
  // Text starts 4 pixels in: nothing but background left of it.
  bool textSeen = false;
  for (int x = plain.left(); x < plain.left() + 4; ++x) {
    for (int y = plain.top(); y <= plain.bottom(); ++y) {
      // The wide tolerance also catches the dim, smoothed edges of letters.
      if (guitest::pixelNear(shot, QPoint(x, y), QColor(220, 220, 220), 60)) textSeen = true;
    }
  }
  QVERIFY(!textSeen);
  int bright = 0;
  for (int x = plain.left() + 4; x < plain.right(); ++x) {
    for (int y = plain.top(); y <= plain.bottom(); ++y) {
      if (guitest::pixelNear(shot, QPoint(x, y), QColor(220, 220, 220), 20)) ++bright;
    }
  }
  // Without this count the check for an empty margin would also pass if no text had been painted
  // at all. The scan stops before the right edge to leave out the line there.
  QVERIFY(bright > 5);
  window.setWindowState(Qt::WindowNoState);
  // A second window takes the activation away. The selection itself is unchanged, and only its
  // colour turns to the duller blue.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other, guitest::kWaitMs));
  shot = guitest::grabShot(&window, "inactive");
  QVERIFY2(guitest::pixelNear(shot, selected.center() + QPoint(30, 0), QColor(38, 87, 128), 2),
           qPrintable(guitest::describePixel(shot, selected.center() + QPoint(30, 0))));
}

// Handing the case out as a QObject keeps the class private to its source file. The caller owns
// it.
std::unique_ptr<QObject> makeDelegateTest() { return std::make_unique<DelegateTest>(); }

#include "DelegateTest.moc"
