// The item and playlist records: list edits, timeline arithmetic, the colour
// parameter vector, clip readiness and the two pictures.
#include "PlaylistTests.h"

#include "GuiShots.h"
#include "GuiTest.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

using namespace pltest;

namespace {

using PlaylistOp = std::function<void(Playlist&)>;

// Joins the clip names without a separator. With one-letter names a whole order becomes one string
// to compare, such as "BCA".
QString names(const Playlist& pl) {
  QString text;
  for (const auto& item : pl.items) text += item->clipName;
  return text;
}

// The durations 10, 20 and 5 differ on purpose of the arithmetic: the items start at 0, 10 and 30,
// and the total is 35, so a sum over wrong rows gives a different number.
QSharedPointer<Playlist> abc() {
  auto pl = QSharedPointer<Playlist>::create("PL1", "0", "one", "01:00:00:00");
  pl->appendItem(itemOf(0, 10, "A"));
  pl->appendItem(itemOf(0, 20, "B"));
  pl->appendItem(itemOf(0, 5, "C"));
  return pl;
}

// Converting to RGB32 removes alpha and fixes the format before pixels are compared. The PNG is
// for viewing; the checks use the returned image.
QImage saved(const QPixmap& pixmap, const QString& name) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(guitest::artifactsFolder());
  image.save(guitest::artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

}  // namespace

// Needed for storing the operation in a test data column and fetching it through QVariant. It must
// stand at global scope and before the first use of the type in addColumn.
Q_DECLARE_METATYPE(PlaylistOp)

class PlaylistModelTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void listEdits_data() {
    QTest::addColumn<PlaylistOp>("op");
    QTest::addColumn<QString>("expected");
    QTest::newRow("insert below 0 goes first") << PlaylistOp([](Playlist& p) { p.insertItem(-5, itemOf(0, 1, "X")); })
                                               << "XABC";
    QTest::newRow("insert past the end appends") << PlaylistOp([](Playlist& p) { p.insertItem(9, itemOf(0, 1, "X")); })
                                                 << "ABCX";
    QTest::newRow("insert inside") << PlaylistOp([](Playlist& p) { p.insertItem(1, itemOf(0, 1, "X")); }) << "AXBC";
    // The target is the index after the item has been taken out: removing A leaves BC, and
    // inserting at 2 gives BCA.
    QTest::newRow("move 0 to 2") << PlaylistOp([](Playlist& p) { p.moveItem(0, 2); }) << "BCA";
    QTest::newRow("move 2 to 0") << PlaylistOp([](Playlist& p) { p.moveItem(2, 0); }) << "CAB";
    // Unlike insertItem, which clamps its index, moveItem ignores a target outside the list. With
    // three items, 3 is already outside.
    QTest::newRow("move to the count does nothing") << PlaylistOp([](Playlist& p) { p.moveItem(0, 3); }) << "ABC";
    QTest::newRow("move from -1 does nothing") << PlaylistOp([](Playlist& p) { p.moveItem(-1, 1); }) << "ABC";
    // The argument lists old rows in their new order, and a row that is not named is dropped: {2,
    // 0} keeps C and A and loses B.
    QTest::newRow("reorder drops") << PlaylistOp([](Playlist& p) { p.reorderItems({2, 0}); }) << "CA";
    QTest::newRow("reorder repeats") << PlaylistOp([](Playlist& p) { p.reorderItems({1, 1}); }) << "BB";
    QTest::newRow("reorder skips outside") << PlaylistOp([](Playlist& p) { p.reorderItems({-1, 3, 2}); }) << "C";
    QTest::newRow("remove 1") << PlaylistOp([](Playlist& p) { p.removeItem(1); }) << "AC";
    QTest::newRow("remove outside does nothing") << PlaylistOp([](Playlist& p) { p.removeItem(3); }) << "ABC";
  }
  void listEdits() {
    QFETCH(PlaylistOp, op);
    QFETCH(QString, expected);
    auto pl = abc();
    op(*pl);
    QCOMPARE(names(*pl), expected);
  }

  // Naming a row twice repeats the pointer and not the record, so a flip set on one row shows on
  // the other.
  void repeatedIndexSharesOneRecord() {
    auto pl = abc();
    pl->reorderItems({1, 1});
    QCOMPARE(pl->items.at(0).data(), pl->items.at(1).data());
    pl->setItemFlip(0, corvel::FLIP_TYPE_VERTICAL);
    QCOMPARE(pl->items.at(1)->flip, corvel::FLIP_TYPE_VERTICAL);
  }

  void sharedItemsAlias() {
    auto source = abc();
    auto copy = QSharedPointer<Playlist>::create("PL2", "0", "two", "01:00:00:00");
    // The list of pointers is separate for each playlist, but the records they point to are
    // common. Item edits therefore reach the source, while list edits stay local.
    copy->shareItems(source);
    copy->setItemFlip(0, corvel::FLIP_TYPE_HORIZONTAL);
    QCOMPARE(source->items.at(0)->flip, corvel::FLIP_TYPE_HORIZONTAL);
    // Inserting into the copy's list leaves the source's list as it was.
    copy->insertItem(0, itemOf(0, 1, "X"));
    QCOMPARE(names(*source), QStringLiteral("ABC"));
  }

  void timeline() {
    Playlist empty("PL1", "0", "e", "");
    // The argument -1 asks for the length of the whole playlist: 0 when empty, and 10 + 20 + 5 =
    // 35 for the playlist below.
    QCOMPARE(empty.framesBefore(-1), 0);
    QList<int> starts, missing;
    empty.getItemStartFrames(starts, missing);
    QVERIFY(starts.isEmpty() && missing.isEmpty());
    QVERIFY(empty.getPlayItems().empty() && empty.getItemRanges().empty() && empty.calcColorParams(true).size() == 0);
    QCOMPARE(empty.firstClip(), nullptr);
    QVERIFY(!empty.hasLinkedClip());

    auto pl = abc();
    QCOMPARE(pl->framesBefore(-1), 35);
    QCOMPARE(pl->framesBefore(1), 10);
    QCOMPARE(pl->framesBefore(2), 30);
    const QString dir = home().path();
    auto first = clipAt(dir + "/A.mxf");
    auto third = clipAt(dir + "/C.mxf");
    pl->items[0]->clip = first.get();
    pl->items[2]->clip = third.get();
    // The removal is verified because the case depends on the file having existed. The clip object
    // stays attached, so only the look at the disk can reveal the loss.
    QVERIFY(QFile::remove(dir + "/C.mxf"));  // its file went missing
    starts.clear();
    pl->getItemStartFrames(starts, missing);
    QCOMPARE(starts, (QList<int>{0, 10, 30}));
    // The list holds start frames and not row numbers. The item at 10 has no clip at all, and the
    // one at 30 has a clip without its file.
    QCOMPARE(missing, (QList<int>{10, 30}));
    QCOMPARE(pl->firstClip(), first.get());
    const auto ranges = pl->getItemRanges();
    QCOMPARE(ranges.size(), std::size_t(3));
    // The end of a range is its last frame played: item B goes from 0 to 20 with the out point
    // excluded, so it ends at 19.
    QCOMPARE(ranges[1].second.GetFrame(), 19u);
  }

  void itemDurationAndRange() {
    PlaylistItem item = itemOf(10, 20);
    // The out point is exclusive: 20 - 10 gives 10 frames, and the last of them is 19.
    QCOMPARE(item.duration(), 10);
    QCOMPARE(item.playRange().last.GetFrame(), 19u);
    QCOMPARE(item.playRange().last.GetFrameMode(), kMode);
    QCOMPARE(item.playRange().clip, nullptr);
    QCOMPARE(item.durationText(), QStringLiteral("00:00:00:10"));
  }

  void currentClipFollowsTheIndex() {
    auto pl = abc();
    CClipDataNotifier clip;
    pl->items[1]->clip = &clip;
    pl->setCurrent(1, 4);
    QCOMPARE(pl->updateCurrentClip(), &clip);
    // The frame is taken over even when the row is outside the list, so currentFrame goes from 4
    // to 0 while the clip is kept.
    pl->setCurrent(7, 0);  // outside: the noted clip stays
    QCOMPARE(pl->updateCurrentClip(), &clip);
    QCOMPARE(pl->currentFrame, 0);
  }

  // One different setting is changed on each of the three items, so a value that ends up in the
  // wrong entry is noticed.
  void colourVector() {
    auto pl = abc();
    ColorParam stored;
    stored.input_color = 5;
    pl->setItemColorParam(0, stored);
    pl->setItemAnamorphic(1, 150);
    pl->setItemFlip(2, corvel::FLIP_TYPE_ROTATIONAL);
    for (const bool useStored : {true, false}) {
      const EdlParamList params = pl->calcColorParams(useStored);
      QCOMPARE(params.size(), std::size_t(3));
      // Item 0 has no clip: the computed values are the stored copy.
      QVERIFY(params[0].colorParam != nullptr);
      QCOMPARE(params[0].colorParam->input_color, 5);
      // The entry points to a copy owned by the parameter list and not to the item's own record.
      QVERIFY(params[0].colorParam != &pl->items[0]->colorParam);
      // An item without colour values of its own gets a null pointer and no default record, so a
      // reader must test it. Its flip and anamorphic values are still filled in.
      QCOMPARE(params[1].colorParam, nullptr);
      QCOMPARE(params[1].anamorphic, 150u);
      QCOMPARE(params[1].flip, corvel::FLIP_TYPE_NONE);
      QCOMPARE(params[2].colorParam, nullptr);
      QCOMPARE(params[2].anamorphic, 100u);
      QCOMPARE(params[2].flip, corvel::FLIP_TYPE_ROTATIONAL);
    }
    // Moving the owner keeps the records where the entries point.
    EdlParamList first = pl->calcColorParams(true);
    const ColorParam* address = first[0].colorParam;
    EdlParamList moved = std::move(first);
    QCOMPARE(moved[0].colorParam, address);
    QCOMPARE(moved[0].colorParam->input_color, 5);
  }

  void edlDataUnlinksAndParses() {
    PlaylistItem unlinked;
    // Both flags are raised first so that the check below proves applyEdlData lowers them.
    unlinked.linkClaimed = true;
    unlinked.marksGiven = true;
    CClipDataNotifier clip;
    unlinked.clip = &clip;
    EdlItemData data;
    data.reelName = "REEL01";
    data.srcIn = "00:00:01:00";
    data.srcOut = "00:00:02:00";
    data.frameMode = static_cast<std::int32_t>(kMode);
    unlinked.applyEdlData(data);
    QVERIFY(!unlinked.linkClaimed && !unlinked.marksGiven);
    QCOMPARE(unlinked.clip, nullptr);
    QCOMPARE(unlinked.clipName, QStringLiteral("REEL01"));
    // One second is 24 frames in kMode, so the texts for seconds 1 and 2 give 24 and 48, and a
    // duration of 24.
    QCOMPARE(unlinked.inPoint.GetFrame(), 24u);
    QCOMPARE(unlinked.outPoint.GetFrame(), 48u);
    QCOMPARE(unlinked.duration(), 24);
    // The drop-frame forms of a label, as EDLs write them, name the same label.
    data.srcIn = "00:00:01;00";
    data.srcOut = "00:00:02,00";
    unlinked.applyEdlData(data);
    QCOMPARE(unlinked.inPoint.GetFrame(), 24u);
    QCOMPARE(unlinked.outPoint.GetFrame(), 48u);
    // Back to the colon form, so that the linked item below is offered marks which differ from its
    // own.
    data.srcIn = "00:00:01:00";
    data.srcOut = "00:00:02:00";

    PlaylistItem linked;
    linked.path = "/media/a.mxf";
    linked.setInOutText("00:00:00:10", "00:00:00:20");
    // A non-empty path makes the item linked, and the marks in the EDL data are then ignored: it
    // keeps 10 and 20 and does not take 24 and 48.
    linked.applyEdlData(data);
    QCOMPARE(linked.inText, QStringLiteral("00:00:00:10"));
    QCOMPARE(linked.inPoint.GetFrame(), 10u);
    QCOMPARE(linked.outPoint.GetFrame(), 20u);

    // A text that does not parse keeps the frame count, with the new mode.
    linked.parseInPoint("not a timecode", corvel::FRAMEMODE_25);
    QCOMPARE(linked.inPoint.GetFrame(), 10u);
    QCOMPARE(linked.inPoint.GetFrameMode(), corvel::FRAMEMODE_25);
    QCOMPARE(linked.inPointText(), QStringLiteral("00:00:00:10"));
    PlaylistItem fresh;
    fresh.inText = "kept";
    // No in point has been parsed for this item, so its stored text is returned unchanged, even
    // though it is no timecode.
    QCOMPARE(fresh.inPointText(), QStringLiteral("kept"));
  }

  // Three sources for the range, in rising priority. The clip starts at 100 and lasts 50, giving
  // 100 to 150. The stored text 00:00:05:00 is 5 x 24 = 120 and replaces only the in point. Marks
  // 110 and 130 beat both, and the out point becomes 131 because the out mark is itself played.
  void clipReady_data() {
    QTest::addColumn<bool>("marks");
    QTest::addColumn<QString>("inText");
    QTest::addColumn<uint>("in");
    QTest::addColumn<uint>("out");
    QTest::newRow("the clip's own in and out") << false << QString() << 100u << 150u;
    QTest::newRow("stored texts") << false << QStringLiteral("00:00:05:00") << 120u << 150u;
    QTest::newRow("marks win") << true << QStringLiteral("00:00:05:00") << 110u << 131u;
  }
  void clipReady() {
    QFETCH(bool, marks);
    QFETCH(QString, inText);
    QFETCH(uint, in);
    QFETCH(uint, out);
    CClipDataNotifier clip;
    clip.setClipPath("/media/card/A001C002.MXF");
    METADATE meta;
    meta.startTimecode = tc(100);
    meta.durationTimecode = tc(50);
    clip.setMetadata(meta);
    clip.setTimecodeSource(1);
    PlaylistItem item;
    item.inText = inText;
    item.marksGiven = marks;
    item.markIn = tc(110);
    item.markOut = tc(130);
    item.onClipReady();  // no clip: nothing happens
    QVERIFY(item.path.isEmpty());
    item.setClip(&clip);
    item.onClipReady();
    QCOMPARE(item.path, QStringLiteral("/media/card/A001C002.MXF"));
    QCOMPARE(item.clipName, QStringLiteral("A001C002.MXF"));
    QCOMPARE(item.inPoint.GetFrame(), in);
    QCOMPARE(item.outPoint.GetFrame(), out);
    // The marks are used up once. Their values move into the stored texts, so the item carries
    // them on without the flag.
    QVERIFY(!item.marksGiven);
    if (marks) {
      QCOMPARE(item.inText, QString::fromStdWString(tc(110).GetString(true, false)));
      QCOMPARE(item.outText, QString::fromStdWString(tc(131).GetString(true, false)));
    }
    QCOMPARE(clip.getInTimecode(3, false).GetFrame(), in);
    // The clip stores its last frame and the item the frame after it, hence the difference of 1:
    // an item out point of 131 is 130 in the clip.
    QCOMPARE(clip.getOutTimecode(3, false).GetFrame(), out - 1);
  }

  void newItemShowsNotLinked() {
    PlaylistItem item;
    QCOMPARE(item.anamorphic, 100u);
    QCOMPARE(item.flip, corvel::FLIP_TYPE_NONE);
    QCOMPARE(item.clip, nullptr);
    QVERIFY(item.path.isEmpty() && !item.haveParam && !item.linkClaimed && !item.marksGiven);
    QVERIFY(item.paramSettingData.cinema.input.checkInput);
    QCOMPARE(item.paramSettingData.cinema.input.lut.profile, QStringLiteral("NoLUT"));
    const QImage image = saved(item.thumbnail, "notLinked");
    QCOMPARE(image.size(), QSize(144, 83));
    // The corners must show the plain background, which proves that the placeholder is filled
    // right up to its edges.
    for (const QPoint corner : {QPoint(0, 0), QPoint(143, 0), QPoint(0, 82), QPoint(143, 82)})
      QVERIFY2(image.pixelColor(corner) == QColor(85, 86, 84), qPrintable(guitest::describePixel(image, corner)));
    // Counts pixels of the exact text colour in the upper left area. Glyph shapes depend on the
    // installed font, so the test asks for more than 10 such pixels and no particular pattern.
    int textPixels = 0;
    for (int y = 4; y < 22; ++y)
      for (int x = 8; x < 90; ++x) textPixels += image.pixelColor(x, y) == QColor(160, 160, 160) ? 1 : 0;
    QVERIFY2(textPixels > 10, qPrintable(QString::number(textPixels)));
    QCOMPARE(item.notLinkedPicture.toImage(), item.thumbnail.toImage());
  }

  // The picture is scaled to fit 144x83 with its proportions kept, then centred. 1920x1080 becomes
  // 144x81, leaving one black line above and below. 1000x1000 becomes 83x83, leaving 61 columns:
  // 30 on the left and 31 on the right.
  void letterbox_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QRect>("picture");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(0, 1, 144, 81);
    QTest::newRow("1000x1000") << QSize(1000, 1000) << QRect(30, 0, 83, 83);
  }
  void letterbox() {
    QFETCH(QSize, source);
    QFETCH(QRect, picture);
    CClipDataNotifier clip;
    QImage white(source, QImage::Format_RGB32);
    white.fill(Qt::white);
    clip.setThumbnailPicture(white);
    PlaylistItem item;
    item.updateThumbnail();  // no clip: the placeholder stays
    QCOMPARE(item.thumbnail.toImage(), item.notLinkedPicture.toImage());
    item.setClip(&clip);
    item.updateThumbnail();
    const QImage image = saved(item.thumbnail, QStringLiteral("letterbox_%1x%2").arg(source.width()).arg(source.height()));
    QCOMPARE(image.size(), QSize(144, 83));
    // Every pixel is compared, so a picture that is shifted or one pixel too large fails at its
    // edge. The tolerance of 8 allows for small differences from scaling.
    for (int y = 0; y < 83; ++y) {
      for (int x = 0; x < 144; ++x) {
        const QColor expected = picture.contains(x, y) ? QColor(Qt::white) : QColor(Qt::black);
        if (!guitest::pixelNear(image, QPoint(x, y), expected, 8))
          QFAIL(qPrintable(guitest::describePixel(image, QPoint(x, y))));
      }
    }
  }

  // A clip without a picture is treated like no clip: no canvas is made, and the placeholder is
  // not replaced by a black frame.
  void emptyThumbnailChangesNothing() {
    CClipDataNotifier clip;  // no picture
    PlaylistItem item;
    item.setClip(&clip);
    item.updateThumbnail();
    QVERIFY(item.thumbnailCanvas.isNull());
    QCOMPARE(item.thumbnail.toImage(), item.notLinkedPicture.toImage());
  }
};

std::unique_ptr<QObject> makePlaylistModelTest() { return std::make_unique<PlaylistModelTest>(); }

#include "PlaylistModelTest.moc"
