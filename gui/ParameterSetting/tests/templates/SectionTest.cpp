// The template section: its form, the buttons that follow the tree's
// selection, the fold state and the kind's last-state file.
#include "GuiShots.h"
#include "GuiTest.h"
#include "TemplateTests.h"

#include "CommonUi/customcontrols.h"
#include "Engine/Grading/cbasetemplate.h"
#include "ParameterSetting/cedittreeview.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>

using namespace tmpltest;

class SectionTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void formAndButtonsAfterInit();
  void buttonsFollowTheSelection();
  void lastStateRoundTrip();
  void refreshWithoutLastStateFails();
  void panelWithoutOverridesUsesTheLastState();
  void foldState();

 private:
  // The file is named after the kind's title, not its number: the tests look for "Advanced
  // Controls" with kind 3 and for "Export" with kind 2.
  QString lastState(const QString& name) const {
    return home().documents() + "/Tavrin/Quillmar/Settings/temp template/" + name + ".XML";
  }
};

// Before initTemplate the section reports kind 0; the call passes its kind on to the tree, and the
// remaining checks describe the state that the user sees first.
void SectionTest::formAndButtonsAfterInit() {
  CinemaValuesPanel panel;
  TemplateWidget section;
  QCOMPARE(section.templateKind(), 0);
  section.initTemplate(3, &panel);
  QCOMPARE(section.templateKind(), 3);
  QCOMPARE(section.size(), QSize(540, 180));
  QCOMPARE(section.m_labelParamReserveTitle->text(), QStringLiteral("Parameter Template"));
  CEditTreeView* tree = section.m_tableViewParamReserve;
  QCOMPARE(tree->templateKind(), 3);
  QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Name"));
  QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Date"));
  // With SelectedClicked alone, a name is edited by clicking an item that is already selected; a
  // double click does not start it.
  QCOMPARE(tree->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::SelectedClicked));
  QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
  QCOMPARE(tree->dragDropMode(), QAbstractItemView::DragDrop);
  QCOMPARE(tree->autoScrollMargin(), 20);
  QCOMPARE(tree->maximumHeight(), 115);
  const QList<QPair<CustomButton*, QString>> buttons = {{section.m_btnParamReserveSave, "Save"},
                                                        {section.m_btnParamReserveLoad, "Load"},
                                                        {section.m_btnParamReserveDelete, "Delete"},
                                                        {section.m_btnParamReserveCreateFolder, "New Folder"},
                                                        {section.m_btnParamReserveUpdate, "Update"}};
  for (const auto& [button, text] : buttons) QCOMPARE(button->text(), text);
  QCOMPARE(section.m_btnParamReserveCreateFolder->size(), QSize(80, 20));
  // The root is selected: Save on, Load and Delete off.
  QCOMPARE(tree->currentItem(), tree->rootItem());
  QVERIFY(section.m_btnParamReserveSave->isEnabled());
  QVERIFY(!section.m_btnParamReserveLoad->isEnabled());
  QVERIFY(!section.m_btnParamReserveDelete->isEnabled());
  QVERIFY(section.m_btnParamReserveCreateFolder->isEnabled());
  QVERIFY(section.m_btnParamReserveUpdate->isEnabled());
  guitest::grabShot(&section);
}

void SectionTest::buttonsFollowTheSelection() {
  const QString folder = home().documents() + "/Tavrin/Quillmar/Template/Parameter_Video/";
  // The folder and the file must exist before initTemplate, because the tree's children are read
  // right after that call, without an update in between.
  QVERIFY(QDir().mkpath(folder + "sub"));
  QVERIFY(writeFile(folder + "v.XML", "<Root/>"));
  RecordingPanel panel;
  TemplateWidget section;
  section.initTemplate(4, &panel);
  CEditTreeView* tree = section.m_tableViewParamReserve;
  // The folder comes first and the file second, and the file is listed without its extension:
  // v.XML appears as "v".
  QTreeWidgetItem* sub = tree->rootItem()->child(0);
  QTreeWidgetItem* video = tree->rootItem()->child(1);
  QCOMPARE(video->text(0), QStringLiteral("v"));
  tree->setCurrentItem(video);
  QVERIFY(section.m_btnParamReserveLoad->isEnabled());
  QVERIFY(section.m_btnParamReserveDelete->isEnabled());
  QVERIFY(section.m_btnParamReserveSave->isEnabled());
  tree->setCurrentItem(sub);
  // A folder can be deleted but not loaded, while the file selected before allowed both.
  QVERIFY(!section.m_btnParamReserveLoad->isEnabled());
  QVERIFY(section.m_btnParamReserveDelete->isEnabled());
  // clearSelection leaves the current item as it is, so the tree still has a current folder here.
  // That the three buttons go off shows that they depend on the selection and not on the current
  // item.
  tree->clearSelection();
  QVERIFY(!section.m_btnParamReserveLoad->isEnabled());
  QVERIFY(!section.m_btnParamReserveDelete->isEnabled());
  QVERIFY(!section.m_btnParamReserveSave->isEnabled());

  // The buttons run the tree's operations: New Folder, Update, Load.
  section.m_btnParamReserveCreateFolder->click();
  // Nothing was selected at the click, and the new folder was made in the kind's top folder.
  QVERIFY(QFileInfo(folder + "templateFolder").isDir());
  section.m_btnParamReserveUpdate->click();
  // After the update the children are sub, templateFolder and v, so the file has moved from index
  // 1 to index 2.
  QCOMPARE(tree->rootItem()->childCount(), 3);
  tree->setCurrentItem(tree->rootItem()->child(2));
  // The hook has to exist before the click, since the message box opens and must be answered while
  // click() is still running.
  guitest::BoxHook hook;
  section.m_btnParamReserveLoad->click();  // "<Root/>" has no LOOKCONTROL section
  QCOMPARE(hook.runs().size(), size_t(1));
  QCOMPARE(hook.runs()[0].text, QStringLiteral("Please make sure your selected file is valid."));
  // The failed load stops before the panel, which receives no data.
  QCOMPARE(panel.applied, 0);
}

// templateFolderState writes the panel's values to the last-state file, and refreshTemplateFolder
// reads that file and applies it to the panel.
void SectionTest::lastStateRoundTrip() {
  CinemaValuesPanel panel;
  panel.values = sampleCinema();
  TemplateWidget section;
  section.initTemplate(3, &panel);
  QVERIFY(section.templateFolderState());
  QVERIFY(QFileInfo::exists(lastState("Advanced Controls")));
  const QJsonObject saved = cinemaJson(panel.values);
  // The panel goes back to default values, so the sample can only return by way of the file.
  panel.values = CinemaParam();
  QVERIFY(section.refreshTemplateFolder());
  QCOMPARE(panel.applied, 1);
  const QString diff = jsonDiff(saved, cinemaJson(panel.values), 5e-6);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Without an earlier templateFolderState there is no file to read: the refresh returns false, the
// panel gets no call and its values stay as they were.
void SectionTest::refreshWithoutLastStateFails() {
  CinemaValuesPanel panel;
  panel.values = sampleCinema();
  TemplateWidget section;
  section.initTemplate(3, &panel);
  QVERIFY(!section.refreshTemplateFolder());
  QCOMPARE(panel.applied, 0);
  QCOMPARE(panel.values.input.exposure, sampleCinema().input.exposure);
  // The folder is made on the way; the file is not.
  QVERIFY(QFileInfo(QFileInfo(lastState("Advanced Controls")).absolutePath()).isDir());
  QVERIFY(!QFileInfo::exists(lastState("Advanced Controls")));
}

// The panel is the plain base class, which puts nothing into the template data. Saving and
// refreshing must still succeed with what the data object already holds.
void SectionTest::panelWithoutOverridesUsesTheLastState() {
  CCollectDataWidget panel(nullptr);
  TemplateWidget section;
  section.initTemplate(2, &panel);
  QVERIFY(section.templateFolderState());
  QVERIFY(QFileInfo::exists(lastState("Export")));
  QVERIFY(section.refreshTemplateFolder());
  // qobject_cast gives null for an object of another class, so this also proves that kind 2 made
  // an export template.
  const auto* exporter = qobject_cast<CExportTemplate*>(section.m_tableViewParamReserve->templateObject());
  QVERIFY(exporter != nullptr);
  QCOMPARE(exporter->data().format, QString());
}

void SectionTest::foldState() {
  RecordingPanel panel;
  TemplateWidget section;
  section.initTemplate(1, &panel);
  // isVisible is false for a child of a hidden window, so without show() the last check would fail
  // even for an unfolded section.
  section.show();
  QVERIFY(section.isExpanded());
  section.setExpanded(false);
  QVERIFY(!section.isExpanded());
  QVERIFY(!section.m_wiParamReserveContent->isVisible());
  section.setExpanded(true);
  QVERIFY(section.isExpanded());
  QVERIFY(section.m_wiParamReserveContent->isVisible());
}

std::unique_ptr<QObject> makeSectionTest() { return std::make_unique<SectionTest>(); }

#include "SectionTest.moc"
