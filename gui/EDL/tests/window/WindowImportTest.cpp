// Import through the window on the engine's own EDL reader: the FPS table
// and the frame mode it hands on, the hand-written lists, both error boxes,
// the items of an import in file order, the text pane and its limits.
#include "GuiShots.h"
#include "WindowTests.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>

using namespace edlwindow;

namespace {

const PlaylistItem& itemAt(const Imported& import, int i) { return import.items.at(i); }

}  // namespace

class WindowImportTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // The nine entries, their frame modes and the texts slotSetFPSText shows.
  void fpsTable() {
    WindowRig rig;
    const QStringList texts = {"23.98", "24",   "25",       "29.97 DF", "29.97 NDF",
                               "47.95", "50",   "59.94 DF", "59.94 NDF"};
    const QList<std::uint32_t> modes = {24,         0x40000018, 0x40000019, 0x8000001E, 30,
                                        48,         0x40000032, 0x8000003C, 60};
    QComboBox* combo = rig.window.fpsCombo();
    QCOMPARE(combo->count(), 9);
    QCOMPARE(combo->currentIndex(), 0);
    for (int i = 0; i < 9; ++i) {
      QCOMPARE(combo->itemText(i), texts[i]);
      combo->setCurrentIndex(i);
      QCOMPARE(static_cast<std::uint32_t>(rig.window.selectedFrameMode()), modes[i]);
      rig.window.slotSetFPSText(static_cast<corvel::FRAMEMODE>(modes[i]));
      QCOMPARE(rig.window.fpsLabel()->text(), texts[i]);
    }
    // No entry for exactly 30, 48 or 60, nor for a mode without a rate.
    for (const std::uint32_t other : {0x4000001Eu, 0x40000030u, 0x4000003Cu, 0xC000001Eu, 0u}) {
      rig.window.slotSetFPSText(static_cast<corvel::FRAMEMODE>(other));
      QCOMPARE(rig.window.fpsLabel()->text(), QStringLiteral("--"));
    }
    combo->setCurrentIndex(-1);
    QCOMPARE(static_cast<std::uint32_t>(rig.window.selectedFrameMode()), 0u);
  }

  // Each hand-written list under an FPS choice: the items handed on carry
  // the events' fields, the choice's frame mode and the first record in.
  void importedItems_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("recIn");
    QTest::addColumn<QStringList>("reels");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("speeds");
    QTest::addColumn<QStringList>("transitions");
    QTest::newRow("cuts at 24") << "cuts.edl" << 1 << 3 << "01:00:00:00"
                                << QStringList{"A001C002", "B002C001", "A001C003"}
                                << QStringList{"A001C002_220101AB.MXF", "B002C001_220101CD.MXF", ""}
                                << QStringList{"", "", ""} << QStringList{"", "", ""};
    QTest::newRow("dissolve of 25 at 25") << "dissolve.edl" << 2 << 2 << "01:00:00:00"
                                          << QStringList{"A001C002", "B002C001"}
                                          << QStringList{"", "B002C001_220101CD.MXF"} << QStringList{"", ""}
                                          << QStringList{"", "25"};
    QTest::newRow("speeds at 23.98") << "speed.edl" << 0 << 2 << "01:00:00:00"
                                     << QStringList{"A001C002", "B002C001"} << QStringList{"", ""}
                                     << QStringList{"048.0", "-024.0"} << QStringList{"", ""};
    QTest::newRow("drop frame 29.97") << "dropframe.edl" << 3 << 1 << "01:00:00;00" << QStringList{"C003C001"}
                                      << QStringList{"C003C001_220101EF.MXF"} << QStringList{""}
                                      << QStringList{""};
    QTest::newRow("frame 25 read at 29.97 NDF") << "overrate.edl" << 4 << 1 << "01:00:00:00"
                                                << QStringList{"A001C002"} << QStringList{""} << QStringList{""}
                                                << QStringList{""};
  }
  void importedItems() {
    QFETCH(QString, file);
    QFETCH(int, fps);
    QFETCH(int, count);
    QFETCH(QString, recIn);
    QFETCH(QStringList, reels);
    QFETCH(QStringList, names);
    QFETCH(QStringList, speeds);
    QFETCH(QStringList, transitions);
    WindowRig rig;
    rig.window.fpsCombo()->setCurrentIndex(fps);
    const QString path = fixture(file.toLatin1().constData());
    rig.window.importEdlFile(path);
    QCOMPARE(rig.imports.size(), 1);
    const Imported& import = rig.imports.first();
    QCOMPARE(import.items.size(), count);
    QCOMPARE(import.mode, rig.window.selectedFrameMode());
    QCOMPARE(import.recIn, recIn);
    QCOMPARE(import.path, path);
    QCOMPARE(rig.playlists, QStringList{file});
    for (int i = 0; i < count; ++i) {
      const EdlItemData& edl = itemAt(import, i).edlData;
      QCOMPARE(edl.reelName, reels[i]);
      QCOMPARE(edl.fileName, names[i]);
      QCOMPARE(edl.speed, speeds[i]);
      QCOMPARE(edl.transition, transitions[i]);
      QCOMPARE(edl.frameMode, static_cast<std::int32_t>(import.mode));
      QVERIFY(!edl.srcIn.isEmpty());
      // The storyboard shows the reel (use clip name is off).
      QCOMPARE(itemAt(import, i).clipName, reels[i]);
      QVERIFY(itemAt(import, i).path.isEmpty());
    }
  }

  // The dissolve's two events as the reader leaves them: a cut inside the
  // 25 frames, 12 frames in on both sides, so that no frame falls between.
  void dissolveCutAtItsMiddle() {
    WindowRig rig;
    rig.window.fpsCombo()->setCurrentIndex(2);  // 25
    rig.window.importEdlFile(fixture("dissolve.edl"));
    QCOMPARE(rig.imports.size(), 1);
    const Imported& import = rig.imports.first();
    QCOMPARE(import.items.size(), 2);
    QCOMPARE(import.items[1].edlData.edit, QStringLiteral("D"));
    QCOMPARE(import.items[0].edlData.srcOut, QStringLiteral("01:00:04:12"));
    QCOMPARE(import.items[1].edlData.srcIn, QStringLiteral("02:00:00:12"));
  }

  // Use clip name on: the items show the "FROM CLIP NAME" text.
  void useClipNameNamesItems() {
    WindowRig rig;
    rig.window.setUseClipName(true);
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(fixture("cuts.edl"));
    QCOMPARE(rig.imports.size(), 1);
    QCOMPARE(rig.imports[0].items[0].clipName, QStringLiteral("A001C002_220101AB.MXF"));
    QCOMPARE(rig.imports[0].items[2].clipName, QString());
  }

  // Both error texts; the table, the playlists and the record of imports
  // stay as they were; the Import button still shows the file's text.
  void errorBoxes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("message");
    QTest::newRow("no event") << "empty.edl" << 1 << "Failed to parse an edl file.";
    QTest::newRow("frame 25 at 25") << "overrate.edl" << 2
                                    << "The edl to import contains greater frame counts than the chosen FPS.";
    QTest::newRow("frame 25 at 23.98") << "overrate.edl" << 0
                                       << "The edl to import contains greater frame counts than the chosen FPS.";
  }
  void errorBoxes() {
    QFETCH(QString, file);
    QFETCH(int, fps);
    QFETCH(QString, message);
    WindowRig rig;
    guitest::BoxHook boxes;
    DialogScript dialogs;
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(fixture("cuts.edl"));
    rig.fillFromLastImport();
    QCOMPARE(rig.window.table()->rowCount(), 3);

    rig.window.fpsCombo()->setCurrentIndex(fps);
    const QString path = fixture(file.toLatin1().constData());
    dialogs.answers = {path};
    rig.window.importButton()->click();
    QCOMPARE(boxes.runs().size(), std::size_t{1});
    QCOMPARE(boxes.runs()[0].kind, QStringLiteral("critical"));
    QCOMPARE(boxes.runs()[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes.runs()[0].text, message);
    QCOMPARE(rig.imports.size(), 1);
    QCOMPARE(rig.playlists.size(), 1);
    QCOMPARE(rig.window.table()->rowCount(), 3);
    QCOMPARE(rig.window.currentEdlFile(), path);
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(rig.window.textEdit()->toPlainText(), QString::fromUtf8(raw.readAll()));
  }

  // The Import button: the dialog's title, filter (both spellings) and
  // start folder; the rows of the previous list go; the text pane shows the
  // file; a cancelled dialog leaves the current file empty.
  void importButton() {
    WindowRig rig;
    DialogScript dialogs;
    rig.window.fpsCombo()->setCurrentIndex(1);
    dialogs.answers = {fixture("cuts.edl")};
    rig.window.importButton()->click();
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests[0].caption, QStringLiteral("Import file"));
    QVERIFY(!dialogs.requests[0].save);
    QVERIFY(dialogs.requests[0].filter.contains(QStringLiteral("*.edl")));
    QVERIFY(dialogs.requests[0].filter.contains(QStringLiteral("*.EDL")));
    QCOMPARE(dialogs.requests[0].folder, home().documents());
    QCOMPARE(rig.imports.size(), 1);
    QCOMPARE(rig.window.lastImportFolder(), QStringLiteral(QM_EDL_WINDOW_TEST_DIR "/fixtures"));
    QVERIFY(rig.window.textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: CUTS")));
    rig.fillFromLastImport();

    // A second list replaces the rows; the dialog starts in the last folder.
    dialogs.answers = {fixture("speed.edl")};
    rig.window.importButton()->click();
    QCOMPARE(dialogs.requests[1].folder, rig.window.lastImportFolder());
    QCOMPARE(rig.window.table()->rowCount(), 0);
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(rig.playlists, QStringList({"cuts.edl", "speed.edl"}));
    QVERIFY(rig.window.textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: SPEED")));

    // Cancelled: no import, the current file empty.
    rig.window.importButton()->click();
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(rig.window.currentEdlFile(), QString());
    // A file that does not open: nothing but the current file and folder.
    const QString missing = home().path() + QStringLiteral("/nowhere/missing.edl");
    dialogs.answers = {missing};
    rig.window.importButton()->click();
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(rig.window.currentEdlFile(), missing);
    QCOMPARE(rig.window.lastImportFolder(), home().path() + QStringLiteral("/nowhere"));
  }

  // An upper-case file name imports like a lower-case one.
  void upperCaseExtension() {
    WindowRig rig;
    const QString path = home().path() + QStringLiteral("/CUTS.EDL");
    QVERIFY(QFile::copy(fixture("cuts.edl"), path));
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(path);
    QCOMPARE(rig.imports.size(), 1);
    QCOMPARE(rig.imports[0].items.size(), 3);
    QCOMPARE(rig.playlists, QStringList{"CUTS.EDL"});
  }

  // N events give N items in file order, with the first record in; a
  // list read with no engine running gives an empty playlist.
  void manyEventsInOrder() {
    WindowRig rig;
    const QString path = home().path() + QStringLiteral("/many.edl");
    writeCuts(path, 40);
    rig.window.fpsCombo()->setCurrentIndex(1);
    rig.window.importEdlFile(path);
    QCOMPARE(rig.imports.size(), 1);
    QCOMPARE(rig.imports[0].items.size(), 40);
    QCOMPARE(rig.imports[0].recIn, QStringLiteral("01:00:00:00"));
    for (int i = 0; i < 40; ++i) {
      QCOMPARE(rig.imports[0].items[i].edlData.reelName, QStringLiteral("R%1").arg(i + 1, 3, 10, QLatin1Char('0')));
    }
    rig.fillFromLastImport();
    QCOMPARE(rig.text(39, CEDLImport::ColNumber), QStringLiteral("040"));
    QCOMPARE(rig.text(39, CEDLImport::ColRecOut), QStringLiteral("01:01:20:00"));

    CEDLImport alone;
    QSignalSpy spy(&alone, &CEDLImport::sigAddUnlinkClips);
    alone.importEdlFile(path);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<QList<PlaylistItem>>().size(), 0);
    QCOMPARE(spy[0][2].toString(), QStringLiteral("01:00:00:00"));
  }

  // The text pane reads regular files only, and at most 4 MiB of one.
  void textPaneLimits() {
    QString text;
    const QString big = home().path() + QStringLiteral("/big.edl");
    {
      QFile file(big);
      QVERIFY(file.open(QIODevice::WriteOnly));
      const QByteArray line(63, 'x');
      for (int i = 0; i < 70000; ++i) file.write(line + '\n');  // 4.48 MB
    }
    QVERIFY(CEDLImport::readEdlText(big, text));
    QCOMPARE(text.size(), static_cast<qsizetype>(CEDLImport::kMaxTextBytes));
    QVERIFY(!CEDLImport::readEdlText(home().path(), text));  // a folder
    QVERIFY(text.isEmpty());
    QVERIFY(!CEDLImport::readEdlText(QStringLiteral("/dev/zero"), text));
    QVERIFY(!CEDLImport::readEdlText(home().path() + QStringLiteral("/none.edl"), text));
    // Bytes that are not UTF-8 still show, one character each.
    const QString latin = home().path() + QStringLiteral("/latin.edl");
    {
      QFile file(latin);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("TITLE: caf\xe9\n");
    }
    QVERIFY(CEDLImport::readEdlText(latin, text));
    QCOMPARE(text, QStringLiteral("TITLE: caf\u00e9\n"));

    // slotSetOrgEdlFileName shows a file's text; a missing file changes nothing.
    CEDLImport window;
    window.slotSetOrgEdlFileName(fixture("cuts.edl"));
    QVERIFY(window.textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: CUTS")));
    window.slotSetOrgEdlFileName(home().path() + QStringLiteral("/none.edl"));
    QVERIFY(window.textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: CUTS")));
    QCOMPARE(window.currentEdlFile(), QString());
  }

  // slotEdlSettingChanged reads the current file again.
  void settingChangedReimports() {
    WindowRig rig;
    DialogScript dialogs;
    rig.window.slotEdlSettingChanged();  // no current file: nothing
    QCOMPARE(rig.imports.size(), 0);
    rig.window.fpsCombo()->setCurrentIndex(1);
    dialogs.answers = {fixture("cuts.edl")};
    rig.window.importButton()->click();
    rig.window.fpsCombo()->setCurrentIndex(4);
    rig.window.slotEdlSettingChanged();
    QCOMPARE(rig.imports.size(), 2);
    QCOMPARE(static_cast<std::uint32_t>(rig.imports[1].mode), 30u);
    QVERIFY(rig.window.textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: CUTS")));
  }
};

std::unique_ptr<QObject> makeWindowImportTest() { return std::make_unique<WindowImportTest>(); }

#include "WindowImportTest.moc"
