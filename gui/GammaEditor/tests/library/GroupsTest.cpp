// The gamma groups: the group menu and its names, duplication, deletion,
// the five entry rows (filling by drops, removing, moving), the export to
// the grading panel and its refusal, and a screenshot of the Gamma Group
// view with a group of three.
#include "GuiShots.h"
#include "GuiTest.h"
#include "LibraryTests.h"
#include "ParameterSetting/cparametersetting.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QPushButton>
#include <QSignalSpy>

using librarytest::Library;
using librarytest::MenuRun;

namespace {

MenuRun groupMenu(const Library& lib, int row, const QStringList& path = {}) {
  QTableWidget* table = lib.groupTable();
  QCoreApplication::processEvents();
  const QPoint at = row >= 0 ? table->visualItemRect(table->item(row, 0)).center()
                             : QPoint(4, table->viewport()->height() - 4);
  return librarytest::runMenu([&lib, at] { lib.editor->slotCustomGroupMenuRequested(at); }, path);
}

MenuRun entryMenu(const Library& lib, int row, const QStringList& path = {}) {
  QTableWidget* table = lib.entryTable();
  QCoreApplication::processEvents();
  table->setCurrentCell(row, 1);
  const QPoint at = table->visualItemRect(table->item(row, 1)).center();
  return librarytest::runMenu([&lib, at] { lib.editor->slotCustomGroupItemMenuRequested(at); }, path);
}

QList<BaseGammaData*> placesOf(const GroupData* group) {
  QList<BaseGammaData*> places;
  for (int i = 0; i < GroupData::kPlaces; ++i) places << group->gamma(i);
  return places;
}

// Selects the rows of the groups in the group table.
void selectGroups(const Library& lib, const QList<GroupData*>& groups) {
  QTableWidget* table = lib.groupTable();
  table->clearSelection();
  for (GroupData* group : groups) {
    const int row = lib.rowOf(group);
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

}  // namespace

class GroupsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // "New Group" off the rows, three times; the menu of a row.
  void newGroupNamesCount() {
    Library lib;
    const MenuRun off = groupMenu(lib, -1, {QStringLiteral("New Group")});
    QCOMPARE(off.entries, QStringList{"New Group"});
    groupMenu(lib, -1, {QStringLiteral("New Group")});
    groupMenu(lib, -1, {QStringLiteral("New Group")});
    QCOMPARE(lib.groupNames(), (QStringList{"NewGroup", "NewGroup(2)", "NewGroup(3)"}));
    for (GroupData* group : lib.editor->groups()) {
      QVERIFY(group->comment().isEmpty());
      for (BaseGammaData* place : placesOf(group)) QCOMPARE(place, nullptr);
    }
    const MenuRun on = groupMenu(lib, 0);
    QCOMPARE(on.entries, (QStringList{"New Group", "Duplicate Group", "Delete Group"}));
  }

  // Copies are named from the first eight characters and keep the comment
  // and the same gammas; the table stays sorted by name.
  void duplicateGroupNames() {
    Library lib;
    BaseGammaData* a = GammaEditor::gammaDataOf(lib.addClassic(QStringLiteral("Alpha")));
    BaseGammaData* b = GammaEditor::gammaDataOf(lib.addWex(QStringLiteral("Bravo")));
    GroupData* scenes = lib.addGroup(QStringLiteral("ScenesDay1"), {a, nullptr, b});
    scenes->setComment(QStringLiteral("first day"));
    GroupData* grp = lib.addGroup(QStringLiteral("Grp"));
    for (int i = 0; i < 2; ++i) groupMenu(lib, lib.rowOf(scenes), {QStringLiteral("Duplicate Group")});
    groupMenu(lib, lib.rowOf(grp), {QStringLiteral("Duplicate Group")});
    QCOMPARE(lib.groupNames(), (QStringList{"Grp", "Grp(2)", "ScenesDa(2)", "ScenesDa(3)", "ScenesDay1"}));
    for (GroupData* group : lib.editor->groups()) {
      if (!group->name().startsWith(QLatin1String("ScenesDa("))) continue;
      QVERIFY(group != scenes);
      QCOMPARE(group->comment(), QStringLiteral("first day"));
      QCOMPARE(placesOf(group), placesOf(scenes));
    }
  }

  // A menu closed without a choice with nothing selected clears the
  // current group.
  void menuClosedWithoutChoiceClearsTheCurrentGroup() {
    Library lib;
    GroupData* group = lib.addGroup(QStringLiteral("Scenes"));
    lib.showGroup(group);
    QCOMPARE(lib.editor->currentGroup(), group);
    QCOMPARE(lib.entryTable()->rowCount(), 5);
    groupMenu(lib, 0);  // still selected: kept
    QCOMPARE(lib.editor->currentGroup(), group);
    lib.groupTable()->clearSelection();
    groupMenu(lib, -1);
    QCOMPARE(lib.editor->currentGroup(), nullptr);
    QCOMPARE(lib.entryTable()->rowCount(), 0);
  }

  // Deleting selected groups (menu and Delete key) keeps the others in
  // order and every gamma in the library.
  void deleteGroupsKeepsTheirGammas() {
    Library lib;
    BaseGammaData* a = GammaEditor::gammaDataOf(lib.addClassic(QStringLiteral("Alpha")));
    GroupData* one = lib.addGroup(QStringLiteral("One"), {a});
    GroupData* two = lib.addGroup(QStringLiteral("Two"), {a});
    GroupData* three = lib.addGroup(QStringLiteral("Three"));
    lib.addGroup(QStringLiteral("Four"));
    lib.showGroup(two);
    selectGroups(lib, {one, three});
    QTest::keyClick(lib.groupTable(), Qt::Key_Delete);
    QCOMPARE(lib.groupNames(), (QStringList{"Four", "Two"}));
    QCOMPARE(lib.editor->currentGroup(), nullptr);
    QCOMPARE(lib.entryTable()->rowCount(), 0);
    QVERIFY(!lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnGroupExport"))->isEnabled());
    QCOMPARE(lib.names(), QStringList{"Alpha"});

    selectGroups(lib, {two});
    groupMenu(lib, lib.rowOf(two), {QStringLiteral("Delete Group")});
    QCOMPARE(lib.groupNames(), QStringList{"Four"});
    QCOMPARE(lib.names(), QStringList{"Alpha"});
    // Nothing selected: nothing goes.
    lib.groupTable()->clearSelection();
    lib.editor->soltGroupDel();
    QCOMPARE(lib.groupNames(), QStringList{"Four"});
  }

  // The five entry rows: drops fill them once each, a full group refuses,
  // entries are removed and moved; Up on row 1 and Down on row 5 do
  // nothing.
  void entriesFillRemoveAndMove() {
    Library lib;
    QList<BaseGammaData*> g;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
      g << GammaEditor::gammaDataOf(lib.addClassic(QString::fromLatin1(name)));
    }
    GroupData* group = lib.addGroup(QStringLiteral("Scenes"));
    QTableWidget* entries = lib.entryTable();
    // No current group: a drop does nothing.
    lib.editor->soltGroupItemDataChanged(nullptr, g[0]);
    QCOMPARE(placesOf(group), (QList<BaseGammaData*>(5, nullptr)));

    lib.showGroup(group);
    QCOMPARE(entries->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
      QCOMPARE(entries->item(row, 0)->text(), QString::number(row + 1));
      QVERIFY(!(entries->item(row, 0)->flags() & Qt::ItemIsEditable));
      QVERIFY(!(entries->item(row, 1)->flags() & Qt::ItemIsEditable));
      QVERIFY(!(entries->item(row, 2)->flags() & Qt::ItemIsEditable));
    }
    lib.editor->soltGroupItemDataChanged(nullptr, g[0]);                // first empty row
    lib.editor->soltGroupItemDataChanged(entries->item(3, 2), g[1]);    // the target row
    lib.editor->soltGroupItemDataChanged(entries->item(4, 1), g[0]);    // already in: nothing
    lib.editor->soltGroupItemDataChanged(nullptr, nullptr);            // a drop from elsewhere
    for (int i : {2, 3, 4}) lib.editor->soltGroupItemDataChanged(nullptr, g[i]);
    QCOMPARE(placesOf(group), (QList<BaseGammaData*>{g[0], g[2], g[3], g[1], g[4]}));
    lib.editor->soltGroupItemDataChanged(nullptr, g[5]);  // full
    QCOMPARE(placesOf(group), (QList<BaseGammaData*>{g[0], g[2], g[3], g[1], g[4]}));
    QCOMPARE(lib.entryNames(), (QStringList{"A", "C", "D", "B", "E"}));
    QVERIFY(entries->item(3, 2)->flags() & Qt::ItemIsEditable);
    QCOMPARE(entries->item(3, 1)->data(Qt::UserRole).value<QObject*>(), static_cast<QObject*>(g[1]));
    // A drop on a filled row replaces its gamma.
    lib.editor->soltGroupItemDataChanged(entries->item(4, 1), g[5]);
    QCOMPARE(lib.entryNames(), (QStringList{"A", "C", "D", "B", "F"}));

    QPushButton* up = lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnUp"));
    QPushButton* down = lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnDown"));
    entries->setCurrentCell(0, 1);
    QVERIFY(!up->isEnabled());
    lib.editor->slotBtnGroupItemUp();
    entries->setCurrentCell(4, 1);
    QVERIFY(!down->isEnabled());
    lib.editor->slotBtnGroupItemDown();
    QCOMPARE(lib.entryNames(), (QStringList{"A", "C", "D", "B", "F"}));

    // Removing the third entry through its menu; none on an empty row.
    QCOMPARE(entryMenu(lib, 2, {QStringLiteral("Delete Gamma")}).entries, QStringList{"Delete Gamma"});
    QCOMPARE(lib.entryNames(), (QStringList{"A", "C", "", "B", "F"}));
    QCOMPARE(group->gamma(2), nullptr);
    QVERIFY(!(entries->item(2, 2)->flags() & Qt::ItemIsEditable));
    QVERIFY(!entryMenu(lib, 2).shown);
    QCOMPARE(lib.names().size(), 6);  // the gamma stays in the library

    // Down into the empty row leaves the old row empty; Up swaps.
    entries->setCurrentCell(1, 1);
    QVERIFY(up->isEnabled() && down->isEnabled());
    down->click();
    QCOMPARE(lib.entryNames(), (QStringList{"A", "", "C", "B", "F"}));
    QCOMPARE(entries->currentRow(), 2);
    QCOMPARE(entries->currentColumn(), 1);
    entries->setCurrentCell(3, 1);
    up->click();
    QCOMPARE(lib.entryNames(), (QStringList{"A", "", "B", "C", "F"}));
    QCOMPARE(placesOf(group), (QList<BaseGammaData*>{g[0], nullptr, g[1], g[2], g[5]}));
    QCOMPARE(entries->currentRow(), 2);
    // An empty row moves nothing.
    entries->setCurrentCell(1, 1);
    QVERIFY(!up->isEnabled() && !down->isEnabled());
    lib.editor->slotBtnGroupItemDown();
    QCOMPARE(lib.entryNames(), (QStringList{"A", "", "B", "C", "F"}));
  }

  // Export: nothing without a selection, a warning for groups without
  // gammas, else the grading panel gets the groups that hold gammas.
  void exportHandsGroupsToTheGradingPanel() {
    Library lib;
    BaseGammaData* a = GammaEditor::gammaDataOf(lib.addClassic(QStringLiteral("Alpha")));
    BaseGammaData* b = GammaEditor::gammaDataOf(lib.addWex(QStringLiteral("Bravo")));
    GroupData* empty = lib.addGroup(QStringLiteral("Empty"));
    GroupData* one = lib.addGroup(QStringLiteral("One"), {nullptr, nullptr, a});
    GroupData* two = lib.addGroup(QStringLiteral("Two"), {b, a});

    CMainWindow window;
    CMasterFlow* flow = CMasterFlow::createInstance();
    flow->setMainWindow(&window);
    guitest::BoxHook boxes;
    QList<int> modes;
    QPushButton* exportButton = lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnGroupExport"));
    auto exportOnce = [&] {
      boxes.push(guitest::BoxHook::Answer::Leave,
                 [&](QWidget*) { modes << window.parameterSetting()->gammaExportMode(); });
      exportButton->click();
    };

    lib.groupTable()->clearSelection();
    lib.editor->slotBtnGroupExportClicked();
    QVERIFY(boxes.runs().empty());

    selectGroups(lib, {empty});
    exportButton->click();
    QCOMPARE(boxes.runs().size(), std::size_t{1});
    QCOMPARE(boxes.runs().back().kind, QStringLiteral("warning"));
    QCOMPARE(boxes.runs().back().title, QStringLiteral("Infomation"));
    QCOMPARE(boxes.runs().back().text, QStringLiteral("Please add user gamma to the group."));
    QVERIFY(modes.isEmpty());

    // The empty group is left out: one group (mode 1), then two (mode 2).
    selectGroups(lib, {empty, one});
    QVERIFY(exportButton->isEnabled());
    exportOnce();
    selectGroups(lib, {empty, one, two});
    exportOnce();
    QCOMPARE(boxes.runs().size(), std::size_t{3});
    QCOMPARE(boxes.runs().at(1).kind, QStringLiteral("modalDialog"));
    QCOMPARE(modes, (QList<int>{1, 2}));
    QCOMPARE(window.parameterSetting()->gammaExportMode(), 0);
    flow->setMainWindow(nullptr);
    CMasterFlow::destroyInstance();
  }

  // The Gamma Group view with a group of three.
  void groupViewScreenshot() {
    Library lib;
    QList<BaseGammaData*> gammas;
    for (const char* name : {"Dawn", "Noon", "Dusk"}) {
      gammas << GammaEditor::gammaDataOf(lib.addClassic(QString::fromLatin1(name)));
    }
    gammas[1]->setComment(QStringLiteral("midday"));
    lib.addGroup(QStringLiteral("Others"));
    GroupData* group = lib.addGroup(QStringLiteral("Scenes"), gammas, QStringLiteral("three looks"));
    // A gamma is current (the root item would bring the Edit view back).
    lib.select(lib.item(QStringLiteral("Dawn")));
    lib.editor->findChild<QPushButton*>(QStringLiteral("m_btnGammaGroup"))->click();
    lib.showGroup(group);
    const QImage shot = guitest::grabShot(lib.editor.get());
    QCOMPARE(shot.size(), QSize(1334, 926));
    QVERIFY(lib.editor->findChild<QWidget*>(QStringLiteral("m_widgetGroup"))->isVisible());
    QVERIFY(!lib.editor->findChild<QWidget*>(QStringLiteral("m_widgetParam"))->isVisible());
    QCOMPARE(lib.entryNames(), (QStringList{"Dawn", "Noon", "Dusk", "", ""}));
    QCOMPARE(lib.entryTable()->item(1, 2)->text(), QStringLiteral("midday"));
    QCOMPARE(lib.groupTable()->item(lib.rowOf(group), 1)->text(), QStringLiteral("three looks"));
    // Every filled name cell shows text; the empty ones do not.
    QTableWidget* entries = lib.entryTable();
    for (int row = 0; row < 5; ++row) {
      QRect cell = entries->visualItemRect(entries->item(row, 1));
      cell.moveTopLeft(entries->viewport()->mapTo(lib.editor.get(), cell.topLeft()));
      const QRect inner = cell.adjusted(2, 2, -2, -2);
      const QColor ink = guitest::inkOf(shot, inner);
      const QColor ground = shot.pixelColor(inner.topLeft());
      const bool text = qAbs(qGray(ink.rgb()) - qGray(ground.rgb())) > 40;
      QVERIFY2(text == (row < 3), qPrintable(QStringLiteral("row %1").arg(row)));
    }
  }
};

std::unique_ptr<QObject> makeGroupsTest() { return std::make_unique<GroupsTest>(); }

#include "GroupsTest.moc"
