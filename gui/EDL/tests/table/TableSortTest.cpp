// Sorting the EDL table and the export queries (checked clips with handles
// and transition extensions, row and reel of a clip).
#include "TableTests.h"

#include "GuiTest.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>

using namespace edltable;

namespace {

// The track text serves as the row's identity: it stays unique where reels repeat, so a test can
// read the new row order from the track column. Every event lasts one second.
EdlItemData trackEvent(const QString& reel, const QString& track) {
  EdlItemData d = edlEvent(reel, "00:00:00:00", "00:00:01:00");
  d.track = track;
  return d;
}

// Entry k is the row, counted before the sort, that now stands at k. The spy must have caught at
// least one signal, since last() on an empty list is not allowed.
QList<int> sortOrder(const QSignalSpy& spy) { return spy.last().at(0).value<QList<int>>(); }

}  // namespace

// Each test builds its own Rig. A sort moves only the window's rows: the Rig does not listen to
// the sort signal, so its items keep their old order until a test rearranges them.
class TableSortTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void sortsReelBothWaysThenTrack() {
    Rig rig;
    rig.fill({trackEvent("B", "t1"), trackEvent("A", "t2"), trackEvent("C", "t3"), trackEvent("A", "t4")});
    rig.window.table()->item(2, 3)->setSelected(true);  // whole row C selected
    QSignalSpy spy(&rig.window, &CEDLImport::sigSortPlaylistItem);
    rig.window.slotHeaderClikced(CEDLImport::ColReel);
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"t2", "t4", "t1", "t3"}));
    // The reels were B, A, C, A: the two A rows (1 and 3) come first in their old order, then B
    // (0), then C (2).
    QCOMPARE(sortOrder(spy), QList<int>({1, 3, 0, 2}));
    // Event numbers belong to the position, so they are counted anew and do not travel with the
    // rows.
    QCOMPARE(rig.column(CEDLImport::ColNumber), QStringList({"001", "002", "003", "004"}));
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The selection moved with row C, whole.
    for (int c = 1; c < CEDLImport::kColumnCount; ++c) QVERIFY(rig.window.table()->item(3, c)->isSelected());
    QVERIFY(!rig.window.table()->item(0, 3)->isSelected());

    // The manager reorders its items and hands them back.
    std::vector<std::unique_ptr<PlaylistItem>> reordered;
    // Each old index occurs once in the order, so each pointer is moved out exactly once. The
    // items themselves stay at their addresses; only the owning list is rearranged.
    for (int old : sortOrder(spy)) reordered.push_back(std::move(rig.items[static_cast<std::size_t>(old)]));
    rig.items = std::move(reordered);
    // Gives each row the item now at its own index, so that row and item agree again before the
    // next sort.
    for (int i = 0; i < 4; ++i) rig.window.slotUpdateEdlPlaylistItem(i, rig.items[static_cast<std::size_t>(i)].get());
    QCOMPARE(rig.window.rows().at(0)->playlistItem->edlData.track, QStringLiteral("t2"));

    rig.window.slotHeaderClikced(CEDLImport::ColReel);  // descending; equal keys keep their order
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"t3", "t1", "t2", "t4"}));
    // The indices count from the table as the first sort left it (A, A, B, C), not from the filled
    // order: C is 3, B is 2, the A rows are 0 and 1.
    QCOMPARE(sortOrder(spy), QList<int>({3, 2, 0, 1}));
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    rig.window.slotHeaderClikced(CEDLImport::ColTrack);  // another column: ascending again
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"t1", "t2", "t3", "t4"}));
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Record times are laid end to end from 01:00:00:00 in the new row order, one second per
    // event, whichever event stands there.
    QCOMPARE(rig.column(CEDLImport::ColRecOut), QStringList({"01:00:01:00", "01:00:02:00", "01:00:03:00", "01:00:04:00"}));
  }

  void equalKeysKeepTheirOrderBothWays() {
    Rig rig;
    rig.fill({trackEvent("A", "1"), trackEvent("B", "2"), trackEvent("A", "3"), trackEvent("B", "4"),
              trackEvent("A", "5")});
    rig.window.sortByColumn(CEDLImport::ColReel, Qt::DescendingOrder);
    // A descending sort that merely reversed the ascending one would give 4, 2, 5, 3, 1; equal
    // reels must stay in table order instead.
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"2", "4", "1", "3", "5"}));
    rig.window.sortByColumn(CEDLImport::ColReel, Qt::AscendingOrder);
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"1", "3", "5", "2", "4"}));
    // Texts compare as texts: 10 before 9.
    Rig numbers;
    numbers.fill({trackEvent("9", "a"), trackEvent("10", "b")});
    numbers.window.sortByColumn(CEDLImport::ColReel, Qt::AscendingOrder);
    QCOMPARE(numbers.column(CEDLImport::ColReel), QStringList({"10", "9"}));
  }

  void orderColumnsAreNotSorted_data() {
    QTest::addColumn<int>("column");
    QTest::newRow("No.") << 2;
    QTest::newRow("Rec In") << 10;
    QTest::newRow("Rec Out") << 11;
  }
  void orderColumnsAreNotSorted() {
    QFETCH(int, column);
    Rig rig;
    rig.fill({trackEvent("B", "1"), trackEvent("A", "2")});
    QSignalSpy spy(&rig.window, &CEDLImport::sigSortPlaylistItem);
    rig.window.slotHeaderClikced(column);
    // On a sortable column the second click would turn the order to descending; here the indicator
    // has to stay ascending.
    rig.window.slotHeaderClikced(column);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.column(CEDLImport::ColReel), QStringList({"B", "A"}));
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorSection(), column);
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
  }

  // The ascending order is unlinked, linked but unchecked, linked and checked. Linking checks a
  // row, so only row 2 has to be unchecked by hand.
  void checkColumnSortsByLinkState() {
    Rig rig;
    rig.fill({trackEvent("A", "chosen"), trackEvent("B", "unlinked"), trackEvent("C", "linked")});
    auto a = makeClip(QStringLiteral("/m/A.MXF"));
    auto c = makeClip(QStringLiteral("/m/C.MXF"));
    rig.link(0, a.get());
    rig.link(2, c.get());
    rig.window.table()->item(2, 0)->setCheckState(Qt::Unchecked);
    rig.window.sortByColumn(CEDLImport::ColCheck, Qt::AscendingOrder);
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"unlinked", "linked", "chosen"}));
    // Every value of a row moved with it.
    QCOMPARE(rig.window.rows().at(1)->linkedClip, c.get());
    // The check state lives both in the row's check box and in the table cell; after a move the
    // two must still agree.
    QVERIFY(!rig.window.rows().at(1)->checkBox()->isChecked());
    QCOMPARE(rig.window.table()->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(rig.window.table()->item(0, 1)->foreground().color(), QColor(155, 155, 155));
    QCOMPARE(rig.window.table()->item(2, 1)->foreground().color(), QColor(220, 220, 220));
    QCOMPARE(rig.window.rows().at(2)->reelText, QStringLiteral("A"));
    rig.window.sortByColumn(CEDLImport::ColCheck, Qt::DescendingOrder);
    QCOMPARE(rig.column(CEDLImport::ColTrack), QStringList({"chosen", "linked", "unlinked"}));
  }

  void emptyTableSortSetsOnlyTheIndicator() {
    Rig rig;
    QSignalSpy spy(&rig.window, &CEDLImport::sigSortPlaylistItem);
    rig.window.slotHeaderClikced(CEDLImport::ColReel);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.window.table()->horizontalHeader()->sortIndicatorSection(), int(CEDLImport::ColReel));
  }

  // Half of the row's own transition extends the in side, half of the next row's the out side. The
  // half is cut toward zero first (25 gives 12, -3 gives -1) and then scaled by speed / 24, so
  // speed 48 gives 24, not 25. A negative speed swaps the sides and keeps the amount positive; an
  // empty speed leaves it unscaled.
  void checkedClips_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("inExt");
    QTest::addColumn<int>("outExt");
    QTest::newRow("own 25 gives 12") << "" << "25" << "" << 12 << 0;
    QTest::newRow("own -3 gives -1") << "" << "-3" << "" << -1 << 0;
    QTest::newRow("next 25 gives 12 out") << "" << "" << "25" << 0 << 12;
    QTest::newRow("both sides") << "" << "10" << "25" << 5 << 12;
    QTest::newRow("speed 48 doubles") << "48" << "" << "25" << 0 << 24;
    QTest::newRow("speed 48 doubles own") << "48" << "25" << "" << 24 << 0;
    QTest::newRow("speed -24 moves sides") << "-24" << "25" << "" << 0 << 12;
    QTest::newRow("speed -24 next") << "-24" << "" << "25" << 12 << 0;
    QTest::newRow("speed 0 gives 0") << "0" << "25" << "" << 0 << 0;
    QTest::newRow("no transitions") << "48" << "" << "" << 0 << 0;
  }
  void checkedClips() {
    QFETCH(QString, speed);
    QFETCH(QString, own);
    QFETCH(QString, next);
    QFETCH(int, inExt);
    QFETCH(int, outExt);
    Rig rig;
    // The second row stays unlinked, yet its transition still counts for the out side of the
    // first.
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00", corvel::FRAMEMODE_24, speed, own),
              edlEvent("B", "00:00:00:00", "00:00:01:00", corvel::FRAMEMODE_24, QString(), next)});
    auto clip = makeClip(QStringLiteral("/m/A.MXF"));
    rig.link(0, clip.get());
    rig.window.handleField()->setText(QStringLiteral("12"));
    // Starts with a stale entry to show that the call replaces the list's content instead of
    // appending.
    QList<CClipDataNotifier*> out{nullptr};
    rig.window.getCheckedClips(out);
    QCOMPARE(out, QList<CClipDataNotifier*>({clip.get()}));
    QCOMPARE(static_cast<int>(clip->edlInfo().inExtension), inExt);
    QCOMPARE(static_cast<int>(clip->edlInfo().outExtension), outExt);
    QCOMPARE(clip->edlInfo().handle, 12u);
  }

  // The extension is 10 * 12 / rate, cut to a whole number: rate 30 gives 4, and 25 gives 4.8, so
  // 4.
  void checkedClipsRates_data() {
    QTest::addColumn<quint32>("earlierMode");  // 0: no earlier checked row
    QTest::addColumn<quint32>("clipStartMode");
    QTest::addColumn<int>("inExt");
    // Row mode 60 (not in the table), speed 12, own transition 20: h 10.
    QTest::newRow("earlier row at 30") << quint32(corvel::FRAMEMODE_30) << quint32(corvel::FRAMEMODE_25) << 4;
    QTest::newRow("first row: clip start at 25") << quint32(0) << quint32(corvel::FRAMEMODE_25) << 4;
    // With no listed rate to take, the result is that of 24: 10 * 12 / 24 = 5. A rate of 60 would
    // give 2.
    QTest::newRow("first row: clip start unlisted") << quint32(0) << quint32(corvel::FRAMEMODE_60) << 5;
  }
  void checkedClipsRates() {
    QFETCH(quint32, earlierMode);
    QFETCH(quint32, clipStartMode);
    QFETCH(int, inExt);
    Rig rig;
    // Declared outside the branch because the row and the result list hold plain pointers to this
    // clip.
    std::unique_ptr<CClipDataNotifier> earlier;
    if (earlierMode != 0) {
      rig.fill({edlEvent("E", "00:00:00:00", "00:00:01:00", earlierMode)});
      earlier = makeClip(QStringLiteral("/m/E.MXF"), earlierMode);
      rig.link(0, earlier.get());
    }
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00", corvel::FRAMEMODE_60, "12", "20")});
    auto clip = makeClip(QStringLiteral("/m/A.MXF"), corvel::FRAMEMODE_60);
    // Replaces the start timecode from makeClip, so the clip's start can have another mode than
    // its row.
    METADATE meta;
    meta.startTimecode = corvel::CTimecode(0, static_cast<corvel::FRAMEMODE>(clipStartMode));
    clip->setMetadata(meta);
    // fill() appends, so the tested row is the last one, with or without an earlier row.
    rig.link(static_cast<int>(rig.items.size()) - 1, clip.get());
    // A handle text that is not a number counts as 0.
    rig.window.handleField()->setText(QStringLiteral("x"));
    QList<CClipDataNotifier*> out;
    rig.window.getCheckedClips(out);
    QCOMPARE(out.size(), earlierMode != 0 ? 2 : 1);
    QCOMPARE(static_cast<int>(clip->edlInfo().inExtension), inExt);
    QCOMPARE(clip->edlInfo().handle, 0u);
  }

  void checkedClipsSkipUncheckedRows() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00"), edlEvent("B", "00:00:00:00", "00:00:01:00"),
              edlEvent("C", "00:00:00:00", "00:00:01:00")});
    QList<CClipDataNotifier*> out;
    rig.window.getCheckedClips(out);
    // Unlinked rows yield no clip.
    QVERIFY(out.isEmpty());
    auto a = makeClip(QStringLiteral("/m/A.MXF"));
    auto c = makeClip(QStringLiteral("/m/C.MXF"));
    rig.link(0, a.get());
    rig.link(2, c.get());
    rig.window.table()->item(0, 0)->setCheckState(Qt::Unchecked);
    rig.window.getCheckedClips(out);
    QCOMPARE(out, QList<CClipDataNotifier*>({c.get()}));
  }

  // With one clip on rows 1 and 2 the queries differ: the index is that of the first row, the reel
  // that of the last. An unlinked clip gives -1 and an empty reel.
  void rowAndReelOfAClip() {
    Rig rig;
    rig.fill({edlEvent("R1", "00:00:00:00", "00:00:01:00"), edlEvent("R2", "00:00:00:00", "00:00:01:00"),
              edlEvent("R3", "00:00:00:00", "00:00:01:00")});
    auto clip = makeClip(QStringLiteral("/m/A.MXF"));
    auto none = makeClip(QStringLiteral("/m/N.MXF"));
    rig.link(1, clip.get());
    rig.link(2, clip.get());
    QCOMPARE(rig.window.indexOfClip(clip.get()), 1);
    QCOMPARE(rig.window.reelOfClip(clip.get()), QStringLiteral("R3"));
    QCOMPARE(rig.window.indexOfClip(none.get()), -1);
    QCOMPARE(rig.window.reelOfClip(none.get()), QString());
  }
};

// main.cpp declares this function itself, without a shared header, so name and signature must
// change in both places.
std::unique_ptr<QObject> makeTableSortTest() { return std::make_unique<TableSortTest>(); }

#include "TableSortTest.moc"
