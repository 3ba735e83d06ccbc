// The playlist tree: names, order, renaming, the context menu, drops of its
// own items (and of payloads it must refuse), building from the store and
// saving the folders, playing, and the hover fill in a grab.
#include "BoardTests.h"
#include "GuiShots.h"
#include "GuiTest.h"

#include "EDL/graphview.h"
#include "EDL/playlistboard.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"

#include <QDrag>
#include <QFile>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The tree with its protected drag start reachable.
class DragTree : public PlaylistTreeWidget {
 public:
  using PlaylistTreeWidget::startDrag;
};

// The tree as the EDL window sets it up, wired to a real manager.
struct TreeRig {
  TreeRig() {
    tree.setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tree.setDragEnabled(true);
    tree.setDragDropMode(QAbstractItemView::DragDrop);
    tree.setSortingEnabled(true);
    tree.resize(320, 420);
    // slotAddPlaylist returns the new playlist's id, and a queued connection could not hand a
    // return value back to the code that emits.
    QObject::connect(&tree, &PlaylistTreeWidget::sigAddPlaylist, &manager, &PlaylistManager::slotAddPlaylist,
                     Qt::DirectConnection);
    // These connections are the only link the rig makes between tree and manager. build() passes
    // nothing to the manager itself, so a test that reads manager.playlists afterwards depends on
    // them.
    QObject::connect(&tree, &PlaylistTreeWidget::sigRemovePlaylists, &manager, &PlaylistManager::slotRemovePlaylists);
    QObject::connect(&tree, &PlaylistTreeWidget::sigRemovePlaylist, &manager, &PlaylistManager::slotRemovePlaylist);
    QObject::connect(&tree, &PlaylistTreeWidget::sigDuplicatePL, &manager, &PlaylistManager::slotDuplicatePL);
    QObject::connect(&tree, &PlaylistTreeWidget::sigChangePLParent, &manager, &PlaylistManager::slotChangePLParent);
    QObject::connect(&tree, &PlaylistTreeWidget::sigUpdatePlaylistName, &manager,
                     &PlaylistManager::slotUpdatePlaylistName);
  }

  // Builds the tree from stored folders and playlists (name, id, folder id).
  void build(const QList<FolderInfo>& folders, const QList<QStringList>& playlists) {
    QMap<QString, QSharedPointer<Playlist>> map;
    // The row order differs from the constructor's: {"b", "PL1", "3"} becomes Playlist("PL1", "3",
    // "b", ...) under the key "PL1". The map sorts by id, so the tree gets the playlists in id
    // order, and a repeated id would replace the earlier row.
    for (const QStringList& p : playlists)
      map.insert(p.at(1), QSharedPointer<Playlist>::create(p.at(1), p.at(2), p.at(0), QStringLiteral("01:00:00:00")));
    tree.slotShowPlaylistTree(folders, map);
  }

  // Runs the context menu on the item and chooses the entry; the texts the
  // menu offered go to offered.
  void choose(QTreeWidgetItem* at, const QString& text, QStringList* offered = nullptr) {
    // Stands in for running the popup, which would wait for a user. The hook stays installed after
    // choose() returns, so text is captured by value; the offered pointer is good only while the
    // caller's list lives, and the next choose() replaces both.
    tree.menuRunner = [text, offered](QMenu& menu, const QPoint&) {
      // Texts are appended, so the caller passes an empty list if it wants to compare the whole
      // menu.
      if (offered != nullptr)
        for (QAction* action : menu.actions()) offered->append(action->text());
      return boardtest::entry(menu, text);
    };
    if (!tree.isVisible()) tree.show();
    // The slot gets a position and no item, so the row must be laid out and in view first.
    // scrollToItem also opens collapsed parents; without that the rectangle of a nested item would
    // be empty and its centre would miss it.
    tree.scrollToItem(at);
    tree.slotShowPlaylistMenu(tree.visualItemRect(at).center());
  }

  // Both lookups search the tree afresh and give null once an item is gone, which the deletion
  // test relies on.
  QTreeWidgetItem* folder(const QString& id) const { return tree.findTreeItem(id, PlaylistTreeWidget::KindFolder); }
  QTreeWidgetItem* playlist(const QString& id) const {
    return tree.findTreeItem(id, PlaylistTreeWidget::KindPlaylist);
  }
  // The result is in viewport coordinates, as the drag helpers expect, and holds only until the
  // tree scrolls or its rows change.
  QPoint centre(QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
  }

  // The manager is declared before the tree so that it is destroyed after it: whatever the tree
  // emits on its way out still finds a living receiver.
  PlaylistManager manager;
  DragTree tree;
};

// Lists the direct children only, in their current order in the tree, so comparing the result
// checks names and sorting at once.
QStringList childTexts(const QTreeWidgetItem* parent) {
  QStringList texts;
  for (int i = 0; i < parent->childCount(); ++i) texts.append(parent->child(i)->text(0));
  return texts;
}

}  // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows for its
// namesake. Tests build their own tree and manager, so no items carry over from one to the next.
class PlaylistTreeTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void newItemsGetUniqueNamesPlaylistsFirst() {
    TreeRig rig;
    rig.build({}, {});
    QVERIFY(!rig.tree.isLoading());
    QTreeWidgetItem* root = rig.tree.rootItem();
    QStringList offered;
    // This call also adds a folder, besides collecting the menu texts. With the two calls below
    // that makes three folders, with ids 1 to 3, and the name suffix starts at (2).
    rig.choose(root, "Add Folder", &offered);
    QCOMPARE(offered, (QStringList{"Add Folder", "Add EDL"}));
    rig.choose(root, "Add Folder");
    rig.choose(root, "Add Folder");
    QCOMPARE(childTexts(root), (QStringList{"New Folder", "New Folder(2)", "New Folder(3)"}));
    QCOMPARE(rig.folder("3")->text(0), QStringLiteral("New Folder(3)"));
    QCOMPARE(rig.tree.currentItem(), rig.folder("3"));
    QCOMPARE(rig.tree.nameBeforeEdit(), QStringLiteral("New Folder(3)"));

    // A folder called New EDL: the new playlist beside it is New EDL(2).
    rig.tree.slotPrepareEditItemName(rig.folder("1"), 0);
    // setText raises the same itemChanged signal that an edit in place ends with, so the rename
    // runs without opening an editor.
    rig.folder("1")->setText(0, "New EDL");
    QSignalSpy shown(&rig.tree, &PlaylistTreeWidget::sigShowPlaylist);
    rig.choose(root, "Add EDL");
    QCOMPARE(rig.manager.playlists.size(), 1);
    const auto playlist = rig.manager.playlists.first();
    // A new item's name must be free among folders and playlists alike. Renaming is less strict
    // and looks only at items of the same kind, see renamesRefusedOnlyForSameKind.
    QCOMPARE(playlist->name, QStringLiteral("New EDL(2)"));
    QCOMPARE(playlist->parentId, QString());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), playlist->id);
    QCOMPARE(rig.tree.currentItem(), rig.playlist(playlist->id));
    // Playlists before folders, each group in name order.
    QCOMPARE(childTexts(root), (QStringList{"New EDL(2)", "New EDL", "New Folder(2)", "New Folder(3)"}));

    QStringList onFolder;
    // No entry has an empty text, as the comparison below shows, so entry() returns null and the
    // menu ends with nothing chosen. The call only collects the texts.
    rig.choose(rig.folder("2"), QString(), &onFolder);
    QCOMPARE(onFolder, (QStringList{"Add Folder", "Add EDL", "Delete Folder"}));
    QStringList onPlaylist;
    rig.choose(rig.playlist(playlist->id), QString(), &onPlaylist);
    QCOMPARE(onPlaylist, (QStringList{"Delete EDL", "Duplicate EDL"}));
  }

  void importedPlaylistsGoUnderTheRoot() {
    TreeRig rig;
    rig.build({{"", "1", "cut.edl"}}, {});
    // Named as the EDL file; beside a top-level item of that name (a folder
    // first, then the playlist before) it gets (2), then (3).
    const QString first = rig.tree.slotAddPlaylist("cut.edl");
    const QString second = rig.tree.slotAddPlaylist("cut.edl");
    // Without a name the playlist gets the default one. It needs no suffix here because nothing
    // else at the top level is called New EDL.
    const QString unnamed = rig.tree.slotAddPlaylist(QString());
    QCOMPARE(rig.playlist(first)->text(0), QStringLiteral("cut.edl(2)"));
    QCOMPARE(rig.playlist(second)->text(0), QStringLiteral("cut.edl(3)"));
    QCOMPARE(rig.playlist(unnamed)->text(0), QStringLiteral("New EDL"));
    QCOMPARE(rig.playlist(unnamed)->parent(), rig.tree.rootItem());
    QCOMPARE(rig.tree.currentItem(), rig.playlist(unnamed));
    // The manager must receive the name after the suffix was added, not the one asked for, or tree
    // and store would disagree.
    QCOMPARE(rig.manager.playlists.value(second)->name, QStringLiteral("cut.edl(3)"));
  }

  void storedTreeOrdersAndPlacesOrphans() {
    TreeRig rig;
    // Both spies exist before build(), so they would catch a signal sent while the tree is being
    // filled. Loading must not show a playlist or folder.
    QSignalSpy shown(&rig.tree, &PlaylistTreeWidget::sigShowPlaylist);
    QSignalSpy folderShown(&rig.tree, &PlaylistTreeWidget::sigShowFolder);
    rig.tree.slotSetLastFolderId(7);
    // The child comes before its parent, "lost" names no folder.
    rig.build({{"3", "4", "child"}, {"", "3", "parent"}, {"99", "5", "lost"}, {"3", "6", "d"}, {"3", "2", "c"}},
              {{"b", "PL1", "3"}, {"a", "PL2", "3"}, {"in child", "PL3", "4"}, {"orphan", "PL4", "77"}});
    QCOMPARE(shown.size(), 0);
    QCOMPARE(folderShown.size(), 0);
    QVERIFY(rig.tree.rootItem()->isExpanded());
    // Folder 4 names parent 3, which comes later in the list, so it lands under the root just like
    // folder 5, whose parent 99 does not exist. A stored list keeps its nesting only if parents
    // come before their children.
    QCOMPARE(rig.folder("4")->parent(), rig.tree.rootItem());
    QCOMPARE(rig.folder("5")->parent(), rig.tree.rootItem());
    QCOMPARE(rig.playlist("PL3")->parent(), rig.folder("4"));
    QCOMPARE(rig.playlist("PL4")->parent(), rig.tree.rootItem());
    // Sorting explicitly makes the next check independent of the order in which loading leaves the
    // items.
    rig.tree.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(childTexts(rig.folder("3")), (QStringList{"a", "b", "c", "d"}));
    // Stored names are kept as they are, the manager keeps the stored ids.
    QCOMPARE(rig.manager.playlists.keys(), (QStringList{"PL1", "PL2", "PL3", "PL4"}));

    // Folder ids go on from the stored counter.
    rig.choose(rig.tree.rootItem(), "Add Folder");
    QVERIFY(rig.folder("7") != nullptr);
    // The counter holds the next id to give out, not the last one used: set to 7, it gave the new
    // folder id 7 and moved on to 8.
    QCOMPARE(rig.tree.folderIdCounter(), 8);
  }

  void destructionSavesFoldersThroughTheManager() {
    // The manager lives outside the inner block because the tree saves through it from its
    // destructor at the end of that block.
    PlaylistManager manager;
    QList<FolderInfo> before;
    {
      auto tree = std::make_unique<PlaylistTreeWidget>();
      QObject::connect(tree.get(), &PlaylistTreeWidget::sigAddPlaylist, &manager, &PlaylistManager::slotAddPlaylist,
                       Qt::DirectConnection);
      tree->setPlaylistManager(&manager);
      // 4 is deliberately not the highest id plus one, which would be 3. Reading 4 back proves
      // that the counter itself was stored and not worked out from the folders.
      tree->slotSetLastFolderId(4);
      QMap<QString, QSharedPointer<Playlist>> none;
      tree->slotShowPlaylistTree({{"", "1", "top"}, {"1", "2", "inner"}}, none);
      tree->slotAddPlaylist("cut.edl");
      // Taken while the tree still exists, as the reference for what is read back. It holds
      // folders only; the added playlist is checked through the reader below.
      before = tree->collectFolders();
    }
    QCOMPARE(before, (QList<FolderInfo>{{"", "1", "top"}, {"1", "2", "inner"}}));
    const QString path = manager.playlistsFolder() + "Playlists.dat";
    QVERIFY2(QFile::exists(path), qPrintable(path));
    PlaylistManager reader;
    // load2 returns the folders but reports the counter through this signal, so the spy has to be
    // in place before the call.
    QSignalSpy lastId(&reader, &PlaylistManager::sigSetLastFolderId);
    QCOMPARE(reader.load2(path), before);
    QCOMPARE(lastId.size(), 1);
    QCOMPARE(lastId.at(0).at(0).toInt(), 4);
    QCOMPARE(reader.playlists.size(), 1);
    QCOMPARE(reader.playlists.first()->name, QStringLiteral("cut.edl"));
  }

  void wiredBoardSurvivesARestart() {
    // A first run: a folder with a playlist of three items; the tree saves
    // on its way out.
    {
      GraphView view;
      PlaylistManager manager;
      auto tree = std::make_unique<PlaylistTreeWidget>();
      // Connecting comes before init(), because init() hands the stored tree to whoever is
      // connected by then. The other way round the tree would stay empty.
      connectPlaylistBoard(manager, *tree, view, nullptr);
      manager.init();
      QVERIFY(!tree->isLoading());
      tree->show();
      tree->setCurrentItem(tree->rootItem());
      tree->menuRunner = [](QMenu& menu, const QPoint&) { return boardtest::entry(menu, "Add Folder"); };
      tree->slotShowPlaylistMenu(tree->visualItemRect(tree->rootItem()).center());
      QTreeWidgetItem* folder = tree->findTreeItem("1", PlaylistTreeWidget::KindFolder);
      QVERIFY(folder != nullptr);
      tree->menuRunner = [](QMenu& menu, const QPoint&) { return boardtest::entry(menu, "Add EDL"); };
      // Opens the root if needed and brings the new row into view, so that its rectangle below is
      // not empty.
      tree->scrollToItem(folder);
      tree->slotShowPlaylistMenu(tree->visualItemRect(folder).center());
      // Holds only if the store was empty when init() ran, since stored playlists would be counted
      // too.
      QCOMPARE(manager.playlists.size(), 1);
      const auto playlist = manager.playlists.first();
      QCOMPARE(playlist->parentId, QStringLiteral("1"));
      QCOMPARE(view.playlistId(), playlist->id);
      // The items go straight into the playlist object that the manager shares, so the save finds
      // them there.
      for (int i = 0; i < 3; ++i) playlist->appendItem(PlaylistItem());
      // Destroying the tree is what writes the store. It happens while manager and view are still
      // alive, and before the second manager reads the file.
      tree.reset();
    }
    // The next run finds them in the tree, and the storyboard shows them.
    GraphView view;
    PlaylistManager manager;
    PlaylistTreeWidget tree;
    connectPlaylistBoard(manager, tree, view, nullptr);
    manager.init();
    // The three item widgets are made at loading and wait in the pool. Showing the playlist moves
    // them into rows, and selecting a folder returns them, so rows plus pool stay at 3 throughout.
    QCOMPARE(view.poolSize(), 3);
    QTreeWidgetItem* folder = tree.findTreeItem("1", PlaylistTreeWidget::KindFolder);
    QVERIFY(folder != nullptr);
    QCOMPARE(folder->text(0), QStringLiteral("New Folder"));
    QCOMPARE(folder->childCount(), 1);
    QCOMPARE(folder->child(0)->text(0), QStringLiteral("New EDL"));
    QCOMPARE(tree.folderIdCounter(), 2);
    tree.setCurrentItem(folder->child(0));
    QCOMPARE(view.rowCount(), 3);
    QCOMPARE(view.poolSize(), 0);
    tree.setCurrentItem(folder);
    QCOMPARE(view.rowCount(), 0);
    QCOMPARE(view.poolSize(), 3);
    QCOMPARE(view.playlistId(), QString());
  }

  void renamesRefusedOnlyForSameKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("another playlist's name") << "a" << true;
    QTest::newRow("a folder's name") << "x" << false;
    QTest::newRow("differs in letter case") << "A" << false;
  }

  void renamesRefusedOnlyForSameKind() {
    QFETCH(QString, name);
    QFETCH(bool, taken);
    TreeRig rig;
    // The folder and both playlists sit at the top level, so only the kind of item and the letter
    // case decide whether a name is taken.
    rig.build({{"", "1", "x"}}, {{"a", "PL1", ""}, {"b", "PL2", ""}});
    QSignalSpy renamed(&rig.tree, &PlaylistTreeWidget::sigUpdatePlaylistName);
    guitest::BoxHook boxes;
    // The answer is queued in advance for every row, since a box without one could block the test.
    // Rows that expect no box leave it unused, and runs() tells the two apart.
    boxes.push(guitest::BoxHook::Answer::Accept);
    QTreeWidgetItem* b = rig.playlist("PL2");
    // Notes the name before the edit. A refused rename needs it to put "b" back.
    rig.tree.slotPrepareEditItemName(b, 0);
    b->setText(0, name);
    if (taken) {
      QCOMPARE(b->text(0), QStringLiteral("b"));
      QCOMPARE(renamed.size(), 0);
      QCOMPARE(boxes.runs().size(), size_t(1));
      QCOMPARE(boxes.runs()[0].title, QStringLiteral("Infomation"));
      QCOMPARE(boxes.runs()[0].text, QStringLiteral("\"a\" already exists."));
      QCOMPARE(rig.manager.playlists.value("PL2")->name, QStringLiteral("b"));
    } else {
      QCOMPARE(boxes.runs().size(), size_t(0));
      QCOMPARE(renamed.size(), 1);
      QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("PL2"));
      QCOMPARE(rig.manager.playlists.value("PL2")->name, name);
    }
  }

  void drops_data() {
    QTest::addColumn<QString>("dragged");  // "f<id>" or "p<id>"
    QTest::addColumn<QString>("target");   // "root", "f<id>" or "p<id>"
    QTest::addColumn<QString>("parentAfter");  // id of the parent afterwards ("" root)
    QTest::addColumn<QString>("signalled");  // the folder id sigChangePLParent carried, "-" for none
    QTest::addColumn<QString>("box");
    QTest::newRow("onto its own folder") << "pPL1" << "f1" << "1" << "-" << "";
    QTest::newRow("onto a playlist") << "pPL1" << "pPL2" << "1" << "-" << "";
    // The empty text under signalled is the root's id, so one signal is expected here. That is
    // different from "-", which expects none.
    QTest::newRow("onto the root") << "pPL1" << "root" << "" << "" << "";
    QTest::newRow("folder into another") << "f2" << "f4" << "4" << "4" << "";
    QTest::newRow("folder onto itself") << "f1" << "f1" << "" << "-" << "";
    // Folder 3 lies in 2, which lies in 1. Moving 1 into 3 would form a loop cut off from the
    // root.
    QTest::newRow("folder into its own subtree") << "f1" << "f3" << "" << "-" << "";
    QTest::newRow("same name in the destination") << "pPL1" << "f4" << "1" << "-"
                                                   << "\"p1\" already exists in the destination folder.";
  }

  void drops() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, parentAfter);
    QFETCH(QString, signalled);
    QFETCH(QString, box);
    TreeRig rig;
    // 1 ⊃ 2 ⊃ 3, and 4 holding a playlist "p1" like PL1 in 1.
    rig.build({{"", "1", "one"}, {"1", "2", "two"}, {"2", "3", "three"}, {"", "4", "four"}},
              {{"p1", "PL1", "1"}, {"p2", "PL2", ""}, {"p1", "PL3", "4"}});
    // Rows inside collapsed folders have no rectangle, and the drag positions below are taken from
    // rectangles.
    rig.tree.expandAll();
    QVERIFY(boardtest::showActive(&rig.tree));
    auto item = [&rig](const QString& key) -> QTreeWidgetItem* {
      if (key == "root") return rig.tree.rootItem();
      return key.startsWith('f') ? rig.folder(key.mid(1)) : rig.playlist(key.mid(1));
    };
    QTreeWidgetItem* source = item(dragged);
    QTreeWidgetItem* destination = item(target);
    // startDrag is given no item, so the one to drag must be made current first.
    rig.tree.setCurrentItem(source);
    QSignalSpy moved(&rig.tree, &PlaylistTreeWidget::sigChangePLParent);
    guitest::BoxHook boxes;
    boxes.push(guitest::BoxHook::Answer::Accept);
    bool entered = false;
    bool acceptedOver = false;
    // Replaces the drag's own event loop, which would wait for a real mouse. A QCOMPARE that fails
    // in here returns from the lambda only: the drop is skipped and the test body carries on.
    rig.tree.dragRunner = [&](QDrag* drag) {
      const QPoint at = rig.centre(destination);
      entered = boardtest::dragEnter(rig.tree.viewport(), at, drag->mimeData(), Qt::MoveAction);
      acceptedOver = boardtest::dragMove(rig.tree.viewport(), at, drag->mimeData(), Qt::MoveAction);
      QCOMPARE(rig.tree.dropHoverPos(), at);
      // Sent even where the move was refused, which a real drag would normally not do, so the drop
      // handler's own checks are tested as well.
      boardtest::drop(rig.tree.viewport(), at, drag->mimeData(), Qt::MoveAction);
    };
    rig.tree.startDrag(Qt::MoveAction);
    // Entering is accepted in every row because it depends on the payload. The item under the
    // pointer counts only from the move on.
    QVERIFY(entered);
    // A playlist over its own folder, or over one holding its name, is still accepted here; the
    // drop then changes nothing. f3 can be ruled out by name only because its one row drags f1, a
    // folder above it.
    QCOMPARE(acceptedOver, target == "root" || (target.startsWith('f') && target != dragged && target != "f3"));
    QCOMPARE(rig.tree.dropHoverPos(), QPoint(-1, -1));
    // source still points to the same item after a move, so items must be moved and not recreated.
    // The root's id is the empty text.
    QCOMPARE(PlaylistTreeWidget::idOf(source->parent()), parentAfter);
    if (signalled == "-") {
      QCOMPARE(moved.size(), 0);
    } else {
      QCOMPARE(moved.size(), 1);
      QCOMPARE(moved.at(0).at(0).toString(), PlaylistTreeWidget::idOf(source));
      QCOMPARE(moved.at(0).at(1).toString(), signalled);
      QCOMPARE(rig.tree.currentItem(), source);
    }
    // The manager holds the parent id of playlists only, so the folder rows have nothing to
    // compare here.
    if (dragged == "pPL1") QCOMPARE(rig.manager.playlists.value("PL1")->parentId, parentAfter);
    if (box.isEmpty()) {
      QCOMPARE(boxes.runs().size(), size_t(0));
    } else {
      QCOMPARE(boxes.runs().size(), size_t(1));
      QCOMPARE(boxes.runs()[0].title, QStringLiteral("Infomation"));
      QCOMPARE(boxes.runs()[0].text, box);
    }
    // A moved folder keeps its subtree.
    if (dragged == "f2") QCOMPARE(rig.folder("3")->parent(), source);
  }

  void payloadsNotStartedHereAreIgnored() {
    TreeRig rig;
    rig.build({{"", "1", "one"}}, {{"p", "PL1", "1"}});
    rig.tree.expandAll();
    QVERIFY(boardtest::showActive(&rig.tree));
    QTreeWidgetItem* p = rig.playlist("PL1");
    const QPoint root = rig.centre(rig.tree.rootItem());
    QSignalSpy moved(&rig.tree, &PlaylistTreeWidget::sigChangePLParent);

    // Another source offering the format with a real item's identity.
    QMimeData foreign;
    // The payload is byte for byte what a drag of p would carry, an item's address as a qint64.
    // Only the fact that the tree did not start the drag can cause the refusal.
    boardtest::setIdentity(foreign, PlaylistTreeWidget::kDragFormat,
                           static_cast<qint64>(reinterpret_cast<std::uintptr_t>(p)));
    QVERIFY(!boardtest::dragEnter(rig.tree.viewport(), root, &foreign, Qt::MoveAction));
    QVERIFY(!boardtest::dragMove(rig.tree.viewport(), root, &foreign, Qt::MoveAction));
    QVERIFY(!boardtest::drop(rig.tree.viewport(), root, &foreign, Qt::MoveAction));

    // A drag started here whose value names none of the tree's items: an
    // address that, taken as one, would be read out of bounds.
    rig.tree.setCurrentItem(p);
    // The block stays allocated until the test ends, so no tree item can get the same address by
    // chance.
    auto bogus = std::make_unique<char[]>(8);
    // The value is swapped after the tree has started the drag. The tree therefore takes the drag
    // as its own, and only the check of the value is left to stop it.
    rig.tree.dragRunner = [&](QDrag* drag) {
      boardtest::setIdentity(*drag->mimeData(), PlaylistTreeWidget::kDragFormat,
                             static_cast<qint64>(reinterpret_cast<std::uintptr_t>(bogus.get())));
      boardtest::dragEnter(rig.tree.viewport(), root, drag->mimeData(), Qt::MoveAction);
      boardtest::drop(rig.tree.viewport(), root, drag->mimeData(), Qt::MoveAction);
    };
    rig.tree.startDrag(Qt::MoveAction);
    QCOMPARE(moved.size(), 0);
    QCOMPARE(p->parent(), rig.folder("1"));
  }

  void deleteFolderRemovesEveryPlaylistBelowInOneCall() {
    TreeRig rig;
    rig.build({{"", "1", "one"}, {"1", "2", "two"}, {"2", "3", "three"}},
              {{"p1", "PL1", "1"}, {"p3", "PL3", "3"}, {"top", "PL2", ""}});
    rig.tree.expandAll();
    // The current item lies inside the folder to be deleted, so the tree has to find a new one:
    // the root, announced by a single sigShowFolder.
    rig.tree.setCurrentItem(rig.playlist("PL3"));
    QSignalSpy removed(&rig.tree, &PlaylistTreeWidget::sigRemovePlaylists);
    QSignalSpy folderShown(&rig.tree, &PlaylistTreeWidget::sigShowFolder);
    rig.choose(rig.folder("1"), "Delete Folder");
    QCOMPARE(removed.size(), 1);
    QStringList ids = removed.at(0).at(0).toStringList();
    // The order of the ids in the signal is not part of what is tested, so they are sorted before
    // comparing.
    ids.sort();
    QCOMPARE(ids, (QStringList{"PL1", "PL3"}));
    QCOMPARE(folderShown.size(), 1);
    QCOMPARE(rig.tree.currentItem(), rig.tree.rootItem());
    QVERIFY(rig.folder("1") == nullptr && rig.folder("3") == nullptr && rig.playlist("PL3") == nullptr);
    QCOMPARE(rig.manager.playlists.keys(), (QStringList{"PL2"}));
    QCOMPARE(rig.tree.collectFolders().size(), 0);

    // Deleting a single playlist uses a different signal from deleting a folder, with one id
    // instead of a list.
    QSignalSpy removedOne(&rig.tree, &PlaylistTreeWidget::sigRemovePlaylist);
    rig.choose(rig.playlist("PL2"), "Delete EDL");
    QCOMPARE(removedOne.size(), 1);
    QCOMPARE(removedOne.at(0).at(0).toString(), QStringLiteral("PL2"));
    QCOMPARE(rig.tree.rootItem()->childCount(), 0);
    QVERIFY(rig.manager.playlists.isEmpty());
  }

  void duplicateSharesItemsAndShowsTheCopy() {
    TreeRig rig;
    rig.build({{"", "1", "one"}}, {{"cut", "PL1", "1"}});
    rig.manager.playlists.value("PL1")->appendItem(PlaylistItem());
    // build() brings its own ids, so the counter is set by hand. lastId is the next number to give
    // out: 2 makes the copy PL2.
    rig.manager.lastId = 2;
    QSignalSpy duplicated(&rig.tree, &PlaylistTreeWidget::sigDuplicatePL);
    QSignalSpy shown(&rig.tree, &PlaylistTreeWidget::sigShowPlaylist);
    rig.tree.expandAll();
    rig.choose(rig.playlist("PL1"), "Duplicate EDL");
    QCOMPARE(duplicated.size(), 1);
    QCOMPARE(duplicated.at(0).at(0).toString(), QStringLiteral("PL1"));
    QCOMPARE(duplicated.at(0).at(1).toString(), QStringLiteral("PL2"));
    QCOMPARE(shown.last().at(0).toString(), QStringLiteral("PL2"));
    QCOMPARE(rig.playlist("PL2")->text(0), QStringLiteral("cut(2)"));
    QCOMPARE(rig.playlist("PL2")->parent(), rig.folder("1"));
    const auto copy = rig.manager.playlists.value("PL2");
    QCOMPARE(copy->parentId, QStringLiteral("1"));
    // The same item object sits in both playlists, so a change to an item through one of them
    // shows in the other.
    QCOMPARE(copy->items.value(0).data(), rig.manager.playlists.value("PL1")->items.value(0).data());
  }

  void playEmitsClearThenThePlaylist() {
    TreeRig rig;
    rig.build({{"", "1", "one"}}, {{"p", "PL1", ""}});
    QStringList log;
    // Both signals write to one log because their order matters, and two separate spies could not
    // show it. A folder or the root only clears: three calls give three "clear" and one "play".
    QObject::connect(&rig.tree, &PlaylistTreeWidget::sigClearPlayPos, [&log] { log << "clear"; });
    QObject::connect(&rig.tree, &PlaylistTreeWidget::sigPlayPl, [&log](const QString& id) { log << "play " + id; });
    rig.tree.setCurrentItem(rig.playlist("PL1"));
    rig.tree.slotPlay();
    rig.tree.setCurrentItem(rig.folder("1"));
    rig.tree.slotPlay();
    rig.tree.setCurrentItem(rig.tree.rootItem());
    rig.tree.slotPlay();
    QCOMPARE(log, (QStringList{"clear", "play PL1", "clear", "clear"}));
  }

  void hoverFillsTheFolderUnderADrag() {
    TreeRig rig;
    QPalette palette = rig.tree.palette();
    // With a black base the fill is easy to predict: white at alpha 150 gives 255 * 150 / 255 =
    // 150 in each channel.
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(220, 220, 220));
    rig.tree.setPalette(palette);
    rig.build({{"", "1", "hovered"}, {"", "2", "other"}}, {{"p", "PL1", ""}});
    QVERIFY(boardtest::showActive(&rig.tree));
    // Keeps the selection colour off both folder rows, which are sampled below.
    rig.tree.setCurrentItem(rig.playlist("PL1"));
    // Right-hand end of a row, clear of icon and text, in the tree's grab.
    auto rowEnd = [&rig](const QString& id) {
      const QRect row = rig.tree.visualItemRect(rig.folder(id));
      // Row rectangles are in viewport coordinates but the picture is of the whole tree, header
      // and frame included, so the point has to be converted.
      return rig.tree.viewport()->mapTo(&rig.tree, QPoint(row.right() - 4, row.center().y()));
    };
    QImage during;
    rig.tree.dragRunner = [&](QDrag* drag) {
      // The drag picture: the row's size on black, the name in light grey.
      const QImage picture = drag->pixmap().toImage();
      QCOMPARE(picture.size(), rig.tree.visualItemRect(rig.playlist("PL1")).size());
      QCOMPARE(picture.pixelColor(picture.width() - 1, picture.height() - 1), QColor(0, 0, 0));
      // The brightest pixel right of the icon is the text's (220, 220, 220),
      // or a little less where a glyph covers a pixel only in part.
      int brightest = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.height() + 3; x < picture.width(); ++x)
          brightest = std::max(brightest, picture.pixelColor(x, y).red());
      QVERIFY2(brightest >= 150 && brightest <= 222, qPrintable(QString::number(brightest)));
      const QPoint at = rig.centre(rig.folder("1"));
      boardtest::dragEnter(rig.tree.viewport(), at, drag->mimeData(), Qt::MoveAction);
      QVERIFY(boardtest::dragMove(rig.tree.viewport(), at, drag->mimeData(), Qt::MoveAction));
      // The picture must be taken while the drag hovers, as leaving removes the fill. It is
      // examined only after the drag has returned.
      during = guitest::grabShot(&rig.tree, "during");
      boardtest::dragLeave(rig.tree.viewport());
    };
    rig.tree.startDrag(Qt::MoveAction);
    // Stays null if a check inside the runner failed and returned early, or if startDrag never
    // called the runner.
    QVERIFY(!during.isNull());
    // White at alpha 150 over black.
    QVERIFY2(guitest::pixelNear(during, rowEnd("1"), QColor(150, 150, 150), 3),
             qPrintable(guitest::describePixel(during, rowEnd("1"))));
    QVERIFY2(guitest::pixelNear(during, rowEnd("2"), QColor(0, 0, 0), 3),
             qPrintable(guitest::describePixel(during, rowEnd("2"))));
    const QImage after = guitest::grabShot(&rig.tree, "after");
    QVERIFY2(guitest::pixelNear(after, rowEnd("1"), QColor(0, 0, 0), 3),
             qPrintable(guitest::describePixel(after, rowEnd("1"))));
  }
};

// Lets the test program create this test without seeing its class. The caller owns the object.
std::unique_ptr<QObject> makePlaylistTreeTest() { return std::make_unique<PlaylistTreeTest>(); }

#include "PlaylistTreeTest.moc"
