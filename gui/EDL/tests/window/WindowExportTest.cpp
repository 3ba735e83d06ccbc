// Export through the engine's own EDL writer: the events the table's texts
// make, read back by an independent Python column check and by the reader;
// the frame mode of a linked first row; the box of a failing write; the
// reel names the window settings give linked and unlinked rows.
#include "GuiShots.h"
#include "WindowTests.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace edlwindow;

namespace {

// The python check's events, or an empty array with the failure noted.
QJsonArray columnsOf(const QString& path, int width, int reelMax, int rate, QString& error) {
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral(QM_EDL_WINDOW_TEST_DIR "/edl_columns.py"), path,
                                           QString::number(width), QString::number(reelMax), QString::number(rate)});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) {
    error = QString::fromUtf8(python.readAllStandardError());
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

}  // namespace

class WindowExportTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // The table of an imported list, two rows linked, exported under each
  // name format: every event line checked by python against the table.
  void linkedExportReadBack_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("reelMax");
    QTest::addColumn<QString>("linkedReel");
    QTest::newRow("CMX3600") << 0 << 3 << 8 << "A001C002";
    QTest::newRow("File16") << 1 << 3 << 16 << "A001C002_220101A";
    QTest::newRow("File32") << 2 << 6 << 32 << "A001C002_220101AB.MXF";
  }
  void linkedExportReadBack() {
    QM_QT_REQUIRE_TOOL("python3");
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, reelMax);
    QFETCH(QString, linkedReel);
    WindowRig rig;
    DialogScript dialogs;
    rig.window.setEdlNameFormat(format);
    rig.window.fpsCombo()->setCurrentIndex(1);  // 24
    rig.window.importEdlFile(fixture("cuts.edl"));
    rig.fillFromLastImport();
    // Row 3 is linked to a clip whose reel the list leaves out.
    rig.items[2]->edlData.reelName.clear();
    auto clip = edltable::makeClip(QStringLiteral("/card/A001C002_220101AB.MXF"), corvel::FRAMEMODE_24);
    auto other = edltable::makeClip(QStringLiteral("/card/B002C001_220101CD.MXF"), corvel::FRAMEMODE_24);
    rig.link(2, clip.get());
    rig.link(1, other.get());
    QCOMPARE(rig.text(2, CEDLImport::ColReel), linkedReel);

    const QString path = home().path() + QStringLiteral("/out.edl");
    dialogs.answers = {path};
    rig.window.exportButton()->click();
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Export file"));
    QVERIFY(dialogs.requests[0].save);
    QVERIFY(dialogs.requests[0].filter.contains(QStringLiteral("*.EDL")));
    QCOMPARE(rig.window.lastExportFolder(), home().path());
    QVERIFY(QFileInfo::exists(path));

    QString error;
    const QJsonArray events = columnsOf(path, width, reelMax, 24, error);
    QVERIFY2(events.size() == 3, qPrintable(error));
    for (int r = 0; r < 3; ++r) {
      const QJsonArray e = events[r].toArray();
      const EDLTableItem* row = rig.window.rows()[r];
      QCOMPARE(e[0].toString(), rig.text(r, CEDLImport::ColNumber));
      QCOMPARE(e[1].toString(), row->reelText);
      QCOMPARE(e[2].toString(), rig.text(r, CEDLImport::ColTrack));
      QCOMPARE(e[3].toString(), rig.text(r, CEDLImport::ColEdit));
      QCOMPARE(e[5].toString(), rig.text(r, CEDLImport::ColSrcIn));
      QCOMPARE(e[6].toString(), rig.text(r, CEDLImport::ColSrcOut));
      QCOMPARE(e[7].toString(), rig.text(r, CEDLImport::ColRecIn));
      QCOMPARE(e[8].toString(), rig.text(r, CEDLImport::ColRecOut));
      QCOMPARE(e[9].toString(), row->clipName);
    }
    QCOMPARE(events[2].toArray()[1].toString(), linkedReel.left(reelMax));

    // The reader reads the written list back: the same events (one engine
    // per process, so the same window).
    const QString reel = rig.window.rows()[2]->reelText;
    const QString srcIn = rig.text(1, CEDLImport::ColSrcIn);
    rig.window.importEdlFile(path);
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(rig.imports[1].items.size(), 3);
    QCOMPARE(rig.imports[1].items[2].edlData.reelName, reel);
    QCOMPARE(rig.imports[1].items[1].edlData.srcIn, srcIn);
  }

  // A list with a dissolve and speeds goes out and reads back the same.
  void dissolveAndSpeedsRoundTrip() {
    QM_QT_REQUIRE_TOOL("python3");
    for (const char* name : {"dissolve.edl", "speed.edl"}) {
      WindowRig rig;
      DialogScript dialogs;
      rig.window.fpsCombo()->setCurrentIndex(2);  // 25
      rig.window.importEdlFile(fixture(name));
      QCOMPARE(rig.imports.size(), 1);
      rig.fillFromLastImport();
      const QString path = home().path() + QStringLiteral("/") + QLatin1String(name);
      dialogs.answers = {path};
      rig.window.exportButton()->click();
      QString error;
      const QJsonArray events = columnsOf(path, 3, 8, 25, error);
      QVERIFY2(events.size() == rig.window.table()->rowCount(), qPrintable(name + (QStringLiteral(": ") + error)));
      rig.window.importEdlFile(path);
      QCOMPARE(rig.imports.size(), 2);
      const QList<PlaylistItem>& first = rig.imports[0].items;
      const QList<PlaylistItem>& again = rig.imports[1].items;
      QCOMPARE(again.size(), first.size());
      for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(again[i].edlData.srcIn, first[i].edlData.srcIn);
        QCOMPARE(again[i].edlData.srcOut, first[i].edlData.srcOut);
        QCOMPARE(again[i].edlData.speed.toDouble(), first[i].edlData.speed.toDouble());
        QCOMPARE(again[i].edlData.transition, first[i].edlData.transition);
      }
    }
  }

  // The first row linked: its frame mode is written even when the FPS
  // choice differs (drop frame shows in the FCM line).
  void linkedFirstRowGivesTheMode() {
    WindowRig rig;
    DialogScript dialogs;
    rig.window.fpsCombo()->setCurrentIndex(3);  // 29.97 DF
    rig.window.importEdlFile(fixture("dropframe.edl"));
    rig.fillFromLastImport();
    const QString dropPath = home().path() + QStringLiteral("/drop.edl");
    dialogs.answers = {dropPath};
    rig.window.exportButton()->click();
    QFile drop(dropPath);
    QVERIFY(drop.open(QIODevice::ReadOnly));
    QVERIFY(drop.readAll().contains("FCM: DROP FRAME"));

    auto clip = edltable::makeClip(QStringLiteral("/card/C003C001_220101EF.MXF"), corvel::FRAMEMODE_29_97);
    rig.link(0, clip.get());
    rig.window.rows()[0]->frameMode = corvel::FRAMEMODE_29_97;
    const QString path = home().path() + QStringLiteral("/linked.edl");
    dialogs.answers = {path};
    rig.window.exportButton()->click();
    QFile linked(path);
    QVERIFY(linked.open(QIODevice::ReadOnly));
    QVERIFY(linked.readAll().contains("FCM: NON-DROP FRAME"));
  }

  // The chosen name keeps an ".edl" ending in any letter case (case-sensitive
  // file systems): "Cut.EDL" is written as such, never as "Cut.EDL.edl"; a
  // name without it gets ".edl".
  void extensionKeptInAnyCase_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("upper case") << "Cut.EDL" << "Cut.EDL";
    QTest::newRow("mixed case") << "Cut.Edl" << "Cut.Edl";
    QTest::newRow("lower case") << "Cut.edl" << "Cut.edl";
    QTest::newRow("none") << "Cut" << "Cut.edl";
  }
  void extensionKeptInAnyCase() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    WindowRig rig;
    DialogScript dialogs;
    rig.window.fpsCombo()->setCurrentIndex(1);  // 24
    rig.window.importEdlFile(fixture("cuts.edl"));
    rig.fillFromLastImport();
    dialogs.answers = {home().path() + QLatin1Char('/') + chosen};
    rig.window.exportButton()->click();
    const QStringList files = QDir(home().path()).entryList({QStringLiteral("Cut*")}, QDir::Files);
    QCOMPARE(files, QStringList{written});
    // The reader takes the written list back.
    rig.window.importEdlFile(home().path() + QLatin1Char('/') + written);
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(rig.imports[1].items.size(), 3);
  }

  // A failing write shows the box and never reads as an exported file;
  // no rows or a cancelled dialog do nothing.
  void failingWriteShowsTheBox() {
    WindowRig rig;
    DialogScript dialogs;
    guitest::BoxHook boxes;
    rig.window.exportButton()->click();  // no rows
    QCOMPARE(dialogs.requests.size(), 0);
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(fixture("cuts.edl"));
    rig.fillFromLastImport();
    rig.window.exportButton()->click();  // cancelled
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(boxes.runs().size(), std::size_t{0});

    const QString folder = home().path() + QStringLiteral("/missing/folder");
    dialogs.answers = {folder + QStringLiteral("/out.edl")};
    rig.window.exportButton()->click();
    QCOMPARE(boxes.runs().size(), std::size_t{1});
    QCOMPARE(boxes.runs()[0].kind, QStringLiteral("critical"));
    QCOMPARE(boxes.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes.runs()[0].text, QStringLiteral("Failed to export an edl file."));
    QVERIFY(!QFileInfo::exists(folder));
    // Without an engine the same box.
    CEDLImport alone;
    CEDLImport::TreeHooks none;
    alone.setTreeHooks(none);
    alone.slotUpdateEdlRowCount(0, 1);
    alone.slotUpdateEdlItem(0, edltable::edlEvent("R1", "00:00:00:00", "00:00:01:00"), nullptr);
    dialogs.answers = {home().path() + QStringLiteral("/alone.edl")};
    alone.exportButton()->click();
    QCOMPARE(boxes.runs().size(), std::size_t{2});
    QCOMPARE(boxes.runs()[1].text, QStringLiteral("Failed to export an edl file."));
  }

  // Reels of a linked clip A001C002_220101AB.MXF on an item without a reel
  // under formats 0, 1, 2 and use clip name; unlinked rows follow the
  // item's reel or file name; event numbers follow the format.
  void reelNamesBySetting_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("useClipName");
    QTest::addColumn<QString>("linkedReel");
    QTest::addColumn<QString>("linkedReelText");
    QTest::addColumn<QString>("unlinkedReel");
    QTest::addColumn<QString>("number");
    QTest::newRow("CMX3600") << 0 << false << "A001C002" << "A001C002" << "B002C001" << "002";
    QTest::newRow("File16") << 1 << false << "A001C002_220101A" << "A001C002_220101A" << "B002C001" << "002";
    QTest::newRow("File32") << 2 << false << "A001C002_220101AB.MXF" << "A001C002_220101AB.MXF" << "B002C001"
                            << "000002";
    QTest::newRow("use clip name") << 0 << true << "A001C002_220101AB.MXF" << "A001C002"
                                   << "B002C001_220101CD.MXF" << "002";
  }
  void reelNamesBySetting() {
    QFETCH(int, format);
    QFETCH(bool, useClipName);
    QFETCH(QString, linkedReel);
    QFETCH(QString, linkedReelText);
    QFETCH(QString, unlinkedReel);
    QFETCH(QString, number);
    WindowRig rig;
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(fixture("cuts.edl"));
    rig.fillFromLastImport();
    rig.items[0]->edlData.reelName.clear();
    auto clip = edltable::makeClip(QStringLiteral("/card/A001C002_220101AB.MXF"));
    rig.link(0, clip.get());
    // Set after the rows exist: every row is renamed in place.
    rig.window.setEdlNameFormat(format);
    rig.window.setUseClipName(useClipName);
    QCOMPARE(rig.text(0, CEDLImport::ColReel), linkedReel);
    QCOMPARE(rig.window.rows()[0]->reelText, linkedReelText);
    QCOMPARE(rig.items[0]->clipName, linkedReel);
    QCOMPARE(rig.text(1, CEDLImport::ColReel), unlinkedReel);
    QCOMPARE(rig.items[1]->clipName, unlinkedReel);
    QCOMPARE(rig.text(1, CEDLImport::ColNumber), number);
    // And back to the defaults.
    rig.window.setUseClipName(false);
    rig.window.setEdlNameFormat(0);
    QCOMPARE(rig.text(0, CEDLImport::ColReel), QStringLiteral("A001C002"));
    QCOMPARE(rig.text(1, CEDLImport::ColReel), QStringLiteral("B002C001"));
    QCOMPARE(rig.text(1, CEDLImport::ColNumber), QStringLiteral("002"));
  }
};

std::unique_ptr<QObject> makeWindowExportTest() { return std::make_unique<WindowExportTest>(); }

#include "WindowExportTest.moc"
