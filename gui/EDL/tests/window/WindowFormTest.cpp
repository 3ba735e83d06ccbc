// The EDL window's form as built (names, sizes, icons, panes), its
// toggles, the handle field, double clicks and the check box cell, the
// stored storyboard state, and a screenshot of the window with a
// 20-event list imported and two rows linked.
#include "GuiShots.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "WindowTests.h"

#include "EDL/graphview.h"
#include "EDL/playlistitemwidget.h"
#include "EDL/playlisttreewidget.h"

#include "CommonUi/customcontrols.h"

#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>

using namespace edlwindow;

namespace {

// The number of pixels of a rectangle close to a colour.
int formPixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
  int count = 0;
  // QRect::bottom() and right() name the last pixel inside the rectangle, so the loops run up to
  // and including them. A rectangle at top 5 with height 2 visits rows 5 and 6. An empty one has
  // right() one below left(), so nothing is counted.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) count += guitest::pixelNear(image, {x, y}, colour, 3) ? 1 : 0;
  }
  return count;
}

bool iconHas(const QIcon& icon, QIcon::Mode mode, QIcon::State state) {
  // QIcon falls back to a picture of another mode or state when the one asked for was not added. A
  // null pixmap therefore means the icon has nothing at all to draw, which is why formAsBuilt also
  // loads the resource files by name.
  return !icon.pixmap(QSize(18, 18), mode, state).isNull();
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Every slot builds its own window or rig, so
// none relies on a window left behind by another. Because Q_OBJECT stands in a .cpp file, the
// generated .moc has to be included at the end.
class WindowFormTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void formAsBuilt() {
    CEDLImport window;
    QCOMPARE(window.objectName(), QStringLiteral("CEDLImport"));
    QCOMPARE(window.windowTitle(), QStringLiteral("CEDLImport"));
    QCOMPARE(window.size(), QSize(974, 599));
    QCOMPARE(window.minimumSize(), QSize(460, 170));
    QCOMPARE(window.panelId(), 7);
    QVERIFY(window.acceptDrops());
    QCOMPARE(window.splitter()->orientation(), Qt::Horizontal);
    QCOMPARE(window.splitter()->handleWidth(), 4);
    QCOMPARE(window.splitter()->count(), 3);
    QCOMPARE(window.splitter()->widget(2), window.textPane());
    QCOMPARE(window.textPane()->objectName(), QStringLiteral("textWiget"));

    struct Fixed {
      QWidget* widget;
      const char* name;
      QSize size;
    };
    // A widget whose minimum and maximum sizes are equal cannot be stretched or squeezed by a
    // layout, so one size per row is compared with both limits below.
    const Fixed fixed[] = {
        {window.playButton(), "m_btnEdlPlay", {75, 26}},      {window.exportButton(), "m_btnExportEDL", {75, 26}},
        {window.fpsCombo(), "m_comboFPS", {90, 26}},          {window.importButton(), "m_btnImportEDL", {75, 26}},
        {window.showTextButton(), "m_btnShowText", {18, 18}}, {window.showPlaylistButton(), "m_btnShowPlaylist", {18, 18}},
        {window.settingWidget(), "m_wiSetting", {160, 26}},
    };
    for (const Fixed& f : fixed) {
      QCOMPARE(f.widget->objectName(), QLatin1String(f.name));
      QCOMPARE(f.widget->minimumSize(), f.size);
      QCOMPARE(f.widget->maximumSize(), f.size);
    }
    QCOMPARE(window.playButton()->text(), QStringLiteral("Play"));
    QVERIFY(window.playButton()->isCheckable());
    QCOMPARE(window.exportButton()->text(), QStringLiteral("Export"));
    QCOMPARE(window.exportButton()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.importButton()->text(), QStringLiteral("Import"));
    QCOMPARE(window.importButton()->focusPolicy(), Qt::NoFocus);
    for (CustomButton* chevron : {window.showTextButton(), window.showPlaylistButton()}) {
      QVERIFY(chevron->isCheckable());
      QVERIFY(chevron->text().isEmpty());
      QCOMPARE(chevron->iconSize(), QSize(18, 18));
      QCOMPARE(chevron->focusPolicy(), Qt::NoFocus);
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // Two modes times two states give four lookups for each chevron button: off and on, both
        // enabled and disabled.
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) QVERIFY(iconHas(chevron->icon(), mode, state));
      }
    }
    // The icons are the resources the form names.
    for (const char* name : {"right", "left", "down", "up", "right_disable", "left_disable", "down_disable",
                             "up_disable"}) {
      // QPixmap does not raise an error for a path it cannot load, it just stays null. The name is
      // passed as the failure message so that a missing resource can be told from the other seven.
      QVERIFY2(!QPixmap(QStringLiteral(":/icons/K90_image/icon/Icon_chevron_") + QLatin1String(name) +
                        QStringLiteral(".png"))
                    .isNull(),
               name);
    }
    QCOMPARE(window.manualLinkBox()->objectName(), QStringLiteral("m_comManualLink"));
    QCOMPARE(window.manualLinkBox()->text(), QStringLiteral("Manual Link"));
    QCOMPARE(window.fpsLabel()->text(), QStringLiteral("--"));
    QLineEdit* handle = window.handleField();
    QCOMPARE(handle->text(), QStringLiteral("0"));
    QCOMPARE(handle->height(), 26);
    QCOMPARE(handle->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // Qt offers a drag to the nearest widget under the pointer that accepts drops, walking up
    // through the parents. With drops refused here and in the text edit, a file dragged over them
    // can still reach the window, which does accept drops.
    QVERIFY(!handle->acceptDrops());
    QCOMPARE(window.storyboardPane()->objectName(), QStringLiteral("m_playlistWidget"));
    QCOMPARE(window.storyboardPane()->maximumHeight(), 185);
    // The bottom margin of 10 and the view's maximum height of 175, checked in the next test, add
    // up to the pane's maximum of 185. Change one of the three and the others need to follow.
    QCOMPARE(window.storyboardPane()->layout()->contentsMargins(), QMargins(0, 0, 0, 10));
    QTextEdit* text = window.textEdit();
    QCOMPARE(text->objectName(), QStringLiteral("textEdit"));
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(text->minimumWidth(), 100);
    QVERIFY(!text->acceptDrops());
    QCOMPARE(text->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // At construction: text pane hidden, storyboard shown and its button checked.
    QVERIFY(window.textPane()->isHidden());
    QVERIFY(!window.storyboardPane()->isHidden());
    QVERIFY(window.showPlaylistButton()->isChecked());
  }

  // The tree and the storyboard view in their places with their settings;
  // a second one is refused.
  void treeAndStoryboardInTheirPanes() {
    CEDLImport window;
    QTreeWidget* tree = window.playlistTree();
    QVERIFY(qobject_cast<PlaylistTreeWidget*>(tree) != nullptr);
    QCOMPARE(tree->objectName(), QStringLiteral("m_playlistTree"));
    QCOMPARE(tree->parentWidget(), window.playlistTreePane());
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("1"));
    QCOMPARE(tree->editTriggers(), QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    QVERIFY(tree->dragEnabled());
    QCOMPARE(tree->dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(tree->isSortingEnabled());
    QAbstractScrollArea* view = window.graphView();
    QVERIFY(qobject_cast<GraphView*>(view) != nullptr);
    QCOMPARE(view->objectName(), QStringLiteral("m_pGraphView"));
    QCOMPARE(view->parentWidget(), window.storyboardPane());
    QCOMPARE(view->maximumHeight(), 175);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(dynamic_cast<PlayBtn*>(window.playButton()) != nullptr);
    QTreeWidget other;
    window.setPlaylistTree(&other);
    QCOMPARE(window.playlistTree(), tree);
    // The link hooks start with the clip checks and the dialog.
    QVERIFY(window.linkHooks().checkClipForEvent);
    QVERIFY(window.linkHooks().clipMatchesReel);
    QVERIFY(window.linkHooks().reelLinkDialog);
    // slotCanPlay reaches the view, the table and the Play button.
    window.slotCanPlay(false);
    QVERIFY(!view->isEnabled() && !window.table()->isEnabled() && !window.playButton()->isEnabled());
    window.slotCanPlay(true);
    QVERIFY(view->isEnabled() && window.table()->isEnabled() && window.playButton()->isEnabled());
  }

  // An import without a recording hook makes its playlist in the tree.
  void importAddsToTheTree() {
    WindowRig rig;
    CEDLImport fresh;
    // The second window borrows the rig's engine. The rig is declared first and so destroyed last,
    // which keeps the engine alive for as long as this window exists.
    fresh.setEngine(&rig.engine);
    // The spy has to be connected before the import, since it records only signals sent after its
    // creation.
    QSignalSpy added(static_cast<PlaylistTreeWidget*>(fresh.playlistTree()), &PlaylistTreeWidget::sigAddPlaylist);
    fresh.fpsCombo()->setCurrentIndex(1);
    fresh.importEdlFile(fixture("cuts.edl"));
    QCOMPARE(added.size(), 1);
  }

  void togglesAndPlayButton() {
    CEDLImport window;
    int plays = 0;
    CEDLImport::TreeHooks hooks;
    hooks.play = [&plays] { ++plays; };
    window.setTreeHooks(hooks);
    // The text pane starts hidden, so the first click shows it and the second hides it. The
    // storyboard starts shown with its button checked, so its clicks below work the other way
    // round.
    window.showTextButton()->click();
    QVERIFY(!window.textPane()->isHidden());
    window.showTextButton()->click();
    QVERIFY(window.textPane()->isHidden());
    window.showPlaylistButton()->click();
    QVERIFY(window.storyboardPane()->isHidden());
    QVERIFY(!window.showPlaylistButton()->isChecked());
    window.showPlaylistButton()->click();
    QVERIFY(!window.storyboardPane()->isHidden());
    window.playButton()->click();
    QCOMPARE(plays, 1);
    // The click above left the checkable button checked. The argument decides whether that is
    // undone: false leaves the button as it is, true clears it.
    window.slotPlayBtnUncheck(false);
    QVERIFY(window.playButton()->isChecked());
    window.slotPlayBtnUncheck(true);
    QVERIFY(!window.playButton()->isChecked());
    window.manualLinkBox()->setChecked(true);
    QVERIFY(window.manualLink());
    window.setManualLink(false);
    QVERIFY(!window.manualLinkBox()->isChecked());
  }

  // Only 0 to 999 can be typed; every non-empty change reaches the
  // manager; the field keeps digits only.
  void handleField() {
    CEDLImport window;
    QSignalSpy handles(&window, &CEDLImport::sigHandle);
    QLineEdit* field = window.handleField();
    field->clear();
    // The keys arrive one at a time: 1 and 2 are taken, the letter is refused, 3 makes 123, and 4
    // is refused because 1234 would be above 999.
    QTest::keyClicks(field, QStringLiteral("12a34"));
    QCOMPARE(field->text(), QStringLiteral("123"));
    QCOMPARE(handles.last()[0].toInt(), 123);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("999"));
    QCOMPARE(handles.last()[0].toInt(), 999);
    QTest::keyClicks(field, QStringLiteral("9"));
    QCOMPARE(field->text(), QStringLiteral("999"));
    const qsizetype before = handles.size();
    field->clear();  // empty: nothing sent
    QCOMPARE(handles.size(), before);
    // Set from code, other characters are dropped.
    window.slotHandleValChanged(QStringLiteral("-4x5"));
    QCOMPARE(field->text(), QStringLiteral("45"));
    QCOMPARE(handles.last()[0].toInt(), 45);
    window.slotHandleValChanged(QStringLiteral("abc"));
    // Unlike clear() above, this path does send a value when no digit is left: the field ends up
    // empty and the handle becomes 0 instead of staying at 45.
    QCOMPARE(handles.last()[0].toInt(), 0);
    QCOMPARE(field->text(), QString());
    window.slotHandleValChanged(QStringLiteral("123456789012"));
    // 123456789012 does not fit a 32-bit int, whose largest value is 2147483647. The value sent is
    // the top of the range, not a wrapped number.
    QCOMPARE(handles.last()[0].toInt(), 999);
  }

  // A linked row's double click sets the clip's view handle and asks for
  // the viewer and the item; an unlinked row's does nothing. The check box
  // cell of column 0 sets the row's check box and tells the export panel.
  void doubleClickAndCheckCell() {
    edltable::Rig rig;
    rig.fill({edltable::edlEvent("R1", "00:00:00:00", "00:00:01:00"),
              edltable::edlEvent("R2", "00:00:00:00", "00:00:01:00")});
    // The test owns the clip and hands only a raw pointer to the link. Row 1 gets it, and row 0
    // stays unlinked for the comparison below.
    auto clip = edltable::makeClip(QStringLiteral("/card/R2C001.MXF"));
    rig.link(1, clip.get());
    rig.window.handleField()->setText(QStringLiteral("48"));
    QSignalSpy viewer(&rig.window, &CEDLImport::sigShowViewer);
    QSignalSpy items(&rig.window, &CEDLImport::sigDoubleClickItem);
    QSignalSpy checks(&rig.window, &CEDLImport::sigCheckboxClicked);
    // Three calls that must stay silent: a cell of the unlinked row 0, a null item, and an item
    // that belongs to no table and therefore has no row.
    rig.window.slotItemDoubleClicked(rig.window.table()->item(0, 3));
    rig.window.slotItemDoubleClicked(nullptr);
    QTableWidgetItem stray;
    rig.window.slotItemDoubleClicked(&stray);
    QCOMPARE(viewer.size(), 0);
    rig.window.slotItemDoubleClicked(rig.window.table()->item(1, 3));
    QCOMPARE(viewer.size(), 1);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0][0].toInt(), 1);
    QCOMPARE(clip->edlViewHandle(), 48u);

    QTableWidgetItem* cell = rig.window.table()->item(1, 0);
    // The state is set on the cell directly, so the slot has to read it from there and copy it to
    // the row's check box.
    cell->setCheckState(Qt::Checked);
    rig.window.slotcellClicked(1, 0);
    QVERIFY(rig.window.rows()[1]->checkBox()->isChecked());
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks[0][0].toBool(), true);
    rig.window.slotcellClicked(1, 3);  // another column
    rig.window.slotcellClicked(7, 0);  // no such row
    QCOMPARE(checks.size(), 1);
    rig.window.slotCheckBoxClicked(false);
    QCOMPARE(checks.size(), 2);
    // The value sent is not the slot's argument: false went in, but row 1 is still checked and the
    // panel is told true.
    QCOMPARE(checks[1][0].toBool(), true);
  }

  // The context action sends the clip path of the row under the menu.
  void openInClipBrowser() {
    CEDLImport window;
    QSignalSpy track(&window, &CEDLImport::sigTrackEdlFile);
    window.openInBrowserAction()->trigger();
    QCOMPARE(track.size(), 1);
    QCOMPARE(track[0][0].toString(), window.contextClipPath());
  }

  void storyboardStateStored() {
    // The configuration has to exist before the first window saves into it, and it is destroyed
    // only after both windows are gone.
    QVERIFY(WindowConfig::create() != nullptr);
    {
      CEDLImport window;
      window.showPlaylistButton()->click();  // hidden now
      window.saveProperty();
    }
    {
      // The first window no longer exists here, so the unchecked button can only come from the
      // stored property. A new window starts with it checked.
      CEDLImport window;
      window.loadProperty();
      QVERIFY(!window.showPlaylistButton()->isChecked());
      QVERIFY(window.storyboardPane()->isHidden());
    }
    WindowConfig::destroy();
  }

  // Issue test 6, the EDL window: a 20-event list imported, two rows
  // linked; "Linked File Name" text of linked rows (220, 220, 220), of
  // unlinked ones (155, 155, 155).
  void windowScreenshot() {
    WindowRig rig;
    DialogScript dialogs;
    const QString path = home().path() + QStringLiteral("/twenty.edl");
    writeCuts(path, 20);
    rig.window.fpsCombo()->setCurrentIndex(1);
    // The answer is queued before the click, because the file dialog is asked for while the click
    // is being handled.
    dialogs.answers = {path};
    rig.window.importButton()->click();
    rig.fillFromLastImport();
    QCOMPARE(rig.window.table()->rowCount(), 20);
    auto first = edltable::makeClip(QStringLiteral("/card/R002C001_220101AB.MXF"));
    auto second = edltable::makeClip(QStringLiteral("/card/R005C001_220101AB.MXF"));
    // Rows count from 0 and the reels of the written list from R001, so row 1 holds R002 and row 4
    // holds R005, matching the two clip names.
    rig.link(1, first.get());
    rig.link(4, second.get());
    rig.window.showTextButton()->click();
    rig.window.resize(1400, 700);
    const QImage shot = guitest::grabShot(&rig.window);
    QTableWidget* table = rig.window.table();
    // visualItemRect() counts from the table's viewport while the screenshot counts from the
    // window's corner, so every cell is moved by this offset before its pixels are read.
    const QPoint origin = table->viewport()->mapTo(&rig.window, QPoint(0, 0));
    int checked = 0;
    for (int r = 0; r < 20; ++r) {
      const QRect cell = table->visualItemRect(table->item(r, CEDLImport::ColLinkedName)).translated(origin);
      // A cell cut off by the viewport's edge would take in pixels of whatever is drawn next to
      // it, so only cells lying wholly inside are judged.
      if (!table->viewport()->rect().translated(origin).contains(cell)) continue;
      const bool linked = r == 1 || r == 4;
      const QColor expected = linked ? QColor(220, 220, 220) : QColor(155, 155, 155);
      const QColor ink = guitest::inkOf(shot, cell);
      const int count = formPixelsNear(shot, cell, expected);
      // The two greys are 65 apart, so a tolerance of 3 (217 to 223 against 152 to 158) cannot mix
      // them up. The count also demands more than 10 matching pixels, so a stray one is not
      // enough.
      QVERIFY2(qAbs(ink.red() - expected.red()) <= 3 && qAbs(ink.green() - expected.green()) <= 3 &&
                   qAbs(ink.blue() - expected.blue()) <= 3 && count > 10,
               qPrintable(QStringLiteral("row %1: ink (%2,%3,%4), %5 pixels of the expected colour")
                              .arg(r).arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(count)));
      ++checked;
    }
    // Rows out of view are skipped, so without this lower limit the loop could pass without having
    // looked at a single cell.
    QVERIFY(checked >= 6);
    // The text pane shows the list.
    QVERIFY(!rig.window.textPane()->isHidden());
    // R020 is the reel of the twentieth event, so finding it shows that the text reaches the end
    // of the list.
    QVERIFY(rig.window.textEdit()->toPlainText().contains(QStringLiteral("R020")));
  }
};

// The caller owns the test and sees it only as a QObject, so the class can stay private to this
// source file.
std::unique_ptr<QObject> makeWindowFormTest() { return std::make_unique<WindowFormTest>(); }

#include "WindowFormTest.moc"
