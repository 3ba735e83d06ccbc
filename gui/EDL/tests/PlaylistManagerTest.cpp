// The playlist manager with recording fakes for the storyboard, the facade
// and player, and the clip-request side.
#include "PlaylistTests.h"

#include "GuiTest.h"

#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"

#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace pltest;

namespace {

// Joins a manager to its three fakes. The constructor body runs after the members exist, so the
// addresses it passes on refer to live objects.
struct Rig {
  Rig() {
    manager.setStoryboard(&storyboard);
    manager.setHost(&host);
    manager.setClipRequests(&requests);
  }
  PlaylistManager manager;
  RecordingStoryboard storyboard;
  RecordingHost host;
  RecordingRequests requests;
};

}  // namespace

class PlaylistManagerTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // An id supplied by the caller advances the counter too: PL1, PL2 and MINE leave lastId at 3.
  void ids() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    QCOMPARE(m.slotAddPlaylist("F1", "first", ""), QStringLiteral("PL1"));
    QCOMPARE(m.slotAddPlaylist("F1", "second", ""), QStringLiteral("PL2"));
    QCOMPARE(m.slotAddPlaylist("F1", "own", "MINE"), QStringLiteral("MINE"));
    QCOMPARE(m.lastId, 3);
    QCOMPARE(m.playlists.value("PL1")->recIn, QStringLiteral("01:00:00:00"));
    QCOMPARE(m.playlists.value("PL2")->parentId, QStringLiteral("F1"));
    // An existing id keeps its playlist and items.
    m.playlists.value("PL1")->appendItem(itemOf(0, 5));
    QCOMPARE(m.slotAddPlaylist("F9", "again", "PL1"), QStringLiteral("PL1"));
    QCOMPARE(m.playlists.value("PL1")->size(), 1);
    QCOMPARE(m.playlists.value("PL1")->name, QStringLiteral("first"));
    // Rename, move, duplicate; missing ids change nothing.
    m.slotUpdatePlaylistName("PL2", "renamed");
    m.slotChangePLParent("PL2", "F2");
    m.slotUpdatePlaylistName("NONE", "x");
    QCOMPARE(m.playlists.value("PL2")->name, QStringLiteral("renamed"));
    QCOMPARE(m.playlists.value("PL2")->parentId, QStringLiteral("F2"));
    QVERIFY(!m.playlists.contains("NONE"));
    // Duplicating shares the item records instead of copying them. The equal addresses prove it,
    // so an edit made through one playlist shows in the other.
    m.slotDuplicatePL("PL1", "PL2");
    QCOMPARE(m.playlists.value("PL2")->items.at(0).data(), m.playlists.value("PL1")->items.at(0).data());
    QCOMPARE(m.slotGetRecIn(), QStringLiteral("01:00:00:00"));
  }

  // The name format sets the length at which the reel name is cut: 8, 16 or 32 characters. The
  // file name is longer than 32, so even the last row loses its final "1" and the extension.
  void showingUnlinksVanishedFiles_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reel");
    QTest::newRow("CMX3600") << 0 << "A_VERY_L";
    QTest::newRow("File16") << 1 << "A_VERY_LONG_CLIP";
    QTest::newRow("File32") << 2 << "A_VERY_LONG_CLIP_NAME_FOR_REELS_";
  }
  // Shows a playlist with one item whose file is absent and one whose file exists. The first must
  // turn into an unlinked event that keeps its marks; the second must lead to a clip request.
  void showingUnlinksVanishedFiles() {
    QFETCH(int, format);
    QFETCH(QString, reel);
    Rig rig;
    PlaylistManager& m = rig.manager;
    m.edlNameFormat = format;
    const QString dir = home().path();
    const QString name = "A_VERY_LONG_CLIP_NAME_FOR_REELS_1.MXF";
    auto present = clipAt(dir + "/" + name);
    const QString id = m.slotAddPlaylist("0", "p", "");
    auto pl = m.playlists.value(id);
    pl->fps = static_cast<std::int32_t>(kMode);
    pl->orgEdlFileName = "cut.edl";
    PlaylistItem gone = itemOf(24, 48);
    // No file is created under this name, so the item counts as vanished when the playlist is
    // shown.
    gone.path = dir + "/" + name + ".gone";
    pl->appendItem(gone);
    PlaylistItem here = itemOf(0, 10);
    here.path = dir + "/" + name;
    pl->appendItem(here);
    // The spies have to exist before slotShowPlaylist, since a QSignalSpy records only what is
    // emitted after its construction.
    QSignalSpy fps(&m, &PlaylistManager::sigSetFPSText);
    QSignalSpy rows(&m, &PlaylistManager::sigUpdateEdlRowCount);
    // The signal is overloaded, so its argument types must be spelled out to pick the version with
    // the row number.
    QSignalSpy unlinked(&m, qOverload<int, EdlItemData, PlaylistItem*>(&PlaylistManager::sigUpdateEdlItem));
    QSignalSpy canPlay(&m, &PlaylistManager::sigCanPlay);
    QSignalSpy org(&m, &PlaylistManager::sigSetOrgEdlFileName);
    m.slotShowPlaylist(id);
    QCOMPARE(m.currentPlaylistId, id);
    // Showing emits the rate twice: first FRAMEMODE_NONE as a reset, then the rate stored in the
    // playlist. The order matters to a view that keeps the last value.
    QCOMPARE(fps.count(), 2);
    QCOMPARE(fps.at(0).at(0).value<corvel::FRAMEMODE>(), corvel::FRAMEMODE_NONE);
    QCOMPARE(fps.at(1).at(0).value<corvel::FRAMEMODE>(), kMode);
    QCOMPARE(org.at(0).at(0).toString(), QStringLiteral("cut.edl"));
    QCOMPARE(rows.at(0), (QVariantList{0, 2}));
    // The vanished item is now an unlinked EDL event.
    const auto first = pl->item(0);
    QVERIFY(first->path.isEmpty());
    // The event's file name is the last part of the old path, and the reel name is cut from it.
    // This keeps the item identifiable after its path is emptied.
    QCOMPARE(first->edlData.fileName, name + ".gone");
    QCOMPARE(first->edlData.reelName, reel);
    QCOMPARE(first->edlData.track, QStringLiteral("V"));
    QCOMPARE(first->edlData.edit, QStringLiteral("C"));
    QCOMPARE(first->edlData.srcIn, QString::fromStdWString(tc(24).GetString(true, false)));
    // The marks survive the unlinking as frame numbers, and the source texts are written from
    // them.
    QCOMPARE(first->inPoint.GetFrame(), 24u);
    QCOMPARE(first->outPoint.GetFrame(), 48u);
    QCOMPARE(first->clipName, reel);  // reel name unless the clip name is used
    QCOMPARE(unlinked.count(), 1);
    QCOMPARE(unlinked.at(0).at(0).toInt(), 0);
    // The present item keeps its path and gets its request.
    QCOMPARE(pl->item(1)->path, dir + "/" + name);
    QCOMPARE(pl->item(1)->edlData.reelName, reel);
    QCOMPARE(rig.storyboard.calls, QStringList{"show " + id});
    // Only the item with a file is waited for, so one request is pending and sigCanPlay reports
    // false until then.
    QCOMPARE(m.pendingCount, 1);
    QCOMPARE(canPlay.count(), 1);
    QCOMPARE(canPlay.at(0).at(0).toBool(), false);
    QCOMPARE(rig.requests.dispatched.size(), 1);
    // The request carries the playlist row, here 1, and not its position among the dispatched
    // requests, which would be 0.
    QCOMPARE(rig.requests.dispatched.at(0).index, 1);
    // The request bears the id of the current showing. Each slotShowPlaylist call below changes
    // that id, so requests of different showings can be told apart.
    QCOMPARE(rig.requests.dispatched.at(0).requestId, m.requestId);
    // Showing again with "" re-shows the current playlist in a new generation.
    const QUuid before = m.requestId;
    m.slotShowPlaylist(QString());
    QCOMPARE(m.currentPlaylistId, id);
    QVERIFY(m.requestId != before);
    // Both showings drop earlier requests, the first one included. Each then dispatches one,
    // because item 0 has no path any more.
    QCOMPARE(rig.requests.drops, 2);
    QCOMPARE(rig.requests.dispatched.size(), 2);
  }

  // useClipName makes the unlinked item show its file name in place of the reel name. applyEdlData
  // alone sets clipName to the reel name, so the expected "file.mxf" has to come from the showing.
  void clipNameOfUnlinkedItems() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    m.useClipName = true;
    const QString id = m.slotAddPlaylist("0", "p", "");
    PlaylistItem item;
    EdlItemData data;
    data.fileName = "file.mxf";
    data.reelName = "REEL";
    item.applyEdlData(data);
    m.playlists.value(id)->appendItem(item);
    QSignalSpy canPlay(&m, &PlaylistManager::sigCanPlay);
    m.slotShowPlaylist(id);
    QCOMPARE(m.playlists.value(id)->item(0)->clipName, QStringLiteral("file.mxf"));
    QCOMPARE(canPlay.count(), 0);  // nothing to open
    QVERIFY(rig.requests.dispatched.isEmpty());
  }

  void removingTheShownPlaylistClearsTheViews() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    const QString a = m.slotAddPlaylist("0", "a", "");
    const QString b = m.slotAddPlaylist("0", "b", "");
    m.slotShowPlaylist(a);
    // Showing a playlist is itself recorded by the storyboard. Emptying the list leaves only the
    // calls made by the removals.
    rig.storyboard.calls.clear();
    QSignalSpy cleared(&m, &PlaylistManager::sigClearEdlItem);
    m.slotRemovePlaylist(b);  // another playlist: views stay
    QCOMPARE(cleared.count(), 0);
    QVERIFY(rig.storyboard.calls.isEmpty());
    QCOMPARE(m.currentPlaylistId, a);
    // The unknown id "x" is passed over and does not stop the removal of the playlist after it.
    // The views are cleared once, for the shown playlist.
    m.slotRemovePlaylists({"x", a});
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(rig.storyboard.calls, QStringList{"clear"});
    QVERIFY(m.currentPlaylistId.isEmpty());
    QVERIFY(m.playlists.isEmpty());
    // With no current playlist the current-playlist slots do nothing.
    m.slotSortPlaylistItem({0});
    m.slotClearPlayPos();
    QCOMPARE(rig.storyboard.calls, QStringList{"clear"});
  }

  // Expected host calls when row 0, which holds the shown clip, is removed. Without a player
  // nothing is called; with one the player is cleared, and in mode 2 the remaining playlist is
  // played again.
  void removingTheLastItem_data() {
    QTest::addColumn<bool>("player");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("hostCalls");
    QTest::newRow("no player") << false << 0 << QStringList{};
    QTest::newRow("single clip shown") << true << 1 << QStringList{"clear 1"};
    QTest::newRow("playlist playing") << true << 2 << QStringList{"clear 1", "play PL1"};
  }
  void removingTheLastItem() {
    QFETCH(bool, player);
    QFETCH(int, mode);
    QFETCH(QStringList, hostCalls);
    Rig rig;
    PlaylistManager& m = rig.manager;
    rig.host.player = player;
    rig.host.mode = mode;
    const QString id = m.slotAddPlaylist("0", "p", "");
    auto pl = m.playlists.value(id);
    CClipDataNotifier shown;
    CClipDataNotifier other;
    // The host reports item a's clip as the one on screen, so removing row 0 takes away the clip
    // being shown.
    rig.host.shown = &shown;
    PlaylistItem a = itemOf(0, 10);
    a.clip = &shown;
    PlaylistItem b = itemOf(0, 10);
    b.clip = &other;
    pl->appendItem(a);
    pl->appendItem(b);
    pl->fps = static_cast<std::int32_t>(kMode);
    pl->resolution = "1920x1080";
    pl->highFrameRate = true;
    m.slotShowPlaylist(id);
    // Created after the showing, which emits sigSetFPSText itself and would spoil the zero
    // expected after the first removal.
    QSignalSpy fps(&m, &PlaylistManager::sigSetFPSText);
    QSignalSpy removed(&m, &PlaylistManager::sigRemoveEdlItem);
    // Row 5 does not exist. The single removal signal counted below therefore belongs to the next
    // call.
    m.slotRemovePlaylistItem(id, 5);  // outside: nothing
    m.slotRemovePlaylistItem(id, 0);
    QCOMPARE(pl->size(), 1);
    QCOMPARE(removed.count(), 1);
    // One item is left, so the playlist keeps its rate. Only removal of the last item resets it.
    QCOMPARE(fps.count(), 0);
    QCOMPARE(rig.host.calls, hostCalls);
    rig.host.calls.clear();
    m.slotRemovePlaylistItem(id, 0);
    QCOMPARE(pl->size(), 0);
    QCOMPARE(fps.count(), 1);
    QCOMPARE(fps.at(0).at(0).value<corvel::FRAMEMODE>(), corvel::FRAMEMODE_NONE);
    // An empty playlist has no format: rate, resolution and the high frame rate flag are reset
    // together, and the views are told FRAMEMODE_NONE.
    QCOMPARE(pl->fps, 0);
    QVERIFY(pl->resolution.isEmpty() && !pl->highFrameRate);
  }

  // A cue needs both a player and playlist mode, and is sent as a frame on the playlist's timeline
  // and not as a row number.
  void cueupOnlyInPlaylistMode() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    const QString id = m.slotAddPlaylist("0", "p", "");
    m.playlists.value(id)->appendItem(itemOf(0, 10));
    m.playlists.value(id)->appendItem(itemOf(0, 20));
    m.slotShowPlaylist(id);
    QSignalSpy cueup(&m, &PlaylistManager::sigCueup);
    rig.host.mode = 1;
    m.slotCueupToItem(1);
    QCOMPARE(cueup.count(), 0);
    rig.host.mode = 2;
    m.slotCueupToItem(1);
    QCOMPARE(cueup.count(), 1);
    // Row 1 starts where row 0 ends. Row 0 runs from 0 to 10, so the cue goes to frame 10.
    QCOMPARE(cueup.at(0).at(0).toInt(), 10);
    // The mode is still 2, so the absent player alone holds back the signal.
    rig.host.player = false;
    m.slotCueupToItem(1);
    QCOMPARE(cueup.count(), 1);
  }

  void playingAndMoving() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    // The handle is kept by the manager and reaches a clip when it is played, which is checked on
    // the clip below.
    m.slotHandle(12);
    const QString id = m.slotAddPlaylist("0", "p", "");
    auto pl = m.playlists.value(id);
    CClipDataNotifier clip;
    PlaylistItem a = itemOf(0, 10);
    a.clip = &clip;
    a.edlData.reelName = "A";
    pl->appendItem(a);
    PlaylistItem b = itemOf(0, 10);
    b.edlData.reelName = "B";
    pl->appendItem(b);
    m.slotShowPlaylist(id);
    QSignalSpy viewer(&m, &PlaylistManager::sigShowViewer);
    // Row 1 has no clip, so this emits nothing. The one viewer signal comes from the next call,
    // which names only a row and uses the shown playlist.
    m.slotPlayItem(id, 1);  // no clip: nothing
    m.slotPlayPLItem(0);
    QCOMPARE(viewer.count(), 1);
    QCOMPARE(clip.edlViewHandle(), 12u);
    QCOMPARE(rig.host.calls, QStringList{"item " + id + " 0"});
    rig.host.calls.clear();
    QSignalSpy moved(&m, &PlaylistManager::sigMoveEdlItem);
    // Playlist mode must be set before the move, because it is what makes the host play the
    // playlist again in its new order.
    rig.host.mode = 2;
    m.slotMovePlaylistItem(id, 0, 1);
    QCOMPARE(pl->item(1)->edlData.reelName, QStringLiteral("A"));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(2).value<PlaylistItem>().edlData.reelName, QStringLiteral("A"));
    QCOMPARE(rig.host.calls, QStringList{"play " + id});
    // With two items the valid targets are 0 and 1. A target equal to the count is refused, and no
    // move is signalled.
    m.slotMovePlaylistItem(id, 0, 2);  // outside
    QCOMPARE(moved.count(), 1);
    rig.storyboard.calls.clear();
    m.slotClearPlayPos();
    QCOMPARE(rig.storyboard.calls, QStringList{"select 0"});
    m.slotShowFolder();
    QVERIFY(m.currentPlaylistId.isEmpty());
    // Leaving for the folder view clears the storyboard and then passes it an empty id, hence the
    // entry that ends in a blank.
    QCOMPARE(rig.storyboard.calls, (QStringList{"select 0", "clear", "id "}));
  }

  void currentItemDefaultsAndCopySources() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    // Without a current playlist the getters return neutral values: no colour record, no flip and
    // 100, which is also what a new item starts with.
    QCOMPARE(m.currentItemColorParam(0), nullptr);
    QCOMPARE(m.currentItemFlip(0), corvel::FLIP_TYPE_NONE);
    QCOMPARE(m.currentItemAnamorphic(0), 100u);
    m.slotAddPlaylist("0", "1", "");
    m.slotAddPlaylist("0", "2", "");
    const QString third = m.slotAddPlaylist("0", "3", "");
    PlaylistItem item = itemOf(0, 10);
    item.flip = corvel::FLIP_TYPE_HORIZONTAL;
    item.anamorphic = 200;
    m.playlists.value(third)->appendItem(item);
    m.slotShowPlaylist(third);
    QCOMPARE(m.currentItemFlip(0), corvel::FLIP_TYPE_HORIZONTAL);
    QCOMPARE(m.currentItemAnamorphic(0), 200u);
    // The getter hands out the address of the record inside the item and not a copy, so a write
    // through it changes the playlist.
    QCOMPARE(m.currentItemColorParam(0), &m.playlists.value(third)->item(0)->colorParam);
    QCOMPARE(m.currentItemColorParam(1), nullptr);
    QCOMPARE(m.currentItemFlip(1), corvel::FLIP_TYPE_NONE);
    QCOMPARE(m.currentItemAnamorphic(1), 100u);
    // The source is given by number: 3 stands for the playlist with the generated id PL3, and 0
    // for its row. Both must exist at the time of the call.
    QVERIFY(m.isCopySourceValid(3, 0));
    QVERIFY(!m.isCopySourceValid(3, 1));
    m.slotRemovePlaylist(third);
    QVERIFY(!m.isCopySourceValid(3, 0));
    m.slotAddPlaylist("0", "own", "OWN");
    m.playlists.value("OWN")->appendItem(item);
    // OWN has an item in row 0, yet its id carries no generated number, so the number 0 does not
    // reach it.
    QVERIFY(!m.isCopySourceValid(0, 0));
  }

  void dropCondition() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    DropCondition untouched;
    // An arbitrary marker value: finding it again shows that the slot left the argument alone.
    untouched.clipType = 9;
    m.slotGetDropCondition(untouched);  // no current playlist
    QCOMPARE(untouched.clipType, 9);
    const QString id = m.slotAddPlaylist("0", "p", "");
    m.slotShowPlaylist(id);
    QSignalSpy fps(&m, &PlaylistManager::sigSetFPSText);
    m.slotSetDropCondition(DropCondition{static_cast<std::int32_t>(kMode), 18, "3840x2160", true});
    QCOMPARE(fps.count(), 1);
    QCOMPARE(fps.at(0).at(0).value<corvel::FRAMEMODE>(), kMode);
    DropCondition read;
    m.slotGetDropCondition(read);
    QCOMPARE(read.frameMode, static_cast<std::int32_t>(kMode));
    QCOMPARE(read.clipType, 18);
    QCOMPARE(read.resolution, QStringLiteral("3840x2160"));
    QVERIFY(read.highFrameRate);
    // The clip type of the drop condition is stored as the playlist's codecType, so changing one
    // changes what the other reads.
    QCOMPARE(m.playlists.value(id)->codecType, 18);
  }

  void sortingRewritesTheRows() {
    Rig rig;
    PlaylistManager& m = rig.manager;
    const QString id = m.slotAddPlaylist("0", "p", "");
    for (const char* name : {"A", "B", "C"}) {
      PlaylistItem item = itemOf(0, 1);
      // Only the reel name is set here. The rows are checked by clipName, which takes its value
      // from the reel name when no clip name is in use.
      item.edlData.reelName = name;
      m.playlists.value(id)->appendItem(item);
    }
    m.slotShowPlaylist(id);
    rig.storyboard.calls.clear();
    QSignalSpy rows(&m, &PlaylistManager::sigUpdateEdlPlaylistItem);
    // The list says which old row goes to each new place: {2, 0, 1} turns A, B, C into C, A, B.
    // All three rows are sent again, even though they only changed places.
    m.slotSortPlaylistItem({2, 0, 1});
    QCOMPARE(rows.count(), 3);
    QCOMPARE(rows.at(0).at(1).value<PlaylistItem*>()->clipName, QStringLiteral("C"));
    QCOMPARE(rig.storyboard.calls, QStringList{"show " + id});
    QVERIFY(rig.host.calls.isEmpty());  // not in playlist mode: no replay
  }
};

std::unique_ptr<QObject> makePlaylistManagerTest() { return std::make_unique<PlaylistManagerTest>(); }

#include "PlaylistManagerTest.moc"
