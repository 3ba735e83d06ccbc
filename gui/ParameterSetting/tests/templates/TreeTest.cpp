// The template tree on a temporary HOME: listing, saving and naming, new
// folders, renames through the name editor, moves by drops, deletes (links
// inside a folder are removed as links), a save whose write fails, and a
// screenshot of the selection and drop colours.
#include "FileSizeLimit.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "TemplateTests.h"

#include "Engine/Grading/cbasetemplate.h"
#include "ParameterSetting/cedittreeview.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

using namespace tmpltest;
using guitest::BoxHook;

namespace {

// The names under an item, in tree order.
QStringList childNames(const QTreeWidgetItem* item) {
  QStringList names;
  for (int i = 0; i < item->childCount(); ++i) names.append(item->child(i)->text(0));
  return names;
}

// Looks at direct children only and returns the first match, or nullptr. The result often goes
// straight into select(), which calls through it, so the name has to be listed under parent at
// that moment.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == name) return parent->child(i);
  }
  return nullptr;
}

// Whether a name editor is open (closed editors are hidden, then deleted).
bool editorOpen(const CEditTreeView& tree) {
  // findChildren also returns editors that are closed but not yet deleted, so visibility decides.
  // A child counts as visible only when its window is shown, which is why tests that use an editor
  // call tree.show() first.
  for (const QLineEdit* editor : tree.viewport()->findChildren<QLineEdit*>()) {
    if (editor->isVisible()) return true;
  }
  return false;
}

// The open name editor.
QLineEdit* openEditor(const CEditTreeView& tree) {
  // The same search as editorOpen(), but it hands out the editor. It gives nullptr when none is
  // visible, and key events need a real widget, so an editor must be open before the result is
  // used.
  for (QLineEdit* editor : tree.viewport()->findChildren<QLineEdit*>()) {
    if (editor->isVisible()) return editor;
  }
  return nullptr;
}

// Return in the name editor; the delegate commits and closes it from the
// event loop.
void commitName(QLineEdit* editor) {
  QTest::keyClick(editor, Qt::Key_Return);
  // Without this turn of the event loop the item would still carry its old text when the caller
  // compares it.
  QCoreApplication::processEvents();
}

// Makes the item both current and selected. setCurrentItem leaves the selected state to the view's
// selection mode, so it is set explicitly and the slots find the same item whichever of the two
// they consult.
void select(CEditTreeView& tree, QTreeWidgetItem* item) {
  tree.setCurrentItem(item);
  item->setSelected(true);
}

// The tree with its drag handlers in reach: the application delivers drag
// events only while a drag of the window system runs, so the tests call the
// handlers as that delivery would, with viewport positions.
class DropTree : public CEditTreeView {
 public:
  using CEditTreeView::dragEnterEvent;
  using CEditTreeView::dragLeaveEvent;
  using CEditTreeView::dragMoveEvent;
  using CEditTreeView::dropEvent;
};

// A drop of the given format on the row of target.
bool dropOn(DropTree& tree, QTreeWidgetItem* target, const QString& format) {
  // The payload is empty: the format name is all that the drop carries. The item to move is
  // therefore not in the event, and a test has to select() it in the tree before it calls this.
  QMimeData mime;
  mime.setData(format, QByteArray());
  // Only the row's height matters for the target, so x is a fixed 10. The rectangle of an item
  // under a collapsed folder is empty, so the folder of target must be expanded first.
  const QPoint at(10, tree.visualItemRect(target).center().y());
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  tree.dropEvent(&drop);
  // A QDropEvent starts out ignored, so true means that the handler took the drop and false covers
  // a wrong format, a pointless move and a question answered with No.
  return drop.isAccepted();
}

}  // namespace

class TreeTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void updateCreatesTheFolderAndListsOneLevel();
  void listedNamesKeepTheirExtension();
  void saveNamesAndNewFolders();
  void renameRules_data();
  void renameRules();
  void keysClicksAndTheContextMenu();
  void dropsMoveTemplates();
  void deleteRemovesLinksNotTheirTargets();
  void failedSaveKeepsTheOldFile();
  void screenshotOfSelectionAndDropColours();

 private:
  // Ends with a slash, so callers append a relative name directly. It has to match the folder that
  // initTemplate(3, ...) creates and lists; the first test checks that on a HOME where it does not
  // exist yet.
  QString folder() const { return home().documents() + "/Tavrin/Quillmar/Template/Parameter_Cinema/"; }
  void writeTemplate(const QString& relative) {
    const CinemaParam p = sampleCinema();
    // Makes the parent folders first, so nested names work: for "sub/deep/d.xml" the absolute path
    // of the file's folder ends in sub/deep, and both levels are created before the save.
    QDir().mkpath(QFileInfo(folder() + relative).absolutePath());
    // A failing QVERIFY returns from this helper only. The calling test is marked as failed but
    // runs on, so a later failure there may merely follow from this one.
    QVERIFY(CCinemaTemplate(nullptr).saveFile(folder() + relative, &p));
  }
};

void TreeTest::updateCreatesTheFolderAndListsOneLevel() {
  CinemaValuesPanel panel;
  CEditTreeView tree;
  QVERIFY(!QFileInfo::exists(folder()));
  // The panel is declared before the tree here and in the other tests. Locals are destroyed in
  // reverse order, so the panel that the tree loads into and saves from outlives it.
  tree.initTemplate(3, &panel);
  QVERIFY(QFileInfo(folder()).isDir());
  QCOMPARE(tree.topLevelItemCount(), 1);
  QCOMPARE(tree.rootItem()->text(0), QStringLiteral("Template"));
  QCOMPARE(tree.rootItem()->childCount(), 0);
  QCOMPARE(tree.dragFormat(), QStringLiteral("Cinema_Flag"));
  QCOMPARE(tree.columnWidth(0), 180);
  QVERIFY(qobject_cast<CCinemaTemplate*>(tree.templateObject()) != nullptr);
  // The tree is the parent of its template object, so Qt deletes the object together with the tree
  // and nobody else may own it.
  QCOMPARE(tree.templateObject()->parent(), &tree);

  writeTemplate("a.xml");
  // The extension is written in both cases on purpose: a.xml and B.XML must both be listed, while
  // b.txt must not.
  writeTemplate("B.XML");
  QVERIFY(writeFile(folder() + "b.txt", "text"));
  writeTemplate("sub/c.XML");
  writeTemplate("sub/deep/d.xml");
  QVERIFY(writeFile(folder() + "sub/e.txt", "text"));
  QVERIFY(QDir().mkpath(folder() + "Zed"));
  QVERIFY(QDir().mkpath(folder() + "sub/f.xml"));  // a folder with the extension
  tree.slotBtnParamTempleUpdatePress();

  QTreeWidgetItem* root = tree.rootItem();
  // Folders come before templates, and each group is sorted without regard to case. A plain
  // character order would put "Zed" before "sub" and "B" before "a".
  QCOMPARE(childNames(root), (QStringList{"sub", "Zed", "a", "B"}));
  QCOMPARE(CEditTreeView::itemKind(root), int(CEditTreeView::RootItem));
  QCOMPARE(CEditTreeView::itemKind(root->child(0)), int(CEditTreeView::FolderItem));
  QCOMPARE(CEditTreeView::itemKind(root->child(2)), int(CEditTreeView::TemplateItem));
  // Of the four entries in sub, which are c.XML, deep, e.txt and the folder f.xml, only the
  // template file gets an item. Folders inside a sub-folder are not listed, so d.xml does not
  // appear either.
  QCOMPARE(childNames(root->child(0)), QStringList{"c"});
  QVERIFY(root->isExpanded());
  QCOMPARE(tree.currentItem(), root);
  const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
  // Column 1 holds the date of templates and folders alike; the root has none. Only the layout is
  // matched, since the time itself changes with each run.
  QVERIFY2(date.match(root->child(2)->text(1)).hasMatch(), qPrintable(root->child(2)->text(1)));
  QVERIFY(date.match(root->child(0)->text(1)).hasMatch());
  QVERIFY(root->text(1).isEmpty());
}

void TreeTest::listedNamesKeepTheirExtension() {
  CinemaValuesPanel panel;
  CEditTreeView tree;
  tree.show();
  writeTemplate("a.xml");
  tree.initTemplate(3, &panel);
  QTreeWidgetItem* a = childNamed(tree.rootItem(), "a");
  QVERIFY(a != nullptr);
  // The item shows "a" without an extension, yet its path must keep the lower-case ending found on
  // disk. The tree's own saves end in .XML, and on a case-sensitive file system a path built that
  // way would miss a.xml.
  QCOMPARE(tree.itemPath(a), folder() + "a.xml");
  select(tree, a);
  // Takes the place of the user at message boxes: push() queues the answer for a coming box and
  // runs() records the boxes shown. No answer is queued here because loading a listed template
  // asks nothing.
  BoxHook hook;
  tree.slotMenuItemLoad();
  QCOMPARE(panel.applied, 1);
  QVERIFY(hook.runs().empty());
  QCOMPARE(panel.values.input.exposure, sampleCinema().input.exposure);

  // Renamed and deleted under its own extension.
  tree.editItem(a, 0);
  auto* editor = openEditor(tree);
  QVERIFY(editor != nullptr);
  editor->setText("renamed");
  commitName(editor);
  // The item is renamed in place, so the pointer a stays usable after the commit.
  QCOMPARE(a->text(0), QStringLiteral("renamed"));
  QVERIFY(QFileInfo::exists(folder() + "renamed.xml"));
  QVERIFY(!QFileInfo::exists(folder() + "a.xml"));
  // The answer has to be queued before the slot is called, because the question is asked and
  // answered inside it.
  hook.push(BoxHook::Answer::Accept);
  tree.slotBtnParamTempleDeletePress();
  QVERIFY(!QFileInfo::exists(folder() + "renamed.xml"));
  QCOMPARE(tree.rootItem()->childCount(), 0);

  // A file that went away meanwhile.
  writeTemplate("gone.xml");
  tree.slotBtnParamTempleUpdatePress();
  select(tree, childNamed(tree.rootItem(), "gone"));
  // Removed after the update, so the tree still lists a template whose file no longer exists.
  QVERIFY(QFile::remove(folder() + "gone.xml"));
  tree.slotMenuItemLoad();
  QCOMPARE(hook.runs().back().text,
           QStringLiteral("Another application program has modified the file. \nSelect [Update] to refresh the tree view."));
  // Still 1 from the first load: a load that fails must leave the panel's values alone.
  QCOMPARE(panel.applied, 1);
}

void TreeTest::saveNamesAndNewFolders() {
  CinemaValuesPanel panel;
  panel.values = sampleCinema();
  CEditTreeView tree;
  tree.show();
  tree.initTemplate(3, &panel);
  BoxHook hook;
  // The root is current after initTemplate, so the save creates a new template in the top folder.
  // The file is written under a proposed name first and the name editor opens afterwards.
  tree.slotMenuItemSave();
  QVERIFY(QFileInfo::exists(folder() + "templateCinema.XML"));
  QCOMPARE(tree.currentItem()->text(0), QStringLiteral("templateCinema"));
  QVERIFY(editorOpen(tree));
  QVERIFY(openEditor(tree) != nullptr);
  // Escape closes the editor and keeps the proposed name, and the file stays.
  QTest::keyClick(openEditor(tree), Qt::Key_Escape);
  // The save made the new template current. Saving again from there would ask about overwriting
  // it, so the root is selected to get a second new file.
  select(tree, tree.rootItem());
  tree.slotMenuItemSave();
  QVERIFY(QFileInfo::exists(folder() + "templateCinema (2).XML"));
  QTest::keyClick(openEditor(tree), Qt::Key_Escape);
  // A new item goes to the top of its folder, so the later "(2)" stands before the plain name.
  QCOMPARE(childNames(tree.rootItem()), (QStringList{"templateCinema (2)", "templateCinema"}));
  QVERIFY(hook.runs().empty());

  // Overwriting asks; No writes nothing.
  QTreeWidgetItem* first = childNamed(tree.rootItem(), "templateCinema");
  select(tree, first);
  const QByteArray before = readFile(folder() + "templateCinema.XML");
  // Changes one value, so that an overwrite is bound to alter the bytes compared below.
  panel.values.input.exposure = 12800;
  hook.push(BoxHook::Answer::Reject);
  tree.slotMenuItemSave();
  QCOMPARE(hook.runs().back().kind, QStringLiteral("question"));
  QCOMPARE(hook.runs().back().text, QStringLiteral("Are you sure you want to overwrite this template?"));
  QCOMPARE(readFile(folder() + "templateCinema.XML"), before);
  hook.push(BoxHook::Answer::Accept);
  tree.slotMenuItemSave();
  QVERIFY(readFile(folder() + "templateCinema.XML") != before);
  // Different bytes alone would not prove a good file. Reading it with a fresh template object
  // shows that the panel's 12800 arrived in it.
  CinemaParam back;
  QVERIFY(CCinemaTemplate(nullptr).loadFile(folder() + "templateCinema.XML", &back));
  QCOMPARE(back.input.exposure, 12800);

  // New Folder three times, each on top.
  for (int i = 0; i < 3; ++i) {
    // Nothing selects the root between the rounds, and still all three folders end up directly
    // under it. The names follow the first free number: plain, (2), (3).
    tree.slotBtnParamTempleCreateFolderPress();
    QVERIFY(editorOpen(tree));
    QTest::keyClick(openEditor(tree), Qt::Key_Escape);
  }
  QCOMPARE(childNames(tree.rootItem()).first(3),
           (QStringList{"templateFolder (3)", "templateFolder (2)", "templateFolder"}));
  for (const char* name : {"templateFolder", "templateFolder (2)", "templateFolder (3)"})
    QVERIFY(QFileInfo(folder() + name).isDir());

  // Save into a sub-folder puts the template first in it; a sub-folder that
  // went away is reported.
  QTreeWidgetItem* sub = childNamed(tree.rootItem(), "templateFolder (2)");
  // With a folder current, save writes into that folder. The name templateCinema is free there, so
  // it gets no number although the top folder already has one.
  select(tree, sub);
  tree.slotMenuItemSave();
  QTest::keyClick(openEditor(tree), Qt::Key_Escape);
  QVERIFY(QFileInfo::exists(folder() + "templateFolder (2)/templateCinema.XML"));
  QCOMPARE(childNames(sub), QStringList{"templateCinema"});
  // Removed behind the tree's back: the item remains, so the save meets a folder that is gone.
  QVERIFY(QDir(folder() + "templateFolder").removeRecursively());
  select(tree, childNamed(tree.rootItem(), "templateFolder"));
  // The earlier overwrite questions are still recorded, so the new message is counted relative to
  // them.
  const size_t runs = hook.runs().size();
  tree.slotMenuItemSave();
  QCOMPARE(hook.runs().size(), runs + 1);
  QCOMPARE(hook.runs().back().text,
           QStringLiteral("Another application program has modified the folder. \nSelect [Update] to refresh the tree view."));
}

void TreeTest::renameRules_data() {
  // "typed" is what goes into the editor, "shown" the name the item has afterwards, and "message"
  // the text of the expected box, empty when none may appear. A refused name leaves "one" in
  // place.
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("message");
  // The characters /, . and ? are dropped while typing, so "a/b.c?d" becomes "abcd" and is
  // accepted without a message.
  QTest::newRow("filtered") << "a/b.c?d" << "abcd" << "";
  QTest::newRow("every refused character") << "x\\/\"*!<>|?:.y" << "xy" << "";
  // The limit is inclusive: 30 characters are accepted, and the next row shows that 31 are refused
  // with a message and the old name returns.
  QTest::newRow("30 characters") << QString(30, 'n') << QString(30, 'n') << "";
  QTest::newRow("31 characters") << QString(31, 'n') << "one"
                                 << "The file name exceeds the maximum length. \nPlease make it shorter.";
  // A name of blanks only is also refused, but silently: the old name comes back and no box is
  // shown.
  QTest::newRow("blanks") << "   " << "one" << "";
  QTest::newRow("same name as another") << "other" << "one"
                                        << "A file having the same name exists in this location.";
}

void TreeTest::renameRules() {
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(QString, message);
  writeTemplate("one.XML");
  writeTemplate("other.XML");
  // Kept for the row that types the name of this neighbour: a refused rename must not overwrite
  // the other file.
  const QByteArray other = readFile(folder() + "other.XML");
  CinemaValuesPanel panel;
  CEditTreeView tree;
  tree.show();
  tree.initTemplate(3, &panel);
  QTreeWidgetItem* one = childNamed(tree.rootItem(), "one");
  select(tree, one);
  BoxHook hook;
  tree.slotMenuItemRename();
  auto* editor = openEditor(tree);
  QVERIFY(editor != nullptr);
  QCOMPARE(editor->text(), QStringLiteral("one"));
  editor->selectAll();
  // Sent key by key, so that refused characters pass through the editor's input handling as they
  // would from a keyboard.
  QTest::keyClicks(editor, typed);
  commitName(editor);
  QCOMPARE(one->text(0), shown);
  // Holds for accepted and refused names alike, since the file on disk must always match the name
  // that the tree shows.
  QVERIFY(QFileInfo::exists(folder() + shown + ".XML"));
  QCOMPARE(readFile(folder() + "other.XML"), other);
  if (message.isEmpty()) {
    QVERIFY(hook.runs().empty());
  } else {
    QCOMPARE(hook.runs().size(), size_t(1));
    QCOMPARE(hook.runs()[0].kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(hook.runs()[0].text, message);
  }
  // The root and the date column never edit.
  select(tree, tree.rootItem());
  // Qt prints this warning when an edit is asked for on something that cannot be edited. It must
  // be announced before the call, and the test fails if it does not come, so this also proves that
  // the request reached the view.
  QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
  tree.slotMenuItemRename();
  QVERIFY(!editorOpen(tree));
  QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
  tree.editItem(one, 1);
  QVERIFY(!editorOpen(tree));
}

void TreeTest::keysClicksAndTheContextMenu() {
  writeTemplate("sub/t.XML");
  writeTemplate("u.XML");
  CinemaValuesPanel panel;
  CEditTreeView tree;
  tree.resize(400, 300);
  tree.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tree, guitest::kWaitMs));
  tree.initTemplate(3, &panel);
  QTreeWidgetItem* u = childNamed(tree.rootItem(), "u");

  // F2 opens the name editor on a template, not on the root.
  select(tree, tree.rootItem());
  QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
  // Only the release is sent, so an editor that opens comes from the tree's own handling of the
  // release and not from Qt's F2 edit trigger, which acts on the press.
  QTest::keyRelease(&tree, Qt::Key_F2);
  QVERIFY(!editorOpen(tree));
  select(tree, u);
  QTest::keyRelease(&tree, Qt::Key_F2);
  QVERIFY(editorOpen(tree));
  QTest::keyClick(openEditor(tree), Qt::Key_Escape);
  QVERIFY(!editorOpen(tree));

  // A double click on a template loads it.
  const QPoint onU = tree.visualItemRect(u).center();
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, onU);
  QCOMPARE(panel.applied, 1);

  // The context menu over the selected item: Load only for a template,
  // Rename and Delete not for the root.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, onU);
  // The tree reuses one menu object, so its actions must be enabled or disabled anew for each item
  // it is opened on. The wait allows it to open from the event loop.
  QMenu* menu = tree.contextMenu();
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), guitest::kWaitMs);
  QStringList texts;
  for (QAction* action : menu->actions()) texts.append(action->isSeparator() ? "-" : action->text());
  QCOMPARE(texts, (QStringList{"Update", "-", "New Folder", "Rename", "Delete", "-", "Save", "Load"}));
  // Separators count as actions: 3 is Rename, 4 Delete, 6 Save and 7 Load.
  QVERIFY(menu->actions()[7]->isEnabled());
  QVERIFY(menu->actions()[4]->isEnabled());
  // Hidden before the second click, since otherwise the next wait would be met by the menu that is
  // still open.
  menu->hide();
  select(tree, tree.rootItem());
  QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, tree.visualItemRect(tree.rootItem()).center());
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), guitest::kWaitMs);
  QVERIFY(!menu->actions()[7]->isEnabled());
  QVERIFY(!menu->actions()[3]->isEnabled());
  QVERIFY(!menu->actions()[4]->isEnabled());
  QVERIFY(menu->actions()[6]->isEnabled());
  menu->hide();
}

void TreeTest::dropsMoveTemplates() {
  writeTemplate("t1.XML");
  writeTemplate("sub/t2.XML");
  writeTemplate("sub/t3.XML");
  CinemaValuesPanel panel;
  DropTree tree;
  tree.setDragDropMode(QAbstractItemView::DragDrop);  // as the section sets it
  tree.resize(400, 300);
  tree.show();
  tree.initTemplate(3, &panel);
  QTreeWidgetItem* root = tree.rootItem();
  QTreeWidgetItem* sub = childNamed(root, "sub");
  // Gives the children of sub real rows; collapsed, they would have no rectangle for dropOn() to
  // aim at.
  sub->setExpanded(true);
  BoxHook hook;

  // Onto a template of the sub-folder: moved into the sub-folder.
  select(tree, childNamed(root, "t1"));
  // A template as the target stands for the folder it lies in, so t1 goes beside t3, on disk and
  // in the tree.
  QVERIFY(dropOn(tree, childNamed(sub, "t3"), "Cinema_Flag"));
  QVERIFY(QFileInfo::exists(folder() + "sub/t1.XML"));
  QVERIFY(!QFileInfo::exists(folder() + "t1.XML"));
  QVERIFY(childNamed(root, "t1") == nullptr);
  QVERIFY(childNamed(sub, "t1") != nullptr);
  QCOMPARE(tree.currentItem(), childNamed(sub, "t1"));

  // Onto its own folder: nothing.
  select(tree, childNamed(sub, "t1"));
  // t1 and t2 share a folder, so there is nothing to move. The drop stays ignored and sub keeps
  // t1, t2 and t3.
  QVERIFY(!dropOn(tree, childNamed(sub, "t2"), "Cinema_Flag"));
  QVERIFY(QFileInfo::exists(folder() + "sub/t1.XML"));
  QCOMPARE(childNames(sub).size(), 3);

  // Another kind's format is refused on entry and on drop.
  QMimeData video;
  video.setData("Video_Flag", QByteArray());
  QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &video, Qt::LeftButton, Qt::NoModifier);
  tree.dragEnterEvent(&enter);
  QVERIFY(!enter.isAccepted());
  // The drop handler checks the format itself and does not rely on an earlier refusal on entry.
  QVERIFY(!dropOn(tree, root, "Video_Flag"));
  QVERIFY(QFileInfo::exists(folder() + "sub/t1.XML"));
  // ... and the video tree refuses the cinema tree's drags.
  DropTree videoTree;
  videoTree.setDragDropMode(QAbstractItemView::DragDrop);
  // Kind 4 uses the drag format Video_Flag, where kind 3 uses Cinema_Flag.
  videoTree.initTemplate(4, &panel);
  videoTree.show();
  QMimeData cinema;
  cinema.setData("Cinema_Flag", QByteArray());
  QDragEnterEvent cinemaEnter(QPoint(10, 10), Qt::MoveAction, &cinema, Qt::LeftButton, Qt::NoModifier);
  videoTree.dragEnterEvent(&cinemaEnter);
  QVERIFY(!cinemaEnter.isAccepted());
  QMimeData own;
  own.setData("Video_Flag", QByteArray());
  QDragEnterEvent ownEnter(QPoint(10, 10), Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
  videoTree.dragEnterEvent(&ownEnter);
  // The counterpart to the refusals: the same event with the tree's own format is accepted, so it
  // was the format that made the difference.
  QVERIFY(ownEnter.isAccepted());

  // Onto the root: back to the template folder; a same-name file there asks.
  writeTemplate("t1.XML");
  // Replaces the template just written with a recognisable text, so the checks can tell the old
  // file from the moved one.
  QVERIFY(writeFile(folder() + "t1.XML", "old"));
  tree.slotBtnParamTempleUpdatePress();
  // The update lists the folder anew, so sub is looked up and expanded again instead of using the
  // earlier pointer.
  sub = childNamed(root, "sub");
  sub->setExpanded(true);
  select(tree, childNamed(sub, "t1"));
  hook.push(BoxHook::Answer::Reject);
  QVERIFY(!dropOn(tree, root, "Cinema_Flag"));
  QCOMPARE(hook.runs().back().kind, QStringLiteral("question"));
  QCOMPARE(readFile(folder() + "t1.XML"), QByteArray("old"));
  hook.push(BoxHook::Answer::Accept);
  // The refused drop left the selection on sub/t1, so the second attempt needs no new select().
  QVERIFY(dropOn(tree, root, "Cinema_Flag"));
  QVERIFY(readFile(folder() + "t1.XML") != QByteArray("old"));
  QVERIFY(!QFileInfo::exists(folder() + "sub/t1.XML"));
  // The overwritten file already had a row. It must be replaced, not joined by a second one of the
  // same name.
  QCOMPARE(childNames(root).count("t1"), 1);
  // (-1, -1) means that no row is marked as the drop target; a finished drop has to clear the
  // mark.
  QCOMPARE(tree.dropPosition(), QPoint(-1, -1));
}

void TreeTest::deleteRemovesLinksNotTheirTargets() {
  // Lies in the temporary home but beside the template folder, so only a delete that follows a
  // link can reach it.
  const QString outside = home().path() + "/outside";
  QVERIFY(QDir().mkpath(outside + "/inner"));
  QVERIFY(writeFile(outside + "/keep.txt", "keep"));
  QVERIFY(writeFile(outside + "/inner/keep2.txt", "keep"));
  writeTemplate("sub/t.XML");
  QVERIFY(QDir().mkpath(folder() + "sub/nested"));
  QVERIFY(writeFile(folder() + "sub/nested/x.txt", "x"));
  QVERIFY(QFile::link(outside, folder() + "sub/folder link"));
  // One link sits directly in sub and one a level deeper, so the recursion has to recognise links
  // to folders and to files at both depths.
  QVERIFY(QFile::link(outside + "/keep.txt", folder() + "sub/nested/file link"));
  CinemaValuesPanel panel;
  CEditTreeView tree;
  tree.initTemplate(3, &panel);
  QTreeWidgetItem* sub = childNamed(tree.rootItem(), "sub");
  select(tree, sub);
  BoxHook hook;
  hook.push(BoxHook::Answer::Reject);
  tree.slotBtnParamTempleDeletePress();
  QCOMPARE(hook.runs().back().text, QStringLiteral("Are you sure you want to delete this folder?"));
  QVERIFY(QFileInfo::exists(folder() + "sub/t.XML"));
  hook.push(BoxHook::Answer::Accept);
  tree.slotBtnParamTempleDeletePress();
  QVERIFY(!QFileInfo::exists(folder() + "sub"));
  QVERIFY(childNamed(tree.rootItem(), "sub") == nullptr);
  QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("keep"));
  QCOMPARE(readFile(outside + "/inner/keep2.txt"), QByteArray("keep"));
  // Two boxes, the refused question and the accepted one: the delete itself reported no error.
  QCOMPARE(hook.runs().size(), size_t(2));

  // A listed folder that is itself a link to an outside folder.
  QVERIFY(QFile::link(outside, folder() + "linked"));
  tree.slotBtnParamTempleUpdatePress();
  QTreeWidgetItem* linked = childNamed(tree.rootItem(), "linked");
  QVERIFY(linked != nullptr);
  select(tree, linked);
  hook.push(BoxHook::Answer::Accept);
  tree.slotBtnParamTempleDeletePress();
  // isSymLink() looks at the entry itself, whereas exists() would follow the link to its target.
  QVERIFY(!QFileInfo(folder() + "linked").isSymLink());
  QVERIFY(childNamed(tree.rootItem(), "linked") == nullptr);
  QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("keep"));
  QCOMPARE(readFile(outside + "/inner/keep2.txt"), QByteArray("keep"));
  QCOMPARE(hook.runs().size(), size_t(3));

  // The root is never deleted.
  select(tree, tree.rootItem());
  // No answer is queued, and the count stays at 3: for the root not even the question is asked.
  tree.slotBtnParamTempleDeletePress();
  QCOMPARE(hook.runs().size(), size_t(3));
  QVERIFY(QFileInfo(folder()).isDir());
}

void TreeTest::failedSaveKeepsTheOldFile() {
  writeTemplate("kept.XML");
  const QByteArray old = readFile(folder() + "kept.XML");
  CinemaValuesPanel panel;
  panel.values.input.exposure = 6400;
  CEditTreeView tree;
  tree.initTemplate(3, &panel);
  select(tree, childNamed(tree.rootItem(), "kept"));
  BoxHook hook;
  hook.push(BoxHook::Answer::Accept);
  {
    // The temporary file fails part-way: more than 64 bytes cannot be written.
    testsupport::FileSizeLimit limit(64);
    // The limit lasts for this block only, so it covers the save and is gone before the checks
    // run.
    tree.slotMenuItemSave();
  }
  // The first box is the overwrite question answered above, the second the error.
  QCOMPARE(hook.runs().size(), size_t(2));
  QCOMPARE(hook.runs()[1].kind, QStringLiteral("critical"));
  QCOMPARE(hook.runs()[1].text, QStringLiteral("Please make sure your selected file is valid."));
  // The old content survives because the data goes to a temporary file first. The next check shows
  // that this file is removed again after the failure.
  QCOMPARE(readFile(folder() + "kept.XML"), old);
  QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"kept.XML"});
}

void TreeTest::screenshotOfSelectionAndDropColours() {
  writeTemplate("first folder/x.XML");
  QVERIFY(QDir().mkpath(folder() + "second folder"));
  writeTemplate("alpha.XML");
  writeTemplate("beta.XML");
  CinemaValuesPanel panel;
  DropTree tree;
  // A dark base, as the program's style sheet gives it, so that the
  // lightened row differs from the plain one.
  QPalette palette = tree.palette();
  palette.setColor(QPalette::Base, QColor(40, 40, 40));
  tree.setPalette(palette);
  tree.setDragDropMode(QAbstractItemView::DragDrop);
  tree.resize(420, 160);
  tree.initTemplate(3, &panel);
  tree.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tree, guitest::kWaitMs));
  // Fixes the row order before any pixel is read, so a changed listing fails here and not as a
  // puzzling colour.
  QCOMPARE(childNames(tree.rootItem()), (QStringList{"first folder", "second folder", "alpha", "beta"}));
  QTreeWidgetItem* alpha = childNamed(tree.rootItem(), "alpha");
  QTreeWidgetItem* beta = childNamed(tree.rootItem(), "beta");
  select(tree, alpha);
  // Rows are given in viewport coordinates, but a shot covers the whole widget with header and
  // frame, so this offset is added. The point lies 4 pixels from the right edge, clear of the
  // text, to read pure background.
  const QPoint viewport = tree.viewport()->geometry().topLeft();
  const auto rowPoint = [&](QTreeWidgetItem* item) {
    const QRect row = tree.visualItemRect(item);
    return viewport + QPoint(tree.viewport()->width() - 4, row.center().y());
  };

  tree.activateWindow();
  tree.setFocus();
  // The selection colour depends on the focus, which arrives from the window system with a delay,
  // so the test waits before it takes the shot.
  QVERIFY(QTest::qWaitForWindowActive(&tree, guitest::kWaitMs));
  QVERIFY(tree.hasFocus());
  QImage shot = guitest::grabShot(&tree, "focus");
  QVERIFY2(guitest::pixelNear(shot, rowPoint(alpha), QColor(0, 120, 216)),
           qPrintable(guitest::describePixel(shot, rowPoint(alpha))));

  // A second window takes the focus away; the row stays selected but must change to the duller
  // blue.
  QWidget other;
  other.show();
  other.activateWindow();
  other.setFocus();
  QVERIFY(QTest::qWaitForWindowActive(&other, guitest::kWaitMs));
  QVERIFY(!tree.hasFocus());
  shot = guitest::grabShot(&tree, "no_focus");
  QVERIFY2(guitest::pixelNear(shot, rowPoint(alpha), QColor(38, 87, 128)),
           qPrintable(guitest::describePixel(shot, rowPoint(alpha))));
  // The unmarked row as painted is the starting point for the blended colour expected below.
  const QColor plain = shot.pixelColor(rowPoint(beta));
  QVERIFY2(guitest::pixelNear(shot, rowPoint(beta), QColor(40, 40, 40)), qPrintable(plain.name()));

  // A drag moving over beta lightens its row with white at alpha 150.
  QMimeData mime;
  mime.setData("Cinema_Flag", QByteArray());
  const QPoint over(20, tree.visualItemRect(beta).center().y());
  QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  tree.dragMoveEvent(&move);
  QVERIFY(move.isAccepted());
  QCOMPARE(tree.dropPosition(), over);
  shot = guitest::grabShot(&tree, "drag_move");
  // White at alpha 150 over a channel c leaves 105 parts of c. For the base of 40 that is (40 *
  // 105 + 255 * 150) / 255 = 166. The comparison allows 3 for rounding in the painter.
  const auto lighten = [](int c) { return (c * 105 + 255 * 150) / 255; };
  const QColor expected(lighten(plain.red()), lighten(plain.green()), lighten(plain.blue()));
  QVERIFY2(guitest::pixelNear(shot, rowPoint(beta), expected, 3),
           qPrintable(guitest::describePixel(shot, rowPoint(beta)) + " expected " + expected.name()));
  QDragLeaveEvent leave;
  tree.dragLeaveEvent(&leave);
  // Leaving must clear the mark, or the row would stay lightened after the drag has gone
  // elsewhere.
  QCOMPARE(tree.dropPosition(), QPoint(-1, -1));

  // The drag picture: the row in rgba(38, 87, 128, 80) with white text.
  const QImage drag = tree.dragPixmap(alpha).toImage();
  QCOMPARE(drag.width(), tree.columnWidth(0) + tree.columnWidth(1));
  // The top right corner lies outside the text, so it shows the plain background of the drag
  // picture.
  const QColor corner = drag.pixelColor(drag.width() - 1, 0);
  QCOMPARE(corner.alpha(), 80);
  QCOMPARE(qRound(corner.redF() * 255), 38);
  drag.save(guitest::artifactsFolder() + "/screenshotOfSelectionAndDropColours_drag.png");
}

// Returns the test as a QObject, so the runner can create it without knowing the class.
std::unique_ptr<QObject> makeTreeTest() { return std::make_unique<TreeTest>(); }

#include "TreeTest.moc"
