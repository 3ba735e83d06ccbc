// The EDL table joined to the real playlist manager the way the main window
// joins them: an EDL's events through slotAddUnlinkClips, record start,
// sorting, removal and the lookup of unlinked items.
#include "TableTests.h"

#include "GuiTest.h"

#include "Engine/Playlist/playlistmanager.h"

#include <QSignalSpy>

using namespace edltable;

namespace {

// Every override is empty, so the manager can call its storyboard freely while the test needs no
// storyboard widgets. What the tests see comes from the table and the playlist alone.
class QuietStoryboard : public IPlaylistStoryboard {
 public:
  void initItemWidgets(int) override {}
  void showPlaylist(const QSharedPointer<Playlist>&) override {}
  void clearItems() override {}
  void setPlaylistId(const QString&) override {}
  void selectItem(int) override {}
  void setCurrentItem(int) override {}
  void updatePlaylistItem(int, PlaylistItem*) override {}
};

// A host without a player: hasPlayer is false, playerMode 0 and playerClip null, so callers get
// fixed answers and calls that would change the current playlist or clip have no effect.
class NoPlayerHost : public IPlaylistHost {
 public:
  void setCurrentPlaylist(QWeakPointer<Playlist>) override {}
  void setCurPLItem(QWeakPointer<Playlist>, int) override {}
  void clearCurrentClip(int) override {}
  bool hasPlayer() const override { return false; }
  int playerMode() const override { return 0; }
  CClipDataNotifier* playerClip() const override { return nullptr; }
};

// Holds a manager and a table window with signals connected in both directions. Members are
// destroyed in reverse order, so the window goes first, then the manager, and the storyboard and
// host whose addresses the manager was given outlive it.
struct Joined {
  Joined() {
    manager.setStoryboard(&storyboard);
    manager.setHost(&host);
    PlaylistManager* m = &manager;
    CEDLImport* w = &window;
    QObject::connect(m, &PlaylistManager::sigInit, w, &CEDLImport::slotInit);
    QObject::connect(m, &PlaylistManager::sigUpdateEdlRowCount, w, &CEDLImport::slotUpdateEdlRowCount);
    QObject::connect(m, &PlaylistManager::sigRemoveEdlItem, w, &CEDLImport::slotRemoveEdlItem);
    QObject::connect(m, &PlaylistManager::sigMoveEdlItem, w, &CEDLImport::slotMoveEdlItem);
    QObject::connect(m, &PlaylistManager::sigClearEdlItem, w, &CEDLImport::slotClearEdlItem);
    // The signal and the slot each have two overloads, one for EDL data and one for a clip, so
    // both ends must be named with qOverload. Both pairs are connected because a row can be filled
    // either way.
    QObject::connect(m, qOverload<int, EdlItemData, PlaylistItem*>(&PlaylistManager::sigUpdateEdlItem), w,
                     qOverload<int, EdlItemData, PlaylistItem*>(&CEDLImport::slotUpdateEdlItem));
    QObject::connect(m, qOverload<int, CClipDataNotifier*, PlaylistItem*>(&PlaylistManager::sigUpdateEdlItem), w,
                     qOverload<int, CClipDataNotifier*, PlaylistItem*>(&CEDLImport::slotUpdateEdlItem));
    QObject::connect(m, &PlaylistManager::sigUpdateEdlTc, w, qOverload<int, CClipDataNotifier*>(&CEDLImport::slotUpdateEdlTc));
    QObject::connect(m, &PlaylistManager::sigUpdateEdlPlaylistItem, w, &CEDLImport::slotUpdateEdlPlaylistItem);
    // A direct connection runs the manager's slot inside the emit, so the window can go on with
    // the answer as soon as the emit returns. A queued call would come too late for that.
    QObject::connect(w, &CEDLImport::sigGetRecIn, m, &PlaylistManager::slotGetRecIn, Qt::DirectConnection);
    QObject::connect(w, &CEDLImport::sigGetUnlinkClipIndex, m, &PlaylistManager::slotGetUnlinkClipIndex,
                     Qt::DirectConnection);
    QObject::connect(w, &CEDLImport::sigSortPlaylistItem, m, &PlaylistManager::slotSortPlaylistItem);
    // The playlist is added and shown only after the connections stand, so whatever the manager
    // signals from here on reaches the window. The returned id is the key for the later lookups.
    id = manager.slotAddPlaylist(QStringLiteral("0"), QStringLiteral("edl"), QString());
    manager.slotShowPlaylist(id);
  }

  // Turns each event into a PlaylistItem through applyEdlData and hands the whole list over in one
  // call. The list is always added with the 24-frame mode, even though an event carries a mode of
  // its own.
  void import(const QList<EdlItemData>& events, const QString& recIn) {
    QList<PlaylistItem> items;
    for (const EdlItemData& e : events) {
      PlaylistItem item;
      item.applyEdlData(e);
      items.append(item);
    }
    manager.slotAddUnlinkClips(items, corvel::FRAMEMODE_24, recIn, QStringLiteral("cut.edl"));
  }

  // Looks the playlist up afresh on each call; value() gives a null pointer if the id is not in
  // the map.
  QSharedPointer<Playlist> playlist() const { return manager.playlists.value(id); }

  QString text(int row, int column) const { return window.table()->item(row, column)->text(); }

  // Declared before the manager on purpose: the manager keeps being served by these two objects
  // until it is destroyed itself.
  QuietStoryboard storyboard;
  NoPlayerHost host;
  PlaylistManager manager;
  CEDLImport window;
  QString id;
};

}  // namespace

class TableManagerTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Follows one import through a sort and a removal, checking after each step that the window's
  // rows and the playlist's items still agree and that the record times are reckoned again from
  // 10:00:00:00.
  void importSortAndRemove() {
    Joined j;
    j.import({edlEvent("B001", "00:00:10:00", "00:00:12:00"), edlEvent("A001", "00:00:00:00", "00:00:01:00"),
              edlEvent("C001", "00:00:05:00", "00:00:05:12", corvel::FRAMEMODE_24, "48")},
             QStringLiteral("10:00:00:00"));
    QCOMPARE(j.window.table()->rowCount(), 3);
    QCOMPARE(j.text(0, CEDLImport::ColRecIn), QStringLiteral("10:00:00:00"));
    // The lengths add up to 2:00 for B001, 1:00 for A001 and 0:06 for C001, whose 12 source frames
    // at speed 48 in a 24-frame mode take 6 record frames.
    QCOMPARE(j.text(2, CEDLImport::ColRecOut), QStringLiteral("10:00:03:06"));
    QCOMPARE(j.playlist()->items.at(2)->recordOut, tcOf("10:00:03:06", corvel::FRAMEMODE_24));

    j.window.slotHeaderClikced(CEDLImport::ColReel);
    QStringList reels;
    for (const auto& item : j.playlist()->items) reels.append(item->edlData.reelName);
    QCOMPARE(reels, QStringList({"A001", "B001", "C001"}));
    // Compares addresses, not contents: after a sort each row must point at the very item now
    // standing at its position, or later edits would reach the wrong event.
    for (int i = 0; i < 3; ++i) QCOMPARE(j.window.rows().at(i)->playlistItem, j.playlist()->items.at(i).data());
    // A001 is now first and lasts one second, so the record times follow the new order and did not
    // travel with the rows.
    QCOMPARE(j.text(0, CEDLImport::ColRecOut), QStringLiteral("10:00:01:00"));

    j.manager.slotRemovePlaylistItem(j.id, 0);
    QCOMPARE(j.window.table()->rowCount(), 2);
    QCOMPARE(j.text(0, CEDLImport::ColNumber), QStringLiteral("001"));
    QCOMPARE(j.text(0, CEDLImport::ColReel), QStringLiteral("B001"));
    // With A001 gone, B001 runs from 10:00:00:00 to 10:00:02:00 and C001 adds its 6 frames, which
    // gives 10:00:02:06.
    QCOMPARE(j.text(1, CEDLImport::ColRecOut), QStringLiteral("10:00:02:06"));
  }

  // The manager's lookup finds only items without a clip: a linked row
  // relinked by hand is asked for by its own position instead.
  void handLinkThroughTheManagersLookup() {
    Joined j;
    j.window.setManualLink(true);
    j.import({edlEvent("A001", "00:00:00:00", "00:00:01:00"), edlEvent("A001", "00:00:00:00", "00:00:01:00")},
             QStringLiteral("01:00:00:00"));
    auto x = makeClip(QStringLiteral("/card/A001C001.MXF"));
    auto c = makeClip(QStringLiteral("/card/C010C001.MXF"));
    // Item 1 linked to x as the manager links it.
    PlaylistItem* item = j.playlist()->items.at(1).data();
    // The item gets its path and clip before the window is told, so both sides agree that row 1 is
    // linked when the relinking starts.
    item->path = x->clipPath();
    item->setClip(x.get());
    j.window.slotUpdateEdlItem(1, x.get(), item);
    j.window.slotUpdateEdlTc(1, x.get());
    CEDLImport::LinkHooks hooks;
    // Both hooks accept any clip for any event and reel, so the result depends only on which row
    // is chosen and not on matching rules.
    hooks.checkClipForEvent = [](CClipDataNotifier*, EDLTableItem*, QList<errorInfoList>&, bool&, bool&) { return true; };
    hooks.clipMatchesReel = [](CClipDataNotifier*, const QString&) { return true; };
    j.window.setLinkHooks(hooks);
    // Selects row 1 cell by cell, leaving out column 0, so the dropped clip is meant for that row
    // and not for the identical event in row 0.
    for (int col = 1; col < CEDLImport::kColumnCount; ++col) j.window.table()->item(1, col)->setSelected(true);
    QSignalSpy spy(&j.window, &CEDLImport::sigUpdatePlaylistItems);
    j.window.linkDroppedClips({c.get()});
    QCOMPARE(spy.count(), 1);
    // The signal carries the positions first and the new clip paths second, one path for the one
    // position.
    QCOMPARE(spy.at(0).at(0).value<QList<int>>(), QList<int>({1}));
    QCOMPARE(spy.at(0).at(1).toStringList(), QStringList({"/card/C010C001.MXF"}));
    // Item 0, unlinked and of the same name, was not claimed.
    QVERIFY(!j.playlist()->items.at(0)->linkClaimed);
  }
};

// The class is local to this source file, so it is handed out as a plain QObject owned by the
// caller.
std::unique_ptr<QObject> makeTableManagerTest() { return std::make_unique<TableManagerTest>(); }

#include "TableManagerTest.moc"
