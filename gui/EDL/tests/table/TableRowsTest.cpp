// Rows of the EDL table: event numbers, fills, record timecodes (against an
// independent Python reckoner), marks from the linked clip, moves, removal
// and the row pool.
#include "TableTests.h"

#include "GuiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>

using namespace edltable;

namespace {

// Feeds the input to record_chain.py on its standard input and returns what it prints. The error
// text is written only on failure, so the caller must pass in an empty string and test it before
// using the result.
QString runChain(const QString& input, QString* error) {
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral(QM_EDL_TABLE_TEST_DIR "/record_chain.py")});
  if (!python.waitForStarted()) {
    *error = QStringLiteral("python3 did not start");
    // Returns early, since without a running process there is nothing to write to or read from.
    return QString();
  }
  python.write(input.toUtf8());
  // Closing the write channel gives the script its end of input; a script reading to the end would
  // otherwise keep waiting.
  python.closeWriteChannel();
  python.waitForFinished(30000);
  // On a non-zero exit code the script's own error output becomes the message, so a failing test
  // shows the Python error.
  if (python.exitCode() != 0) *error = QString::fromUtf8(python.readAllStandardError());
  return QString::fromUtf8(python.readAllStandardOutput());
}

}  // namespace

class TableRowsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Numbers count from one, so row 0 shows 1 and row 4 shows 5. Formats 0 and 1 pad to three
  // digits and format 2 to six.
  void eventNumbers_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("fifth");
    QTest::newRow("format 0") << 0 << "001" << "005";
    QTest::newRow("format 1") << 1 << "001" << "005";
    QTest::newRow("format 2") << 2 << "000001" << "000005";
  }
  // The format is set before the rows are filled, so the numbers are written in the wanted width
  // from the start.
  void eventNumbers() {
    QFETCH(int, format);
    QFETCH(QString, first);
    QFETCH(QString, fifth);
    Rig rig;
    rig.window.setEdlNameFormat(format);
    QList<EdlItemData> events;
    for (int i = 0; i < 5; ++i) events.append(edlEvent(QStringLiteral("A%1").arg(i), "00:00:00:00", "00:00:01:00"));
    rig.fill(events);
    QCOMPARE(rig.text(0, CEDLImport::ColNumber), first);
    QCOMPARE(rig.text(4, CEDLImport::ColNumber), fifth);
  }

  // Removing row 2 drops A2 and closes the gap in the numbers. Opening two rows at position 1 then
  // pushes the old rows 1 to 3 to positions 3 to 5, which makes their numbers 004 to 006.
  void renumberingAfterRemoveAndInsert() {
    Rig rig;
    QList<EdlItemData> events;
    for (int i = 0; i < 5; ++i) events.append(edlEvent(QStringLiteral("A%1").arg(i), "00:00:00:00", "00:00:01:00"));
    rig.fill(events);
    rig.window.slotRemoveEdlItem(2);
    QCOMPARE(rig.column(CEDLImport::ColNumber), QStringList({"001", "002", "003", "004"}));
    QCOMPARE(rig.column(CEDLImport::ColReel), QStringList({"A0", "A1", "A3", "A4"}));
    // Two rows at 1 of 4: the rows behind them are renumbered at once, the
    // new ones get their numbers when filled.
    rig.window.slotUpdateEdlRowCount(1, 2);
    QCOMPARE(rig.column(CEDLImport::ColNumber), QStringList({"001", "", "", "004", "005", "006"}));
    QCOMPARE(rig.window.table()->rowCount(), 6);
    // The table widget and the window's own row list are two separate structures and must have the
    // same length after each insertion or removal.
    QCOMPARE(rig.window.rows().size(), 6);
  }

  // Checks what a row shows when it is filled from EDL data alone, then that the same fill also
  // undoes a link, and finally how the clip name option changes the reel column.
  void unlinkedRowState() {
    Rig rig;
    rig.window.setUseClipName(false);
    rig.fill({edlEvent("B003", "00:00:10:00", "00:00:12:00", corvel::FRAMEMODE_24, "48", "25")});
    const EDLTableItem* row = rig.window.rows().at(0);
    QCOMPARE(rig.column(CEDLImport::ColLinkedName), QStringList({"Not Linked"}));
    QCOMPARE(rig.window.table()->item(0, 1)->foreground().color(), QColor(155, 155, 155));
    QCOMPARE(rig.text(0, CEDLImport::ColReel), QStringLiteral("B003"));
    QCOMPARE(rig.text(0, CEDLImport::ColTransition), QStringLiteral("25"));
    QCOMPARE(rig.text(0, CEDLImport::ColSpeed), QStringLiteral("48"));
    // The item is checkable but not enabled. Qt needs both flags before a user can click the mark,
    // so an event without a clip cannot be ticked.
    QCOMPARE(rig.window.table()->item(0, 0)->flags(), Qt::ItemFlags(Qt::ItemIsUserCheckable));
    QCOMPARE(rig.window.table()->item(0, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!row->checkBox()->isEnabled());
    QCOMPARE(row->reelText, QStringLiteral("B003"));
    QCOMPARE(row->clipName, QStringLiteral("B003C001_220101AB.MXF"));
    // Filled again from EDL data, a linked row forgets its clip.
    auto clip = makeClip(QStringLiteral("/m/B003.MXF"));
    rig.link(0, clip.get());
    QCOMPARE(rig.window.indexOfClip(clip.get()), 0);
    rig.window.slotUpdateEdlItem(0, rig.items[0]->edlData, rig.items[0].get());
    // indexOfClip answers -1 for a clip that no row holds, so this shows that the link itself is
    // gone and not just the text in the cell.
    QCOMPARE(rig.window.indexOfClip(clip.get()), -1);
    QVERIFY(!row->checkBox()->isEnabled());
    QCOMPARE(rig.text(0, CEDLImport::ColLinkedName), QStringLiteral("Not Linked"));
    // With use clip name on the reel column shows the clip name.
    Rig named;
    named.window.setUseClipName(true);
    named.fill({edlEvent("B003", "00:00:10:00", "00:00:12:00")});
    QCOMPARE(named.text(0, CEDLImport::ColReel), QStringLiteral("B003C001_220101AB.MXF"));
  }

  // Without an EDL reel the name comes from the clip's file name, cut to 8, 16 or 32 characters
  // for formats 0, 1 and 2. The 32-character cut falls inside the extension, hence the ending
  // ".M". A reel from the EDL wins over the file name.
  void linkedRowState_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reel");
    QTest::addColumn<QString>("expectedReel");
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("speed");
    QTest::newRow("no reel, cut to 8") << 0 << "" << "LONGNAME" << "V" << "";
    QTest::newRow("no reel, cut to 16") << 1 << "" << "LONGNAME_0123456" << "V" << "";
    QTest::newRow("no reel, cut to 32") << 2 << "" << "LONGNAME_0123456789_ABCDEFGHIJ.M" << "V" << "";
    QTest::newRow("EDL reel kept") << 0 << "R7" << "R7" << "A2" << "-48";
  }
  // Links a clip to a filled row and checks that track and speed still come from the event while
  // the linked name comes from the clip.
  void linkedRowState() {
    QFETCH(int, format);
    QFETCH(QString, reel);
    QFETCH(QString, expectedReel);
    QFETCH(QString, track);
    QFETCH(QString, speed);
    Rig rig;
    rig.window.setEdlNameFormat(format);
    EdlItemData data = edlEvent(reel, "00:00:10:00", "00:00:12:00", corvel::FRAMEMODE_24, speed);
    data.track = track;
    rig.fill({data});
    auto clip = makeClip(QStringLiteral("/media/LONGNAME_0123456789_ABCDEFGHIJ.MXF"));
    rig.link(0, clip.get());
    QCOMPARE(rig.text(0, CEDLImport::ColReel), expectedReel);
    QCOMPARE(rig.text(0, CEDLImport::ColTrack), track);
    QCOMPARE(rig.text(0, CEDLImport::ColEdit), QStringLiteral("C"));
    QCOMPARE(rig.text(0, CEDLImport::ColSpeed), speed);
    QCOMPARE(rig.text(0, CEDLImport::ColLinkedName), QStringLiteral("LONGNAME_0123456789_ABCDEFGHIJ.MXF"));
    QCOMPARE(rig.window.table()->item(0, 1)->foreground().color(), QColor(220, 220, 220));
    const EDLTableItem* row = rig.window.rows().at(0);
    QCOMPARE(row->reelText, expectedReel);
    // Only the reel text is cut to the format's length; the row keeps the full file name next to
    // it.
    QCOMPARE(row->clipName, QStringLiteral("LONGNAME_0123456789_ABCDEFGHIJ.MXF"));
    QVERIFY(row->checkBox()->isEnabled());
    QVERIFY(row->checkBox()->isChecked());
    // The check state lives both in the table cell and in the row's check box, so the two are
    // compared here and again after each change of the cell.
    QCOMPARE(rig.window.table()->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(clip->timecodeSource(), 3);
    // A click on the check mark drops the clip from export, another takes it.
    rig.window.table()->item(0, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!row->checkBox()->isChecked());
    rig.window.table()->item(0, 0)->setCheckState(Qt::Checked);
    QVERIFY(row->checkBox()->isChecked());
  }

  // Each row string holds the frame mode in hexadecimal, source in, source out and speed, split by
  // single spaces. A "-" stands for no speed, so that every line keeps four fields.
  void recordChainAgainstIndependentReckoner_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("rows");  // "mode srcIn srcOut speed"
    QTest::newRow("24 with speeds") << "01:00:00:00"
                                    << QStringList{"40000018 00:00:10:00 00:00:12:00 -",
                                                   "40000018 00:00:10:00 00:00:12:00 48",
                                                   "40000018 00:00:10:00 00:00:12:00 -48",
                                                   "18 00:10:00:00 00:10:00:07 -"};
    // Speeds here are not multiples of the frame rate and one is negative, so rounding and the
    // handling of the sign both count in the record length.
    QTest::newRow("30 with speed 48") << "00:59:59:00"
                                      << QStringList{"4000001E 00:00:01:00 00:00:03:00 48",
                                                     "4000001E 00:00:00:00 00:00:02:10 -24",
                                                     "C000001E 00:00:00:00 00:00:01:16 60"};
    // Drop frame skips numbers 00 and 01 at the start of a minute, so 00:00:59:28 to 00:01:00:04
    // is 4 frames, not 6. The tenth minute skips nothing, so 00:09:59:00 to 00:10:00:10 is the
    // full 40 frames.
    QTest::newRow("drop frame 29.97") << "00:59:59:20"
                                      << QStringList{"8000001E 00:00:59:28 00:01:00:04 -",
                                                     "8000001E 00:09:59:00 00:10:00:10 -",
                                                     "8000001E 00:00:00:00 00:02:00:04 48"};
    // At 59.94 four numbers are skipped at the minute, so the second row, 00:00:59:56 to
    // 00:01:00:08, is 8 frames long and not 12.
    QTest::newRow("drop frame 59.94") << "10:00:59:50"
                                      << QStringList{"8000003C 00:00:00:00 00:00:00:30 -",
                                                     "8000003C 00:00:59:56 00:01:00:08 -",
                                                     "8000003C 00:00:00:00 00:00:10:00 120"};
    // The first row lasts 2:12 from 23:59:59:00, so it passes midnight and should end at
    // 00:00:01:12. The rows after it change the frame mode, so the chain must also carry a time
    // from one mode to the next.
    QTest::newRow("24-hour wrap") << "23:59:59:00"
                                  << QStringList{"40000018 00:00:00:00 00:00:02:12 -",
                                                 "40000019 00:00:00:00 00:00:01:00 50",
                                                 "4000003C 00:00:00:00 00:00:01:00 48"};
  }
  // The same row strings go to the table as events and to the script as text, so any difference
  // lies in the reckoning and not in the input.
  void recordChainAgainstIndependentReckoner() {
    QM_QT_REQUIRE_TOOL("python3");
    QFETCH(QString, start);
    QFETCH(QStringList, rows);
    Rig rig;
    // The record start has to be in place before the fill, because the first row's record in is
    // taken from it.
    rig.recIn = start;
    QList<EdlItemData> events;
    for (const QString& line : rows) {
      const QStringList f = line.split(QLatin1Char(' '));
      // The mode field is read in base 16, and the "-" placeholder becomes an empty speed, the
      // form in which an event says it has none.
      events.append(edlEvent(QStringLiteral("R"), f[1], f[2], f[0].toUInt(nullptr, 16),
                          f[3] == QLatin1String("-") ? QString() : f[3]));
    }
    rig.fill(events);
    QString error;
    // The script gets the start timecode on the first line and one row on each line after it, the
    // last one ended by a newline too.
    const QString expected = runChain(start + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) + QLatin1Char('\n'), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList got;
    for (int r = 0; r < rows.size(); ++r) {
      got.append(rig.text(r, CEDLImport::ColRecIn) + QLatin1Char(' ') + rig.text(r, CEDLImport::ColRecOut));
    }
    // The script's answer is one line for each row with record in and record out. Empty parts are
    // skipped because the final newline would otherwise add an empty entry.
    QCOMPARE(got, expected.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    // The items carry the values the cells show.
    const PlaylistItem& last = *rig.items.back();
    QCOMPARE(QString::fromStdWString(last.recordOut.GetString(true, false)), rig.text(rows.size() - 1, 11));
  }

  // The plain case without speeds: 48 frames take the first row from 01:00:00:00 to 01:00:02:00,
  // and the second starts exactly where the first ends. The last check shows that the item's own
  // timecode is updated along with the cell.
  void recordExamples() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:12:00"), edlEvent("B", "00:00:00:00", "00:00:01:00")});
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:02:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecIn), QStringLiteral("01:00:02:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:03:00"));
    QCOMPARE(rig.items[1]->recordIn, tcOf("01:00:02:00", corvel::FRAMEMODE_24));
  }

  // A row with a speed lasts as long on the record as the engine's EDL
  // reader made it: at 48 over 25 frames (1.92 source frames a record
  // frame, truncated) 48 source frames take 25 record frames; next to a
  // 25-frame transition, 12 of whose record frames took 23 source frames,
  // they take 14 + 12. A change of the next row's transition reaches the row.
  void speedNextToATransition() {
    // Row A has 48 source frames. Beside the transition 23 of them are used in 12 record frames,
    // and the other 25 divided by 1.92 are 13.02, rounded up to 14. That makes 26 frames, or 1:01
    // at 25; without the transition it is exactly 25, or 1:00.
    Rig rig;
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:11:23", corvel::FRAMEMODE_25, "048.0"),
              edlEvent("B", "00:00:00:00", "00:00:01:00", corvel::FRAMEMODE_25, QString(), "25")});
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:01:01"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecIn), QStringLiteral("01:00:01:01"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:02:01"));
    EdlItemData plain = edlEvent("B", "00:00:00:00", "00:00:01:00", corvel::FRAMEMODE_25);
    // The new data goes into the item as well as into the call, so the playlist side and the row
    // do not disagree about the transition.
    rig.items[1]->edlData = plain;
    rig.window.slotUpdateEdlItem(1, plain, rig.items[1].get());
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:01:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecIn), QStringLiteral("01:00:01:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:02:00"));
    // The speed as the reader reads it: a text that is no plain decimal
    // number leaves the row at its source length.
    EdlItemData odd = edlEvent("A", "00:00:10:00", "00:00:11:23", corvel::FRAMEMODE_25, "4.8e1");
    rig.items[0]->edlData = odd;
    rig.window.slotUpdateEdlItem(0, odd, rig.items[0].get());
    // 48 source frames at 25 are 1:23, the length with no speed applied, although "4.8e1" would be
    // 48 to a more generous number parser.
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:01:23"));
  }

  // A row whose frame mode is 0 has no frame rate to reckon with, so a pass over the record times
  // cannot go beyond it.
  void frameModeZeroStopsThePass() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:12:00"), edlEvent("B", "00:00:00:00", "00:00:01:00"),
              edlEvent("C", "00:00:00:00", "00:00:01:00")});
    QCOMPARE(rig.text(2, CEDLImport::ColRecOut), QStringLiteral("01:00:04:00"));
    // Row 1 loses its mode: a new pass from row 0 ends there; row 2 keeps
    // its old texts although row 0 grew.
    EdlItemData none = edlEvent("B", "00:00:00:00", "00:00:01:00", 0);
    // The mode is taken away before row 0 grows. In the other order the new length of row 0 would
    // already have moved the rows below.
    rig.window.slotUpdateEdlItem(1, none, rig.items[1].get());
    rig.window.slotUpdateEdlItem(0, edlEvent("A", "00:00:10:00", "00:00:14:00"), rig.items[0].get());
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:04:00"));
    // Row 0 now ends at 01:00:04:00, yet row 1 still starts at 01:00:02:00, which shows that the
    // pass stopped before writing to it.
    QCOMPARE(rig.text(1, CEDLImport::ColRecIn), QStringLiteral("01:00:02:00"));
    QCOMPARE(rig.text(2, CEDLImport::ColRecIn), QStringLiteral("01:00:03:00"));
    QCOMPARE(rig.text(2, CEDLImport::ColRecOut), QStringLiteral("01:00:04:00"));
  }

  // A mark set on a linked clip must reach the row's source cell and then the record times of that
  // row and of those after it.
  void markOutFromTheLinkedClip() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:11:00"), edlEvent("B", "00:00:00:00", "00:00:01:00")});
    auto clip = makeClip(QStringLiteral("/media/A.MXF"));
    rig.link(0, clip.get());
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:02:00"));
    clip->setEdlMarkOut(tcOf("00:00:11:23", corvel::FRAMEMODE_24));
    // The clip's mark out names the last frame used, while the cell shows the frame after it:
    // 11:23 at 24 frames becomes 12:00. The mark in needs no such step and is shown as it is.
    QCOMPARE(rig.text(0, CEDLImport::ColSrcOut), QStringLiteral("00:00:12:00"));
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:02:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecIn), QStringLiteral("01:00:02:00"));
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:03:00"));
    clip->setEdlMarkIn(tcOf("00:00:11:00", corvel::FRAMEMODE_24));
    QCOMPARE(rig.text(0, CEDLImport::ColSrcIn), QStringLiteral("00:00:11:00"));
    // Row 0 is now 11:00 to 12:00, one second long, so row 1 moves back to end at 01:00:02:00.
    QCOMPARE(rig.text(1, CEDLImport::ColRecOut), QStringLiteral("01:00:02:00"));
    // A clip linked to no row changes nothing.
    auto other = makeClip(QStringLiteral("/media/B.MXF"));
    // The signal is connected by hand, so the slot really runs for this clip and has to find out
    // for itself that no row holds it.
    QObject::connect(other.get(), &CClipDataNotifier::sigUpdateEdlMarkOut, &rig.window, &CEDLImport::slotUpdateEdlMarkOut);
    other->setEdlMarkOut(tcOf("00:00:20:00", corvel::FRAMEMODE_24));
    QCOMPARE(rig.text(0, CEDLImport::ColSrcOut), QStringLiteral("00:00:12:00"));
  }

  // Moves a linked row down and an unlinked row up. Links and source points travel with the row,
  // while event numbers and record times belong to the position and are reckoned again.
  void moves() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:11:00"), edlEvent("B", "00:00:00:00", "00:00:02:00"),
              edlEvent("C", "00:00:00:00", "00:00:03:00")});
    auto clip = makeClip(QStringLiteral("/media/A.MXF"));
    rig.link(0, clip.get());
    // The manager moves the record, then tells the window.
    PlaylistItem moved = *rig.items[0];
    moved.inText = QStringLiteral("00:00:10:00");
    moved.outText = QStringLiteral("00:00:11:00");
    std::rotate(rig.items.begin(), rig.items.begin() + 1, rig.items.begin() + 3);
    rig.window.slotMoveEdlItem(0, 2, moved);
    QCOMPARE(rig.column(CEDLImport::ColLinkedName), QStringList({"Not Linked", "Not Linked", "A.MXF"}));
    QCOMPARE(rig.column(CEDLImport::ColNumber), QStringList({"001", "002", "003"}));
    QCOMPARE(rig.text(2, CEDLImport::ColSrcIn), QStringLiteral("00:00:10:00"));
    QCOMPARE(rig.text(2, CEDLImport::ColSrcOut), QStringLiteral("00:00:11:00"));
    // The order is now B, C, A with lengths of 2, 3 and 1 seconds, which gives ends at 2, 5 and 6
    // seconds after the start.
    QCOMPARE(rig.column(CEDLImport::ColRecOut), QStringList({"01:00:02:00", "01:00:05:00", "01:00:06:00"}));
    QCOMPARE(rig.window.rows().at(2)->playlistItem, rig.items[2].get());
    // An unlinked item is filled from its EDL data.
    PlaylistItem back = *rig.items[1];
    rig.window.slotMoveEdlItem(1, 0, back);
    QCOMPARE(rig.column(CEDLImport::ColReel), QStringList({"C", "B", "A"}));
    // Indexes outside the rows change nothing.
    rig.window.slotMoveEdlItem(0, 3, back);
    rig.window.slotMoveEdlItem(-1, 0, back);
    QCOMPARE(rig.window.rows().size(), 3);
  }

  // A clip put into the playlist directly shows its item's edit points, not
  // those of the event a pooled row showed before.
  void directlyInsertedClipShowsItsOwnPoints() {
    Rig rig;
    // A pool of exactly one row forces the reuse: the row that showed event A is the one that
    // comes back for the clip, with A's points as possible leftovers.
    rig.window.slotInit(1);
    rig.fill({edlEvent("A", "00:00:10:00", "00:00:12:00")});
    rig.window.slotRemoveEdlItem(0);
    // The old item is destroyed only after its row has been removed, so no row in use points at
    // it.
    rig.items.clear();
    rig.window.slotUpdateEdlRowCount(0, 1);
    auto item = std::make_unique<PlaylistItem>();
    auto clip = makeClip(QStringLiteral("/m/D.MXF"));
    item->path = clip->clipPath();
    item->clip = clip.get();
    item->inText = QStringLiteral("00:00:01:00");
    item->outText = QStringLiteral("00:00:04:00");
    rig.window.slotUpdateEdlItem(0, clip.get(), item.get());
    rig.window.slotUpdateEdlTc(0, clip.get());
    QCOMPARE(rig.text(0, CEDLImport::ColSrcIn), QStringLiteral("00:00:01:00"));
    QCOMPARE(rig.text(0, CEDLImport::ColSrcOut), QStringLiteral("00:00:04:00"));
    // The item runs from 1:00 to 4:00, so the record length is three seconds. Leftover points of
    // event A would have given two.
    QCOMPARE(rig.text(0, CEDLImport::ColRecOut), QStringLiteral("01:00:03:00"));
    QCOMPARE(rig.text(0, CEDLImport::ColTrack), QStringLiteral("V"));
    QCOMPARE(rig.text(0, CEDLImport::ColReel), QStringLiteral("D.MXF"));
  }

  // Follows the free and used counts through fill, removal, clearing and growth. A row is either
  // in use or in the pool, so the two counts always add up to the rows made so far.
  void poolReusesRows() {
    Rig rig;
    rig.window.slotInit(4);
    QCOMPARE(rig.window.freeRowCount(), 4);
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00"), edlEvent("B", "00:00:00:00", "00:00:01:00")});
    QCOMPARE(rig.window.freeRowCount(), 2);
    QCOMPARE(rig.window.usedRowCount(), 2);
    EDLTableItem* first = rig.window.rows().at(0);
    rig.window.slotRemoveEdlItem(0);
    // A recycled row has its frame mode set back to 0, so it carries no usable rate from its last
    // event.
    QCOMPARE(first->frameMode, 0);
    QCOMPARE(rig.window.freeRowCount(), 3);
    // Recycling twice never puts a row in the pool twice.
    rig.window.recycleRow(first);
    // If the row were in the pool twice, two events could later be given the same row object, and
    // filling one would overwrite the other.
    QCOMPARE(rig.window.freeRowCount(), 3);
    int cleared = 0;
    CEDLImport::LinkHooks hooks;
    hooks.clearCurrentClip = [&](int scope) { cleared = scope; };
    rig.window.setLinkHooks(hooks);
    rig.window.slotClearEdlItem();
    // Clearing the table also calls the clearCurrentClip hook, here with scope 1; starting from 0
    // shows that the call was really made.
    QCOMPARE(cleared, 1);
    QCOMPARE(rig.window.table()->rowCount(), 0);
    QCOMPARE(rig.window.freeRowCount(), 4);
    QCOMPARE(rig.window.usedRowCount(), 0);
    // Beyond the pool new rows are made; they end in the pool too.
    QList<EdlItemData> many;
    for (int i = 0; i < 6; ++i) many.append(edlEvent("X", "00:00:00:00", "00:00:01:00"));
    rig.fill(many);
    QCOMPARE(rig.window.freeRowCount(), 0);
    rig.window.slotClearEdlItem();
    // Six events on a pool of four make two extra rows. They are kept on clearing, so the pool
    // grows to the largest number of rows needed.
    QCOMPARE(rig.window.freeRowCount(), 6);
  }

  // A recycled row's check box loses what the program connected to it, not
  // the watch the toolkit keeps on its end: an application style sheet set
  // after the window went must not walk the deleted box.
  void recycledRowKeepsTheWatchOnItsEnd() {
    // The style sheet belongs to the whole application. The destructor puts it back even when a
    // failed QCOMPARE leaves the function early, so later tests are not affected.
    struct SheetRestore {
      QString sheet = qApp->styleSheet();
      ~SheetRestore() { qApp->setStyleSheet(sheet); }
    } restore;
    qApp->setStyleSheet(QStringLiteral("QCheckBox { color: #dcdcdc; }"));
    // Both counters live outside the inner block, because the lambdas hold references to them and
    // the box is destroyed only when that block ends.
    int toggles = 0;
    int ends = 0;
    {
      Rig rig;
      rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00")});
      QCheckBox* box = rig.window.rows().at(0)->checkBox();
      // The window is not shown here, so the box is polished by hand. Only then does the style
      // sheet code know the box and have a reason to watch for its end.
      box->ensurePolished();
      QObject::connect(box, &QCheckBox::toggled, [&toggles] { ++toggles; });
      QObject::connect(box, &QObject::destroyed, [&ends] { ++ends; });
      rig.window.slotRemoveEdlItem(0);
      // Setting the opposite state guarantees a real change, so toggled is emitted and a
      // connection left on the box would be counted.
      box->setChecked(!box->isChecked());
      QCOMPARE(toggles, 0);
      QCOMPARE(ends, 0);
    }
    // The destroyed connection made before the recycling still fires exactly once. Had recycling
    // cut all connections, the count would be 0 and the toolkit's own watch would be lost in the
    // same way.
    QCOMPARE(ends, 1);
    // A different sheet makes the application restyle the widgets it still knows. The step passes
    // by not touching the box that is already gone.
    qApp->setStyleSheet(QStringLiteral("QCheckBox { color: #9b9b9b; }"));
  }

  // Passes stop where nothing changes; after any mix of fills, links, marks,
  // removals, moves and sorts the texts are those of a table filled afresh
  // with the final rows.
  void recordTextsMatchAFreshChain() {
    // The fixed seed gives the same steps on each run, so a failure can be repeated.
    QRandomGenerator random(47);
    Rig rig;
    const std::uint32_t modes[] = {corvel::FRAMEMODE_24, corvel::FRAMEMODE_25, corvel::FRAMEMODE_29_97_DF};
    const QString speeds[] = {QString(), QStringLiteral("48"), QStringLiteral("-12"), QStringLiteral("60")};
    QList<EdlItemData> events;
    for (int i = 0; i < 40; ++i) {
      // The out point lies between seconds 11 and 50 and so always after the in point at 10.
      // Frames stay at 19 or below, which is a valid number in all three modes.
      events.append(edlEvent(QStringLiteral("R%1").arg(random.bounded(9)), "00:00:10:00",
                             QStringLiteral("00:00:%1:%2").arg(11 + random.bounded(40)).arg(random.bounded(20), 2, 10, QLatin1Char('0')),
                             modes[random.bounded(3)], speeds[random.bounded(4)]));
    }
    rig.fill(events);
    // Keeps every clip made during the run alive, because rows refer to clips by plain pointer and
    // a later step may pick any of them.
    std::vector<std::unique_ptr<CClipDataNotifier>> clips;
    for (int step = 0; step < 300; ++step) {
      const int count = static_cast<int>(rig.window.rows().size());
      const int r = static_cast<int>(random.bounded(count));
      switch (random.bounded(6)) {
        case 0: {
          clips.push_back(makeClip(QStringLiteral("/m/C%1.MXF").arg(step), modes[random.bounded(3)]));
          // The row is filled from the clip first and its timecodes are brought in after that, the
          // same order the manager's link uses.
          rig.window.slotUpdateEdlItem(r, clips.back().get(), rig.window.rows().at(r)->playlistItem);
          rig.window.slotUpdateEdlTc(r, clips.back().get());
          break;
        }
        case 1:
          if (!clips.empty()) {
            CClipDataNotifier* clip = clips[random.bounded(static_cast<int>(clips.size()))].get();
            // The new mark is built in the clip's own frame mode, so the same frame count is not
            // read at another rate. The chosen clip may have lost its row by now, in which case
            // nothing should change.
            const auto mode = static_cast<std::uint32_t>(clip->edlInfo().markIn.GetFrameMode());
            clip->setEdlMarkOut(corvel::CTimecode(300 + random.bounded(900), static_cast<corvel::FRAMEMODE>(mode)));
          }
          break;
        case 2:
          // Removal stops at ten rows, so the table never runs empty and bounded(count) always has
          // a row to choose from.
          if (count > 10) rig.window.slotRemoveEdlItem(r);
          break;
        case 3: {
          PlaylistItem* item = rig.window.rows().at(r)->playlistItem;
          EdlItemData d = item->edlData;
          d.srcOut = QStringLiteral("00:00:%1:00").arg(11 + random.bounded(40));
          d.speed = speeds[random.bounded(4)];
          // The changed event is stored in the item too, because the final comparison reads the
          // speed from there. The fill from EDL data also unlinks a row that had a clip.
          item->edlData = d;
          rig.window.slotUpdateEdlItem(r, d, item);
          break;
        }
        case 4:
          rig.window.slotHeaderClikced(random.bounded(2) == 0 ? CEDLImport::ColReel : CEDLImport::ColSpeed);
          break;
        default: {
          const int to = static_cast<int>(random.bounded(count));
          PlaylistItem moved = *rig.window.rows().at(r)->playlistItem;
          // The row's present clip and source texts go into the copy, since marks may have moved
          // them away from the item's event data. Without this the move would bring back old
          // points.
          moved.clip = rig.window.rows().at(r)->linkedClip;
          moved.inText = QString::fromStdWString(rig.window.rows().at(r)->srcIn);
          moved.outText = QString::fromStdWString(rig.window.rows().at(r)->srcOut);
          rig.window.slotMoveEdlItem(r, to, moved);
          break;
        }
      }
    }
    // The reference table is filled once from the rows as they ended up, using only what the
    // record times depend on: source points, frame mode, speed and order. The reel name plays no
    // part, so one name serves all.
    Rig fresh;
    QList<EdlItemData> final;
    for (const EDLTableItem* row : rig.window.rows()) {
      final.append(edlEvent(QStringLiteral("R"), QString::fromStdWString(row->srcIn), QString::fromStdWString(row->srcOut),
                            static_cast<std::uint32_t>(row->frameMode), row->playlistItem->edlData.speed));
    }
    fresh.fill(final);
    // Both tables start from the same default record start, so any difference means that a pass
    // stopped too early or that a row was not reckoned again.
    QCOMPARE(rig.column(CEDLImport::ColRecIn), fresh.column(CEDLImport::ColRecIn));
    QCOMPARE(rig.column(CEDLImport::ColRecOut), fresh.column(CEDLImport::ColRecOut));
  }

  // Calls the slots with indexes just past the end, far past it and below zero. Each must return
  // before touching a row or the null item passed along with it.
  void indexesOutsideTheRows() {
    Rig rig;
    rig.fill({edlEvent("A", "00:00:00:00", "00:00:01:00")});
    auto clip = makeClip(QStringLiteral("/media/A.MXF"));
    rig.window.slotUpdateEdlItem(1, edlEvent("Z", "00:00:00:00", "00:00:01:00"), nullptr);
    rig.window.slotUpdateEdlItem(-1, clip.get(), nullptr);
    // Here the index is valid and the clip is null. The cast is needed to choose the clip
    // overload, and the row must stay unlinked.
    rig.window.slotUpdateEdlItem(0, static_cast<CClipDataNotifier*>(nullptr), nullptr);
    rig.window.slotUpdateEdlTc(5, clip.get());
    rig.window.slotUpdateEdlNum(-1);
    rig.window.slotUpdateEdlRecTc(1);
    rig.window.slotRemoveEdlItem(3);
    QCOMPARE(rig.column(CEDLImport::ColReel), QStringList({"A"}));
    QCOMPARE(rig.column(CEDLImport::ColLinkedName), QStringList({"Not Linked"}));
  }
};

// Hands the test out as a QObject owned by the caller, as the class itself is known only in this
// source file.
std::unique_ptr<QObject> makeTableRowsTest() { return std::make_unique<TableRowsTest>(); }

#include "TableRowsTest.moc"
