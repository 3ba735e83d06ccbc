// The storyboard with a real playlist manager: press and focus, internal
// drags (moved, dragged out), drops from outside, the Delete key and the
// tile pool, the clipboard reference, payloads it must not take, and the
// current tile's frame and the drop marker in grabs.
#include "BoardTests.h"
#include "GuiShots.h"
#include "GuiTest.h"

#include "CommonUi/errorinfolist.h"
#include "EDL/graphview.h"
#include "EDL/playlistitemwidget.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The view as the EDL window makes it, wired to a real manager (the view
// first: the manager goes before it).
struct BoardRig {
  // The manager and the view are both capped at eight, so tests can check the pool by arithmetic:
  // free tiles plus tiles in use must come to 8. Rejections are counted through the hook instead
  // of being shown in a box. The hook captures this, so the rig has to stay where it was built.
  BoardRig() {
    view.resize(1000, 175);
    manager.setGraphView(&view);
    manager.rejectionBox = [this](const QList<errorInfoList>&) { ++rejections; };
    manager.maxItemCount = 8;
    view.initItemWidgets(8);
  }

  // Adds the playlist to the manager and shows it through the manager's slot, so the row is filled
  // by the same path as in use. The returned pointer lets a test compare the playlist itself with
  // what the tiles show.
  QSharedPointer<Playlist> show(const QStringList& names) {
    const auto playlist = boardtest::addPlaylist(manager, names);
    manager.slotShowPlaylist(playlist->id);
    return playlist;
  }

  // A viewport position in slot i of the row.
  QPoint slot(int i, int dx = 75) const { return view.mapFromScene(QPointF(GraphView::kPitch * i + dx, 75)); }

  PlaylistItemWidget* tile(int index) const { return GraphView::tileWidget(view.itemAtIndex(index)); }

  // The index labels and names of the tiles in row order.
  QStringList labels() const {
    // A position without a tile gives "?", so a hole in the row fails the comparison with a
    // readable list instead of crashing on a null tile.
    QStringList texts;
    for (int i = 0; i < view.rowCount(); ++i)
      texts.append(tile(i) != nullptr ? tile(i)->indexLabel()->text() : QStringLiteral("?"));
    return texts;
  }
  QStringList names() const {
    QStringList texts;
    for (int i = 0; i < view.rowCount(); ++i)
      texts.append(tile(i) != nullptr ? tile(i)->clipNameLabel()->text() : QStringLiteral("?"));
    return texts;
  }

  // Leaves the button down. A test that wants a full click has to send the release itself, and
  // dragTile goes on from this held state.
  void press(int index) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, slot(index));
  }

  // Presses on the tile, moves past the drag distance with the button held
  // (the drag runs through the runner), then releases.
  void dragTile(int index, std::function<void(QDrag*)> runner) {
    // The runner has to be in place before the move below, as that move starts the drag. It stays
    // installed afterwards until the next call replaces it.
    view.dragRunner = std::move(runner);
    press(index);
    // Twice the drag distance is clearly past the threshold yet still inside the tile: with a
    // distance of 10 the pointer goes from 75 to 95 in the slot.
    const QPoint to = slot(index, 75 + 2 * QApplication::startDragDistance());
    // A move has no button that caused it, so the button is NoButton while the held buttons say
    // Left. Without the held button the move would not count as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the runner has finished when it returns. That is why tests
    // may capture their locals by reference in the runner.
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
  }

  GraphView view;
  PlaylistManager manager;
  int rejections = 0;
};

// The reference on the clipboard as stored; (-2, -2) without the format.
QPair<int, int> clipboardReference() {
  const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasFormat(GraphView::kClipboardFormat)) return {-2, -2};
  // The order of the reads is the format: the playlist number first, then the item's index, both
  // as qint32. The -2 returned above stays distinct from -1, the index that means no current tile.
  QDataStream stream(data->data(GraphView::kClipboardFormat));
  qint32 number = 0;
  qint32 index = 0;
  stream >> number >> index;
  return {number, index};
}

// Takes the first argument of each recorded signal, the item's index, in the order sent. Comparing
// the whole list also catches a cue that was sent twice or too many.
QList<int> cues(const QSignalSpy& spy) {
  QList<int> list;
  for (const auto& args : spy) list.append(args.at(0).toInt());
  return list;
}

// Limits instead of an exact colour let slightly blended pixels count. White fails although its
// blue is 255, because red and green must be below 60.
bool isBlue(const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

}  // namespace

// QtTest runs the private slots one by one, and a slot named like a test plus _data fills that
// test's table. The tests build their own view and manager, but the clipboard belongs to the
// application and is shared between them.
class StoryboardTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void pressTakesFocusAndCuesUp() {
    BoardRig rig;
    // The spy is attached before the playlist is shown because showing it already cues item 0.
    // Attached later, the list would begin with the press.
    QSignalSpy cued(&rig.view, &GraphView::sigCueupToItem);
    rig.show({"A", "B", "C", "D", "E"});
    QCOMPARE(cues(cued), QList<int>{0});
    QCOMPARE(rig.view.currentIndex(), 0);
    QCOMPARE(rig.labels(), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(rig.names(), (QStringList{"A", "B", "C", "D", "E"}));
    // Keyboard focus needs an active window, so the view is shown and activated before the press
    // whose focus is checked below.
    QVERIFY(boardtest::showActive(&rig.view));
    rig.press(1);
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, rig.slot(1));
    QCOMPARE(cues(cued), (QList<int>{0, 1}));
    QCOMPARE(rig.view.currentIndex(), 1);
    QVERIFY(rig.view.itemAtIndex(1)->hasFocus());
    // The style sheets are compared as text, so the spacing counts: the red one has a space after
    // "border:", the black one has none.
    QCOMPARE(rig.tile(1)->thumbnailLabel()->styleSheet(), QStringLiteral("border: 2px solid rgb(255,0,0);"));
    QCOMPARE(rig.tile(0)->thumbnailLabel()->styleSheet(), QStringLiteral("border:2px solid rgb(0,0,0);"));
    // New items go behind the current tile: with tile 1 current the next index is 2. With no
    // current tile (-1) it is 0, as checked below.
    QCOMPARE(rig.view.nextInsertIndex(), 2);
    // Empty space: no current tile, the tiles keep their look.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, rig.slot(6));
    QCOMPARE(rig.view.currentIndex(), -1);
    QCOMPARE(rig.view.nextInsertIndex(), 0);
    QCOMPARE(rig.tile(1)->thumbnailLabel()->styleSheet(), QStringLiteral("border: 2px solid rgb(255,0,0);"));
    // A double click plays the tile's item.
    QSignalSpy played(&rig.view, &GraphView::sigPlayItem);
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, rig.slot(3));
    QCOMPARE(played.size(), 1);
    // The item's index is the second argument of this signal, unlike the cue signal, where it is
    // the first.
    QCOMPARE(played.at(0).at(1).toInt(), 3);
  }

  void tileDroppedBeforeAnotherMovesTheItem() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    QVERIFY(boardtest::showActive(&rig.view));
    // Both spies start after show, so the cue for item 0 sent on showing is not in the list
    // checked at the end.
    QSignalSpy moved(&rig.view, &GraphView::sigMovePlaylistItem);
    QSignalSpy cued(&rig.view, &GraphView::sigCueupToItem);
    int rowDuringDrag = -1;
    rig.dragTile(1, [&](QDrag* drag) {
      // Read before any drag event enters the view: the dragged tile has already left the row, so
      // five tiles have become four.
      rowDuringDrag = rig.view.rowCount();
      // Tiles 0, 2, 3, 4 are now 0..3: the slot before the old tile 4 is 3.
      boardtest::dragEnter(rig.view.viewport(), rig.slot(1), drag->mimeData());
      boardtest::dragMove(rig.view.viewport(), rig.slot(3, 10), drag->mimeData());
      QCOMPARE(rig.view.dropMarker()->data(0).toInt(), 3);
      // A failing check in here returns from the lambda alone. The release and the checks after
      // dragTile still run.
      QVERIFY(boardtest::drop(rig.view.viewport(), rig.slot(3, 10), drag->mimeData()));
    });
    QCOMPARE(rowDuringDrag, 4);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toString(), playlist->id);
    // The signal carries the old index and the target counted without the dragged tile. Taking B
    // out leaves A, C, D, E, and putting it back at 3 gives A, C, D, B, E.
    QCOMPARE(moved.at(0).at(1).toInt(), 1);
    QCOMPARE(moved.at(0).at(2).toInt(), 3);
    QCOMPARE(boardtest::namesOf(*playlist), (QStringList{"A", "C", "D", "B", "E"}));
    QCOMPARE(rig.labels(), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(rig.names(), (QStringList{"A", "C", "D", "B", "E"}));
    QVERIFY(rig.view.dropMarker()->scene() == nullptr);
    QCOMPARE(rig.view.currentIndex(), 3);
    // Press, the dragged tile cued as it starts, item 0 as it leaves the
    // row, the drop's slot.
    QCOMPARE(cues(cued), (QList<int>{1, 1, 0, 3}));
  }

  void tileDraggedOutIsRemovedAndReturnsToThePool() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    QVERIFY(boardtest::showActive(&rig.view));
    const int pool = rig.view.poolSize();
    // C is copied before the drags so that its reference can be followed: it names playlist 1,
    // item 2.
    rig.view.copyItemParam(rig.view.itemAtIndex(2));
    QCOMPARE(clipboardReference(), qMakePair(1, 2));
    QSignalSpy removed(&rig.view, &GraphView::sigRemovePlaylistItem);
    // Enters and leaves without a drop, so the drag ends with nobody having taken the tile. The
    // view treats that as removal.
    auto out = [&rig](QDrag* drag) {
      boardtest::dragEnter(rig.view.viewport(), rig.slot(0), drag->mimeData());
      boardtest::dragLeave(rig.view.viewport());
    };
    rig.dragTile(0, out);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(boardtest::namesOf(*playlist), (QStringList{"B", "C", "D", "E"}));
    QCOMPARE(rig.names(), (QStringList{"B", "C", "D", "E"}));
    QCOMPARE(rig.labels(), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(rig.view.poolSize(), pool + 1);
    // The copied item moved up with the others.
    QCOMPARE(clipboardReference(), qMakePair(1, 1));
    // Dragging the copied item itself out clears the clipboard.
    rig.dragTile(1, out);
    // Index 1 of B, C, D, E is C, the copied item, so this drag takes away the very item the
    // reference names.
    QCOMPARE(boardtest::namesOf(*playlist), (QStringList{"B", "D", "E"}));
    QCOMPARE(clipboardReference(), qMakePair(-2, -2));
    // Two tiles went back to the pool and three are in the row. A total other than 8 would mean a
    // tile was lost or made anew.
    QCOMPARE(rig.view.poolSize() + rig.view.tilesInUse(), 8);
  }

  void dropsFromOutside_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("sent");
    // x is a scene position. Slot 3 begins at 450, so 460 falls into it, while 10000 lies past the
    // last tile and is held to the row's end, index 5. The paths are sent joined, with a "|" after
    // each one, the last included.
    QTest::newRow("x 460") << 460 << QStringList{"/clips/a.mxf", "/clips/b.mxf"} << 3 << "/clips/a.mxf|/clips/b.mxf|";
    QTest::newRow("x 10000") << 10000 << QStringList{"/clips/a.mxf"} << 5 << "/clips/a.mxf|";
    // A dropped folder is not sent as a path: the clips from the listedClipPaths hook go in its
    // place. The real folder is known at run time, so the table holds a marker that the test swaps
    // for it.
    QTest::newRow("a folder: the listed clips") << 10 << QStringList{"<folder>"} << 0 << "/listed/x.mxf|/listed/y.mxf|";
  }

  void dropsFromOutside() {
    QFETCH(int, x);
    QFETCH(QStringList, paths);
    QFETCH(int, index);
    QFETCH(QString, sent);
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    rig.view.listedClipPaths = [] { return QStringList{"/listed/x.mxf", "/listed/y.mxf"}; };
    for (QString& path : paths)
      if (path == "<folder>") path = home().path();
    QSignalSpy inserted(&rig.view, &GraphView::sigInsertPlaylistItem);
    QMimeData data;
    boardtest::setPaths(data, paths);
    const QPoint at = rig.view.mapFromScene(QPointF(x, 75));
    QVERIFY(boardtest::dragEnter(rig.view.viewport(), at, &data, Qt::CopyAction));
    // While a drag from outside is over the view the drop marker takes a slot of its own: five
    // tiles and the marker make six.
    QCOMPARE(rig.view.rowCount(), 6);
    QVERIFY(boardtest::dragMove(rig.view.viewport(), at, &data, Qt::CopyAction));
    QVERIFY(boardtest::drop(rig.view.viewport(), at, &data, Qt::CopyAction));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(0).toString(), playlist->id);
    QCOMPARE(inserted.at(0).at(1).toInt(), index);
    QCOMPARE(inserted.at(0).at(2).toString(), sent);
    QVERIFY(rig.view.dropMarker()->scene() == nullptr);
    // Whatever the manager made of the paths, row and playlist agree.
    QCOMPARE(rig.view.rowCount(), playlist->size());
    // Holds whether or not the manager accepts the paths: the tiles before the drop index may not
    // change. For index 3 these are A, B, C; for index 0 both lists are empty.
    QCOMPARE(rig.names().mid(0, index), (QStringList{"A", "B", "C", "D", "E"}).mid(0, index));
  }

  void payloadsNotStartedHereNeverMoveTiles() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C"});
    QVERIFY(boardtest::showActive(&rig.view));
    QSignalSpy moved(&rig.view, &GraphView::sigMovePlaylistItem);
    QSignalSpy inserted(&rig.view, &GraphView::sigInsertPlaylistItem);
    // Another source: the format with a real tile's identity is read as
    // clip paths, never as a tile.
    QMimeData foreign;
    // The identity is the address of a real item of this view, the hardest case: the value alone
    // would find a tile. What has to decide is that no drag was started here.
    boardtest::setIdentity(foreign, GraphView::kDragFormat,
                           static_cast<qint64>(reinterpret_cast<std::uintptr_t>(rig.view.itemAtIndex(1))));
    boardtest::dragEnter(rig.view.viewport(), rig.slot(2), &foreign);
    boardtest::drop(rig.view.viewport(), rig.slot(2), &foreign);
    QCOMPARE(moved.size(), 0);
    // The payload still leads to one insert signal, as for a drop of paths, but the row stays as
    // it was.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(rig.names(), (QStringList{"A", "B", "C"}));
    // A drag started here whose value names none of the view's tiles.
    auto bogus = std::make_unique<char[]>(8);
    // The payload is replaced inside a drag that really began in this view, so the value itself is
    // what must be refused. The address belongs to a live allocation, so it cannot equal that of a
    // tile.
    rig.dragTile(1, [&](QDrag* drag) {
      boardtest::setIdentity(*drag->mimeData(), GraphView::kDragFormat,
                             static_cast<qint64>(reinterpret_cast<std::uintptr_t>(bogus.get())));
      boardtest::dragEnter(rig.view.viewport(), rig.slot(0), drag->mimeData());
      QVERIFY(!boardtest::drop(rig.view.viewport(), rig.slot(0), drag->mimeData()));
    });
    QCOMPARE(moved.size(), 0);
    // After the refused drop B is still in its place in the playlist, though its tile had left the
    // row when the drag began.
    QCOMPARE(boardtest::namesOf(*playlist), (QStringList{"A", "B", "C"}));
  }

  void deleteReturnsTheTileToThePool() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    QVERIFY(boardtest::showActive(&rig.view));
    QCOMPARE(rig.view.poolSize(), 3);
    QSignalSpy removed(&rig.view, &GraphView::sigRemovePlaylistItem);
    QSignalSpy cued(&rig.view, &GraphView::sigCueupToItem);
    // The click makes tile 2 current and gives it the focus, so the Delete key that follows has a
    // target.
    rig.press(2);
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, rig.slot(2));
    QTest::keyClick(&rig.view, Qt::Key_Delete);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(boardtest::namesOf(*playlist), (QStringList{"A", "B", "D", "E"}));
    QCOMPARE(rig.names(), (QStringList{"A", "B", "D", "E"}));
    QCOMPARE(rig.labels(), (QStringList{"1", "2", "3", "4"}));
    // After a delete the first item becomes current and is cued. The loop below relies on this:
    // four Delete presses, without a click between them, empty the row from the front.
    QCOMPARE(rig.view.currentIndex(), 0);
    QCOMPARE(cues(cued).last(), 0);
    QCOMPARE(rig.view.poolSize(), 4);
    // Deleting every item gives every tile back; showing the playlist again
    // makes no new tile.
    for (int i = 0; i < 4; ++i) QTest::keyClick(&rig.view, Qt::Key_Delete);
    QCOMPARE(playlist->size(), 0);
    QCOMPARE(rig.view.tilesInUse(), 0);
    QCOMPARE(rig.view.poolSize(), 8);
    // Eight items need all eight tiles, so a tile not given back above would show as a wrong
    // total.
    rig.show({"F", "G", "H", "I", "J", "K", "L", "M"});
    QCOMPARE(rig.view.poolSize() + rig.view.tilesInUse(), 8);
    // A released tile shows index 0 and no texts.
    rig.manager.slotShowFolder();
    QCOMPARE(rig.view.poolSize(), 8);
  }

  void emptyPlaylistShowsAndInsertsAtZero() {
    BoardRig rig;
    QSignalSpy cued(&rig.view, &GraphView::sigCueupToItem);
    rig.show({});
    // Even an empty playlist cues item 0 when shown, and the current index becomes 0 although no
    // tile exists.
    QCOMPARE(cues(cued), QList<int>{0});
    QCOMPARE(rig.view.currentIndex(), 0);
    QCOMPARE(rig.view.rowCount(), 0);
    // The current index is 0, but an empty row has nothing to insert behind, so the result is 0
    // and not 1.
    QCOMPARE(rig.view.nextInsertIndex(), 0);
    PlaylistItem item;
    item.clipName = "N";
    rig.view.insertPlaylistItem(rig.view.nextInsertIndex(), &item);
    QCOMPARE(rig.names(), QStringList{"N"});
    // Inserting also stores the tile in the item, which links the two in that direction.
    QCOMPARE(item.widget, rig.tile(0));
  }

  void updatedItemShownAgainInItsTile() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C"});
    // Changing the item does not touch the row; the tile shows the new values once
    // updatePlaylistItem is called.
    playlist->item(1)->clipName = "B2";
    playlist->item(1)->outPoint = corvel::CTimecode(48, corvel::FRAMEMODE_24);
    rig.view.updatePlaylistItem(1, playlist->item(1).data());
    // Index 7 is outside the row of three and must be ignored. The checks below show that no tile
    // took on C's values by mistake.
    rig.view.updatePlaylistItem(7, playlist->item(2).data());
    QCOMPARE(rig.names(), (QStringList{"A", "B2", "C"}));
    QCOMPARE(rig.tile(1)->durationLabel()->text(), playlist->item(1)->durationText());
    QCOMPARE(rig.tile(2)->durationLabel()->text(), playlist->item(2)->durationText());
    // The new out point makes B2's duration text differ from that of A, so a label that was never
    // refreshed could not pass.
    QVERIFY(rig.tile(1)->durationLabel()->text() != rig.tile(0)->durationLabel()->text());
  }

  void lateThumbnailReachesItsTile() {
    BoardRig rig;
    PlaylistItem item;
    // The item has no clip yet, so its tile starts with the grey placeholder.
    rig.view.insertPlaylistItem(0, &item);
    const QImage placeholder = rig.tile(0)->thumbnailLabel()->pixmap().toImage();
    QCOMPARE(placeholder.pixelColor(2, 2), QColor(85, 86, 84));
    CClipDataNotifier clip;
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    clip.setThumbnailPicture(picture);
    // The clip is attached for the update alone. Locals are destroyed in reverse order, so the
    // clip goes before the item, and the pointer is cleared to keep the item from holding a dead
    // address.
    item.clip = &clip;
    item.updateThumbnail();
    item.clip = nullptr;
    const QImage shown = rig.tile(0)->thumbnailLabel()->pixmap().toImage();
    // The picture keeps its proportions: 160 by 90 scaled to a width of 144 is 81 high, two rows
    // short of the 83 of the label. Row 0 is therefore black, while the middle shows the picture's
    // green.
    QCOMPARE(shown.size(), QSize(144, 83));
    QCOMPARE(shown.pixelColor(72, 41), QColor(0, 200, 0));
    QCOMPARE(shown.pixelColor(72, 0), QColor(0, 0, 0));
  }

  void clipboardReferenceFollowsTheRow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("expected");  // -2: cleared
    // The action holds a verb and its indexes; copied is the referenced index before it. An insert
    // at or before the copied item pushes it back, so 2 becomes 3, and one behind it leaves 2.
    QTest::newRow("insert before") << "insert 1" << 2 << 3;
    QTest::newRow("insert at") << "insert 2" << 2 << 3;
    QTest::newRow("insert after") << "insert 3" << 2 << 2;
    // The last item is copied at 4. After the removal four items are left and 4 is out of range,
    // yet the reference must become 3 and not be cleared as stale.
    QTest::newRow("remove before the last item") << "remove 0" << 4 << 3;
    QTest::newRow("remove itself") << "remove 2" << 2 << -2;
    QTest::newRow("remove after") << "remove 3" << 2 << 2;
    QTest::newRow("move itself") << "move 1 3" << 1 << 3;
    QTest::newRow("move another") << "move 0 2" << 1 << 1;
    // Index 9 never existed in a playlist of five, so the adjustment clears the reference instead
    // of shifting it to 10.
    QTest::newRow("stale is cleared") << "insert 0" << 9 << -2;
  }

  void clipboardReferenceFollowsTheRow() {
    QFETCH(QString, action);
    QFETCH(int, copied);
    QFETCH(int, expected);
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    rig.view.setClipboardItem(GraphView::playlistNumber(playlist->id), copied);
    const QStringList words = action.split(' ');
    if (words[0] == "insert") {
      rig.view.adjustClipboardOnInsert(words[1].toInt());
    } else if (words[0] == "remove") {
      // The item is removed from the playlist first and the reference adjusted second, so the
      // adjustment meets the already shortened playlist.
      rig.manager.slotRemovePlaylistItem(playlist->id, words[1].toInt());
      rig.view.adjustClipboardOnRemove(words[1].toInt());
    } else {
      rig.view.adjustClipboardOnMove(words[1].toInt(), words[2].toInt());
    }
    QCOMPARE(clipboardReference().second, expected);
  }

  void copiedItemFollowsDropsAndDeletes() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C", "D", "E"});
    QVERIFY(boardtest::showActive(&rig.view));
    const int number = GraphView::playlistNumber(playlist->id);
    rig.view.setClipboardItem(number, 3);
    // Looks up the name behind the reference, so the checks follow the item and not merely a
    // number that could be shifted wrongly yet still be in range.
    auto copiedName = [&playlist] {
      const auto item = playlist->item(clipboardReference().second);
      return item ? item->clipName : QStringLiteral("<none>");
    };
    // Two clips dropped before the copied item: it moves by the two tiles
    // the manager adds (here a stand-in that accepts every path).
    QObject::disconnect(&rig.view, &GraphView::sigInsertPlaylistItem, &rig.manager, nullptr);
    // Plays the manager's part: each path becomes a playlist item and a tile. The split skips the
    // empty part that the closing "|" would give.
    QObject::connect(&rig.view, &GraphView::sigInsertPlaylistItem, [&rig, &playlist](const QString&, int at, const QString& paths) {
      for (const QString& path : paths.split('|', Qt::SkipEmptyParts)) {
        PlaylistItem item;
        item.clipName = path;
        playlist->insertItem(at, item);
        // The tile is given the item held by the playlist, not the local one, which ends with this
        // pass of the loop.
        rig.view.insertPlaylistItem(at, playlist->items.at(at).data());
        // Moves on by one so the clips keep the order in which they were dropped: a at 1, b at 2.
        ++at;
      }
    });
    QMimeData data;
    boardtest::setPaths(data, {"/clips/a.mxf", "/clips/b.mxf"});
    boardtest::dragEnter(rig.view.viewport(), rig.slot(1), &data, Qt::CopyAction);
    QVERIFY(boardtest::drop(rig.view.viewport(), rig.slot(1), &data, Qt::CopyAction));
    QCOMPARE(playlist->size(), 7);
    // D stood at 3 and two tiles came in before it at index 1, so the reference is now 5.
    QCOMPARE(clipboardReference(), qMakePair(number, 5));
    QCOMPARE(copiedName(), QStringLiteral("D"));
    // Delete on an earlier item: the reference still names D.
    rig.press(0);
    QTest::keyClick(&rig.view, Qt::Key_Delete);
    QCOMPARE(playlist->size(), 6);
    QCOMPARE(copiedName(), QStringLiteral("D"));
    // Delete on D itself clears it.
    rig.press(clipboardReference().second);
    QTest::keyClick(&rig.view, Qt::Key_Delete);
    QCOMPARE(clipboardReference(), qMakePair(-2, -2));
    QVERIFY(!boardtest::namesOf(*playlist).contains("D"));
    // A drop the manager refuses moves nothing.
    QObject::disconnect(&rig.view, &GraphView::sigInsertPlaylistItem, nullptr, nullptr);
    // With nothing connected to the insert signal the drop adds no tile, which stands for a
    // refusal.
    rig.view.setClipboardItem(number, 1);
    boardtest::dragEnter(rig.view.viewport(), rig.slot(0), &data, Qt::CopyAction);
    boardtest::drop(rig.view.viewport(), rig.slot(0), &data, Qt::CopyAction);
    // The drop at slot 0 lies before the copied item. Shifting by the two dropped paths instead of
    // the tiles really added would give 3.
    QCOMPARE(clipboardReference(), qMakePair(number, 1));
  }

  void pasteSettings() {
    BoardRig rig;
    const auto first = rig.show({"A", "B", "C"});
    QVERIFY(boardtest::showActive(&rig.view));
    QSignalSpy copied(&rig.view, &GraphView::sigCopyItemParam);
    rig.press(2);
    QTest::keyClick(&rig.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardReference(), qMakePair(GraphView::playlistNumber(first->id), 2));
    // Onto the copied item itself: same source and target; the reference stays.
    QTest::keyClick(&rig.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(copied.size(), 1);
    // The arguments are the source playlist and index, then the target playlist and index.
    QCOMPARE(copied.at(0), (QVariantList{first->id, 2, first->id, 2}));
    QCOMPARE(clipboardReference().second, 2);
    // A reference into another playlist is left alone by this one's changes.
    const auto second = rig.show({"X", "Y", "Z", "W"});
    // An insert at 0 would turn 2 into 3 if the playlist number in the reference were not compared
    // with the playlist shown.
    rig.view.adjustClipboardOnInsert(0);
    QCOMPARE(clipboardReference(), qMakePair(GraphView::playlistNumber(first->id), 2));
    rig.press(0);
    QTest::keyClick(&rig.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(copied.size(), 2);
    QCOMPARE(copied.at(1), (QVariantList{first->id, 2, second->id, 0}));
    // Once the source item is gone the reference is refused and cleared.
    rig.manager.slotRemovePlaylistItem(first->id, 2);
    // The first playlist is down to two items, so index 2 names nothing. The paste sends no signal
    // and drops the reference.
    QTest::keyClick(&rig.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(copied.size(), 2);
    QCOMPARE(clipboardReference(), qMakePair(-2, -2));
  }

  void contextMenuOffersPasteOnlyForAValidReference() {
    BoardRig rig;
    const auto playlist = rig.show({"A", "B", "C"});
    QSignalSpy copied(&rig.view, &GraphView::sigCopyItemParam);
    QStringList offered;
    bool pasteEnabled = false;
    // Opens the menu on a tile and picks an entry without a user: the runner notes the entries and
    // the state of Paste, then returns the chosen action. The choice is captured by value because
    // the runner stays in the view after this call ends.
    auto open = [&](int index, const QString& choice) {
      rig.view.menuRunner = [&, choice](QMenu& menu, const QPoint&) {
        offered.clear();
        for (QAction* action : menu.actions()) offered.append(action->text());
        pasteEnabled = boardtest::entry(menu, "Paste Settings")->isEnabled();
        return boardtest::entry(menu, choice);
      };
      QContextMenuEvent event(QContextMenuEvent::Mouse, rig.slot(index), rig.view.viewport()->mapToGlobal(rig.slot(index)));
      QApplication::sendEvent(rig.view.viewport(), &event);
    };
    open(1, "Copy Settings");
    QCOMPARE(offered, (QStringList{"Copy Settings", "Paste Settings"}));
    // The state was noted before the choice took effect, so Paste is still disabled here although
    // Copy has set the reference by now.
    QVERIFY(!pasteEnabled);
    QCOMPARE(clipboardReference(), qMakePair(GraphView::playlistNumber(playlist->id), 1));
    open(2, "Paste Settings");
    QVERIFY(pasteEnabled);
    QCOMPARE(copied.size(), 1);
    QCOMPARE(copied.at(0), (QVariantList{playlist->id, 1, playlist->id, 2}));
    // A reference beyond the playlist's end: refused and cleared on opening.
    rig.view.setClipboardItem(GraphView::playlistNumber(playlist->id), 7);
    open(0, "Paste Settings");
    QVERIFY(!pasteEnabled);
    QCOMPARE(copied.size(), 1);
    QCOMPARE(clipboardReference(), qMakePair(-2, -2));
    // No tile under the pointer: no menu.
    offered.clear();
    // The list was emptied first because a menu that never opens leaves it untouched; the entries
    // of the last menu would otherwise still be there. Position 6 is past the three tiles.
    open(6, "Copy Settings");
    QVERIFY(offered.isEmpty());
  }

  void managerOutlivesItsStoryboard() {
    PlaylistManager manager;
    // On the heap so that the view can be destroyed before the manager, the reverse of the order
    // in BoardRig.
    auto view = std::make_unique<GraphView>();
    manager.setGraphView(view.get());
    const auto playlist = boardtest::addPlaylist(manager, {"A", "B"});
    manager.slotShowPlaylist(playlist->id);
    QCOMPARE(view->rowCount(), 2);
    view.reset();
    // Nothing reaches the storyboard that is gone (ASan).
    manager.slotShowPlaylist(playlist->id);
    manager.slotClearPlayPos();
    manager.slotShowFolder();
    QCOMPARE(manager.currentPlaylistId, QString());
  }

  void currentTileFramedRed() {
    BoardRig rig;
    rig.show({"A", "B", "C"});
    // Set directly instead of by a press, so the look is tested without needing an active window
    // or focus.
    rig.view.setCurrentItem(1);
    const QImage shot = guitest::grabShot(&rig.view);
    // Finds the left edge of a thumbnail's frame in the grab. The position goes from tile to scene
    // to viewport to view, because the grab covers the whole view and the viewport may be offset
    // inside it. Half the height keeps clear of the corners.
    auto frameAt = [&rig](int index) {
      const QRect label = rig.tile(index)->thumbnailLabel()->geometry();
      const QPoint inView = rig.view.mapFromScene(QPointF(GraphView::kPitch * index + label.left(), label.center().y()));
      return rig.view.viewport()->mapTo(&rig.view, inView);
    };
    for (int index = 0; index < 3; ++index) {
      const QColor expected = index == 1 ? QColor(255, 0, 0) : QColor(0, 0, 0);
      // The border is two pixels wide, so both columns are checked; a thinner frame fails at dx 1.
      for (int dx = 0; dx < 2; ++dx) {
        const QPoint at = frameAt(index) + QPoint(dx, 0);
        QVERIFY2(guitest::pixelNear(shot, at, expected, 2),
                 qPrintable(QStringLiteral("tile %1: %2").arg(index).arg(guitest::describePixel(shot, at))));
      }
    }
  }

  void dropMarkerShownInItsSlot() {
    BoardRig rig;
    rig.show({"A", "B", "C", "D", "E"});
    QMimeData data;
    boardtest::setPaths(data, {"/clips/a.mxf"});
    const QPoint at = rig.view.mapFromScene(QPointF(460, 75));
    // The marker's left edge (x 450 in the scene), in the view's grab.
    auto edge = [&rig](int y) { return rig.view.viewport()->mapTo(&rig.view, rig.view.mapFromScene(QPointF(450, y))); };
    // Counts rows with blue on the edge, not pixels: the break ends a row at its first hit, so the
    // result is at most 145. One column to either side allows for rounding in the mapping.
    auto bluesOnEdge = [&](const QImage& image) {
      int blue = 0;
      for (int y = 2; y <= 146; ++y)
        for (int dx = -1; dx <= 1; ++dx)
          if (isBlue(image.pixelColor(edge(y) + QPoint(dx, 0)))) {
            ++blue;
            break;
          }
      return blue;
    };
    const QImage before = guitest::grabShot(&rig.view, "before");
    // Shows that nothing else on this edge is blue, so what is counted later comes from the
    // marker.
    QCOMPARE(bluesOnEdge(before), 0);
    boardtest::dragEnter(rig.view.viewport(), at, &data, Qt::CopyAction);
    boardtest::dragMove(rig.view.viewport(), at, &data, Qt::CopyAction);
    QCOMPARE(rig.view.dropMarker()->data(0).toInt(), 3);
    const QImage during = guitest::grabShot(&rig.view, "during");
    // A solid line would reach 145 and fail the upper limit; a few stray pixels fail the lower
    // one.
    const int blue = bluesOnEdge(during);
    // Dashes and dots with gaps between them along the whole edge.
    QVERIFY2(blue > 40 && blue < 140, qPrintable(QString::number(blue)));
    // The marker also has a top edge. Three points along it are tried because one of them may fall
    // into a gap of the dashes.
    QVERIFY(isBlue(during.pixelColor(rig.view.viewport()->mapTo(&rig.view, rig.view.mapFromScene(QPointF(452, 2))))) ||
            isBlue(during.pixelColor(rig.view.viewport()->mapTo(&rig.view, rig.view.mapFromScene(QPointF(454, 2))))) ||
            isBlue(during.pixelColor(rig.view.viewport()->mapTo(&rig.view, rig.view.mapFromScene(QPointF(456, 2))))));
    boardtest::dragLeave(rig.view.viewport());
    QCOMPARE(bluesOnEdge(guitest::grabShot(&rig.view, "after")), 0);
  }
};

// The class is defined in this source file, so callers get the test as a plain QObject that they
// own.
std::unique_ptr<QObject> makeStoryboardTest() { return std::make_unique<StoryboardTest>(); }

#include "StoryboardTest.moc"
