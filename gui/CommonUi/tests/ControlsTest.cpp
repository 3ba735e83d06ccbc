/*
 * Tests the customised buttons, combo boxes and item views, the clip list with its tile widgets,
 * and the tool tip for cut cells. Much of the behaviour hangs on keyboard focus, so those tests
 * show a window, wait until it is active and then move the focus between its widgets. Colours are
 * checked through style sheets or pixels of a grabbed shot. The clip tile tests also cover who
 * deletes a tile.
 */
#include "CommonUiTests.h"

#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "CommonUi/customcontrols.h"
#include "GuiShots.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

class ControlsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void buttonIsHitOnItsRimAndAutoDefault();
  void toolButtonKeepsTheArrow();
  void comboWheelOnlyWithFocus();
  void viewsColourTheirSelectionByFocus();
  void popupHeightShowsEveryRow();
  void clipTilesInTheirModes_data();
  void clipTilesInTheirModes();
  void removingRowsAndItemsFreesEachTileOnce();
  void cutCellShowsItsWholeText_data();
  void cutCellShowsItsWholeText();
};

// The two clicks hit the first and the last pixel of the 80 x 30 button, so its whole rectangle
// has to react, corners included.
void ControlsTest::buttonIsHitOnItsRimAndAutoDefault() {
  CustomButton button;
  button.resize(80, 30);
  button.show();
  QVERIFY(button.autoDefault());
  QSignalSpy clicked(&button, &QPushButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(0, 0));
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(79, 29));
  QCOMPARE(clicked.size(), 2);
}

void ControlsTest::toolButtonKeepsTheArrow() {
  QWidget parent;
  // A child without its own cursor shows its parent's, so this would come through if the button
  // did not set the arrow itself.
  parent.setCursor(Qt::SizeAllCursor);
  auto* button = new CustomToolButton();
  button->setParent(&parent);
  button->setMouseTracking(true);  // as the title bar's close button
  QCOMPARE(button->parent(), &parent);
  parent.show();
  QTest::mouseMove(button, QPoint(3, 3));
  // Sent directly as well, so the button handles a move whatever the platform does with the
  // simulated one.
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(button, &move);
  QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
}

void ControlsTest::comboWheelOnlyWithFocus() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* combo = new CustomComboBox(&window);
  combo->addItems({"a", "b", "c"});
  auto* other = new QLineEdit(&window);
  layout->addWidget(combo);
  layout->addWidget(other);
  window.show();
  window.activateWindow();
  // A widget gets the focus only in an active window, so the focus steps below would have no
  // effect before this.
  QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
  other->setFocus();
  auto wheel = [&] {
    // An angle of -120 is one wheel notch down, which selects the next entry if the combo box
    // reacts.
    QWheelEvent down(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &down);
  };
  // Without focus the notch is ignored, so scrolling over the box cannot change its value by
  // accident; with focus the same event moves the index from 0 to 1.
  wheel();
  QCOMPARE(combo->currentIndex(), 0);
  combo->setFocus(Qt::MouseFocusReason);
  QVERIFY(combo->hasFocus());
  wheel();
  QCOMPARE(combo->currentIndex(), 1);
  CustomComboBoxEx ex;
  QCOMPARE(ex.value(), -1);
}

void ControlsTest::viewsColourTheirSelectionByFocus() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* table = new CustomColorTableView(&window);
  auto* list = new CustomColorListView(&window);
  auto* widget = new CustomColorTableWidget(&window);
  layout->addWidget(table);
  layout->addWidget(list);
  layout->addWidget(widget);
  QStandardItemModel model(3, 2);
  table->setModel(&model);
  table->selectRow(1);
  QCOMPARE(table->styleSheet(), QString());  // nothing before the first focus change
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
  table->setFocus();
  QCOMPARE(table->styleSheet(), QString("CustomColorTableView {selection-background-color:rgb(0,120,216);}"));
  // Moving the focus gives two changes at once: the table loses it and turns to the dull colour,
  // the list gains it and turns bright.
  list->setFocus();
  QCOMPARE(table->styleSheet(), QString("CustomColorTableView {selection-background-color:rgb(38,87,128);}"));
  QCOMPARE(list->styleSheet(), QString("CustomColorListView {selection-background-color:rgb(0,120,216);}"));
  QVERIFY(table->selectionModel()->isRowSelected(1, {}));  // the selection stays
  // The widget has to gain the focus first, because the dull colour is set when it is lost.
  widget->setFocus();
  list->setFocus();
  QCOMPARE(widget->styleSheet(), QString("CustomColorTableWidget {selection-background-color:rgb(38,87,128);}"));
}

// Three rows of 20 plus 5 make the fixed popup height of 65, set as both minimum and maximum on
// the view's parent. An empty box keeps its height limits, but its scroll bar is switched off all
// the same.
void ControlsTest::popupHeightShowsEveryRow() {
  QComboBox combo;
  combo.setItemDelegate(new QStyledItemDelegate(&combo));  // the row heights given by the items
  auto* model = new QStandardItemModel(&combo);
  for (const char* text : {"one", "two", "three"}) {
    auto* item = new QStandardItem(text);
    item->setSizeHint(QSize(60, 20));
    model->appendRow(item);
  }
  combo.setModel(model);
  adjustComboPopupHeight(&combo);
  auto* list = qobject_cast<QListView*>(combo.view());
  QVERIFY(list != nullptr);
  QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(list->parentWidget()->minimumHeight(), 65);
  QCOMPARE(list->parentWidget()->maximumHeight(), 65);
  adjustComboPopupHeight(nullptr);  // left alone
  QComboBox empty;
  const int before = empty.view()->parentWidget()->maximumHeight();
  adjustComboPopupHeight(&empty);
  QCOMPARE(empty.view()->parentWidget()->maximumHeight(), before);
  QCOMPARE(empty.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Mode 0 hosts the thumbnail tile, mode 2 the text tile and mode 1 none. The invalid size in the
// mode 1 row is a filler, as the test does not compare it.
void ControlsTest::clipTilesInTheirModes_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QSize>("tile");
  QTest::newRow("thumbnails") << 0 << QSize(264, 159);
  QTest::newRow("none") << 1 << QSize();
  QTest::newRow("text") << 2 << QSize(746, 159);
}

// The mode is set before the model, and the size hint is right even before the first show. Once
// shown, the view must host the tile widget of the item that fits the mode, and the background
// behind it follows selection and focus.
void ControlsTest::clipTilesInTheirModes() {
  QFETCH(int, mode);
  QFETCH(QSize, tile);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* view = new CClipListView(&window);
  auto* other = new QLineEdit(&window);
  layout->addWidget(view);
  layout->addWidget(other);
  QCOMPARE(view->clipDelegate()->view(), view);
  QCOMPARE(view->itemDelegate(), view->clipDelegate());
  view->setDisplayMode(mode);
  QStandardItemModel model;
  auto* first = new CClipItem();
  auto* second = new CClipItem();
  auto* third = new CClipItem();
  model.appendRow(first);
  model.appendRow(second);
  model.appendRow(third);
  view->setModel(&model);
  if (mode != 1) QCOMPARE(view->sizeHintForIndex(model.index(0, 0)), tile);
  window.resize(800, 600);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window, guitest::kWaitMs));
  view->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
  view->setFocus();
  QImage shot = guitest::grabShot(&window, "focused");
  QWidget* hosted = view->indexWidget(model.index(0, 0));
  // With no tile there is nothing further to compare; the row just has to be lower than a tile.
  if (mode == 1) {
    QCOMPARE(hosted, nullptr);
    QCOMPARE(view->sizeHintForIndex(model.index(0, 0)).height() < 159, true);
    return;
  }
  QVERIFY(hosted != nullptr);
  QCOMPARE(view->sizeHintForIndex(model.index(0, 0)).height(), tile.height());
  QCOMPARE(hosted, mode == 0 ? static_cast<QWidget*>(first->clipWidget()) : first->textClipWidget());
  // Gives the centre of the item's row as a point in the window, where the shot is sampled; the
  // colour itself is compared by the caller.
  const auto colourOf = [&](CClipItem* item) {
    const QRect rect = view->visualRect(model.indexFromItem(item));
    return view->viewport()->mapTo(&window, rect.center());
  };
  QVERIFY2(guitest::pixelNear(shot, colourOf(first), QColor(59, 59, 59)), qPrintable(guitest::describePixel(shot, colourOf(first))));
  QVERIFY2(guitest::pixelNear(shot, colourOf(second), QColor(0, 120, 216)), qPrintable(guitest::describePixel(shot, colourOf(second))));
  // The second item stays selected, but its colour has to change from the bright to the dull blue;
  // the unselected first item keeps its grey.
  other->setFocus();
  shot = guitest::grabShot(&window, "unfocused");
  QVERIFY2(guitest::pixelNear(shot, colourOf(second), QColor(38, 87, 128)), qPrintable(guitest::describePixel(shot, colourOf(second))));
  QVERIFY(guitest::pixelNear(shot, colourOf(first), QColor(59, 59, 59)));
}

// A tile the view hosts belongs to the view, which deletes it with its
// row; a tile it never hosted goes with its item. ASan reports a double or
// missing delete.
void ControlsTest::removingRowsAndItemsFreesEachTileOnce() {
  auto view = std::make_unique<CClipListView>();
  QStandardItemModel model;
  for (int i = 0; i < 4; ++i) model.appendRow(new CClipItem());
  view->setModel(&model);
  view->resize(800, 700);
  view->show();
  // The image is not needed. The view has been drawn by then, and at 159 each the four rows take
  // 636 of its 700 pixels, so the first row's tile is hosted.
  guitest::grabShot(view.get());
  auto* hostedItem = static_cast<CClipItem*>(model.item(0));
  // A QPointer turns null when its widget is deleted, so it can be asked afterwards without
  // touching freed memory.
  QPointer<QWidget> hosted = hostedItem->clipWidget();
  QPointer<QWidget> unhosted = hostedItem->textClipWidget();
  QCOMPARE(view->indexWidget(model.index(0, 0)), hosted.data());
  model.removeRow(0);
  // Widgets released with deleteLater() go only when this event is delivered, so it is flushed
  // before the pointers are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(hosted.isNull());
  QVERIFY(unhosted.isNull());
  // Items taken out of the model and deleted by hand.
  QList<QStandardItem*> taken = model.takeRow(0);
  QPointer<QWidget> takenHosted = static_cast<CClipItem*>(taken.first())->clipWidget();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qDeleteAll(taken);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(takenHosted.isNull());
  // The view goes before the model: its tiles go with it, the items later.
  view.reset();
  model.clear();
}

// The column "shown" holds the expected tool tip; an empty one means that no tip may appear. A tip
// is due when the text does not fit, be it too wide or with more lines than the row shows, and an
// item's own tip takes precedence.
void ControlsTest::cutCellShowsItsWholeText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("ownTip");
  QTest::addColumn<int>("columnWidth");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<bool>("checkable");
  const QString status = QStringLiteral("Error [The output folder cannot be written]");
  QTest::newRow("cut") << status << QString() << 60 << status << false;
  // -1: room for the text and its margins, none for a check box beside it.
  QTest::newRow("cut by its check box") << status << QString() << -1 << status << true;
  QTest::newRow("whole beside its check box") << status << QString() << 600 << QString() << true;
  QTest::newRow("whole") << status << QString() << 600 << QString() << false;
  QTest::newRow("lines below the row") << QStringLiteral("first\nsecond\nthird") << QString() << 600
                                       << QStringLiteral("first\nsecond\nthird") << false;
  QTest::newRow("own tip kept") << status << QStringLiteral("own") << 60 << QStringLiteral("own") << false;
  QTest::newRow("empty") << QString() << QString() << 60 << QString() << false;
}

void ControlsTest::cutCellShowsItsWholeText() {
  QFETCH(QString, text);
  QFETCH(QString, ownTip);
  QFETCH(int, columnWidth);
  QFETCH(QString, shown);
  QFETCH(bool, checkable);
  QTableView view;
  QStandardItemModel model(1, 1);
  model.setItem(0, 0, new QStandardItem(text));
  model.item(0, 0)->setCheckable(checkable);
  if (columnWidth < 0) {
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // Fits the text with its margin on both sides and 2 pixels to spare. With a style margin of 2,
    // for example, margin is 3 and the column is 8 wider than the text, too little for a check box
    // as well.
    columnWidth = view.fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
  }
  if (!ownTip.isEmpty()) model.item(0, 0)->setToolTip(ownTip);
  view.setModel(&model);
  showCutCellTextAsToolTip(&view);
  view.setColumnWidth(0, columnWidth);
  view.resize(700, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QToolTip::hideText();
  // The tip is shared by the whole application and may take a moment to vanish, so one left from
  // an earlier row must be gone before this row is judged.
  QTRY_VERIFY(!QToolTip::isVisible());
  const QPoint at = view.visualRect(model.index(0, 0)).center();
  // Sending the help event to the viewport asks for the tip at once, without resting the mouse
  // over the cell.
  QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &help);
  if (shown.isEmpty()) {
    QVERIFY(!QToolTip::isVisible());
  } else {
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), shown);
  }
  QToolTip::hideText();
}

std::unique_ptr<QObject> makeControlsTest() { return std::make_unique<ControlsTest>(); }

#include "ControlsTest.moc"
