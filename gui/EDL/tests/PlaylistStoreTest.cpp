// The playlist store: Playlists.dat checked byte by byte by an independent
// Python reader, older and newer versions, damaged files and their backup,
// a bounded mutation run, the XML store (xmllint) and the folder clean-up.
#include "PlaylistTests.h"

#include "GuiTest.h"
#include "LogCapture.h"

#include "Engine/Playlist/playlistmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace pltest;

namespace {

QString script() { return QStringLiteral(QM_PLAYLIST_TEST_DIR "/playlists_dat.py"); }

// The output is returned whatever the exit code is, so a caller that cares about failure has to
// pass exitCode. Callers that only read the text may leave it null.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  const auto [code, out] = guitest::runTool(program, args);
  if (exitCode != nullptr) *exitCode = code;
  return out;
}

// Has the Python script parse the store, so the check doesn't rest on the C++ reader agreeing with
// its own writer. A non-zero exit, or output that isn't a JSON object, gives an empty object.
// Missing keys read as empty strings and zeros, so callers test isEmpty() first.
QJsonObject readDat(const QString& path) {
  int code = 0;
  const QByteArray out = run(QStringLiteral("python3"), {script(), QStringLiteral("read"), path}, &code);
  if (code != 0) return {};
  return QJsonDocument::fromJson(out).object();
}

// A file that can't be opened gives the same empty array as an empty file. Comparisons against
// known content therefore fail on a missing file too.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. True only when every byte was accepted, so tests wrap the call
// in QVERIFY and don't go on with a half-prepared folder.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Values the round-trip tests look for after loading. Only a few members are set, and the rest
// stay at their defaults.
ColorParam sampleColour() {
  ColorParam p;
  p.input_color = 7;
  p.ict_sharpness = 3;
  p.ict_vp_meta_kelvin = 4321;  // a member the 5.0 form lacks
  p.ict_lut_name = L"Look A";
  return p;
}

// Two playlists PL2 and PL10 sharing a path, an unlinked item and an item
// with its own parameters; two folders.
void fill(PlaylistManager& manager, const QString& clipDir) {
  auto pl2 = QSharedPointer<Playlist>::create("PL2", "F1", "second", "01:00:00:00");
  PlaylistItem shared = itemOf(10, 20);
  shared.path = clipDir + "/shared.mxf";
  shared.edlData.reelName = "SHARED";
  pl2->appendItem(shared);
  // This item is described by EDL text alone and never gets a path. It covers the unlinked case:
  // the data store gives it clip number -1, and after loading its clip name is the reel name,
  // REEL2.
  PlaylistItem unlinked;
  EdlItemData edl;
  edl.fileName = "f.mxf";
  edl.reelName = "REEL2";
  edl.track = "V";
  edl.edit = "C";
  edl.speed = "1";
  edl.transition = "0";
  // One and two seconds at kMode. The load tests expect them back as frames 24 and 48, so changing
  // these texts or kMode means changing those numbers.
  edl.srcIn = "00:00:01:00";
  edl.srcOut = "00:00:02:00";
  edl.frameMode = static_cast<std::int32_t>(kMode);
  unlinked.applyEdlData(edl);
  unlinked.flip = corvel::FLIP_TYPE_VERTICAL;
  unlinked.anamorphic = 130;
  pl2->appendItem(unlinked);
  pl2->fps = static_cast<std::int32_t>(kMode);
  pl2->orgEdlFileName = "cut.edl";
  auto pl10 = QSharedPointer<Playlist>::create("PL10", "F2", "tenth \u00e9", "02:00:00:00");
  PlaylistItem z = itemOf(0, 5);
  // The name matters: zeta sorts after shared, while this item comes first in its playlist.
  // Numbering order and path order therefore differ, and the store test can tell them apart.
  z.path = clipDir + "/zeta.mxf";
  // The only item with parameters of its own, so the XML store writes parameter files for PL10
  // item 0 and for nothing else.
  z.haveParam = true;
  z.colorParam = sampleColour();
  z.paramSettingData.cinema.input.exposure = 1600;
  z.paramSettingData.cinema.input.lut.profile = "Profile D";
  pl10->appendItem(z);
  pl10->appendItem(shared);
  manager.playlists.insert(pl2->id, pl2);
  manager.playlists.insert(pl10->id, pl10);
  // Set by hand, as the playlists go straight into the map. A manager that refused its store has
  // lastId 1, so 11 shows that the value really came from the file.
  manager.lastId = 11;
}

// The second field is the folder's id. F2 names F1 in its first field, so the list holds a nested
// folder as well as a top one.
const QList<FolderInfo> kFolders{{"0", "F1", "one"}, {"F1", "F2", "two"}};

}  // namespace

// Most tests write a store with one manager and read it with another, so a value can only have
// travelled through the file. They count on a fresh Playlists folder for each test and each data
// row: the unreadable row, for one, leaves a folder where Playlists.dat belongs.
class PlaylistStoreTest : public guitest::TestCase {
  Q_OBJECT

 private:
  // Asks a throwaway manager for the folder, so the path follows the manager's own rule and isn't
  // repeated here.
  QString dat() const { return PlaylistManager().playlistsFolder() + "Playlists.dat"; }

 private slots:
  void datBytesAndRoundTrip() {
    PLTEST_SKIP_CHILD_PROCESSES();
    QM_QT_REQUIRE_TOOL("python3");
    {
      PlaylistManager manager;
      fill(manager, home().path());
      manager.save2(kFolders, "2");
    }
    const QJsonObject store = readDat(dat());
    QVERIFY2(!store.isEmpty(), "the independent reader refused the file");
    QCOMPARE(store["version"].toString(), QStringLiteral("5.1"));
    QCOMPARE(store["lastFolderId"].toString(), QStringLiteral("2"));
    QCOMPARE(store["lastId"].toInt(), 11);
    QCOMPARE(store["folders"].toArray().size(), 2);
    QCOMPARE(store["folders"].toArray()[1].toObject()["id"].toString(), QStringLiteral("F2"));
    // PL10 before PL2: its clips are numbered first; the table is in path order.
    const QJsonArray playlists = store["playlists"].toArray();
    QCOMPARE(playlists.size(), 2);
    QCOMPARE(playlists[0].toObject()["id"].toString(), QStringLiteral("PL10"));
    QCOMPARE(playlists[0].toObject()["name"].toString(), QStringLiteral("tenth \u00e9"));
    const QJsonArray clips = store["clips"].toArray();
    QCOMPARE(clips.size(), 2);  // the shared path once
    // Each table row is a number and a path. PL10 is walked first, giving zeta.mxf 1 and
    // shared.mxf 2. Sorting by path then puts shared.mxf in front, so row 0 carries number 2.
    // Items refer to the number, not to the row's position.
    QCOMPARE(clips[0].toArray()[1].toString(), home().path() + "/shared.mxf");
    QCOMPARE(clips[0].toArray()[0].toInt(), 2);
    QCOMPARE(clips[1].toArray()[0].toInt(), 1);
    const QJsonArray tenth = playlists[0].toObject()["items"].toArray();
    const QJsonArray second = playlists[1].toObject()["items"].toArray();
    QCOMPARE(tenth[0].toObject()["clip"].toInt(), 1);
    QCOMPARE(tenth[1].toObject()["clip"].toInt(), 2);
    QCOMPARE(second[0].toObject()["clip"].toInt(), 2);
    QCOMPARE(second[1].toObject()["clip"].toInt(), -1);
    QCOMPARE(second[0].toObject()["in"].toString(), QStringLiteral("00:00:00:10"));
    QCOMPARE(second[1].toObject()["edl"].toArray()[1].toString(), QStringLiteral("REEL2"));
    // The stored number is written out instead of the enum name, so renumbering the enum, which
    // would change the meaning of saved files, fails here.
    QCOMPARE(second[1].toObject()["flip"].toInt(), 3);
    QCOMPARE(second[1].toObject()["anamorphic"].toInt(), 130);
    QCOMPARE(playlists[1].toObject()["fps"].toInt(), static_cast<int>(kMode));
    QVERIFY(tenth[0].toObject()["haveParam"].toBool());
    QCOMPARE(tenth[0].toObject()["color"].toObject()["input_color"].toInt(), 7);
    QCOMPARE(tenth[0].toObject()["cinema"].toObject()["exposure"].toInt(), 1600);

    PlaylistManager loaded;
    // The spy has to exist before load2, which emits the signal while it runs.
    QSignalSpy lastFolder(&loaded, &PlaylistManager::sigSetLastFolderId);
    const QList<FolderInfo> folders = loaded.load2(dat());
    QCOMPARE(folders, kFolders);
    QCOMPARE(lastFolder.count(), 1);
    QCOMPARE(lastFolder.at(0).at(0).toInt(), 2);
    QCOMPARE(loaded.lastId, 11);
    // The length of the longest playlist, not the total: both playlists hold two items, four in
    // all.
    QCOMPARE(loaded.maxItemCount, 2);
    const auto pl2 = loaded.playlists.value("PL2");
    QVERIFY(pl2);
    QCOMPARE(pl2->orgEdlFileName, QStringLiteral("cut.edl"));
    QCOMPARE(pl2->item(0)->path, home().path() + "/shared.mxf");
    QCOMPARE(pl2->item(0)->inPoint.GetFrame(), 10u);
    QVERIFY(pl2->item(1)->path.isEmpty());
    QCOMPARE(pl2->item(1)->clipName, QStringLiteral("REEL2"));
    QCOMPARE(pl2->item(1)->inPoint.GetFrame(), 24u);
    QCOMPARE(pl2->item(1)->outPoint.GetFrame(), 48u);
    QCOMPARE(pl2->item(1)->flip, corvel::FLIP_TYPE_VERTICAL);
    QCOMPARE(pl2->item(1)->anamorphic, 130u);
    const auto z = loaded.playlists.value("PL10")->item(0);
    QVERIFY(z->haveParam);
    QCOMPARE(z->colorParam.input_color, 7);
    QCOMPARE(z->colorParam.ict_vp_meta_kelvin, 4321);
    QCOMPARE(z->paramSettingData.cinema.input.lut.profile, QStringLiteral("Profile D"));
  }

  void olderVersionIsReadInItsForm() {
    PLTEST_SKIP_CHILD_PROCESSES();
    QM_QT_REQUIRE_TOOL("python3");
    {
      PlaylistManager manager;
      fill(manager, home().path());
      manager.save2(kFolders, "2");
    }
    int code = 0;
    // Rewrites the store in place, with source and target the same path. The exit code is checked
    // so that a failed rewrite isn't taken for a fault in reading the 5.0 form.
    run("python3", {script(), "rewrite", dat(), dat(), "5.0"}, &code);
    QCOMPARE(code, 0);
    PlaylistManager loaded;
    loaded.load2(dat());
    const auto z = loaded.playlists.value("PL10")->item(0);
    QVERIFY(z);
    QCOMPARE(z->colorParam.input_color, 7);
    QVERIFY(z->colorParam.ict_vp_meta_kelvin != 4321);  // 5.0 has no such member: its default
    QCOMPARE(z->paramSettingData.cinema.input.exposure, 1600);
    // PL2 lies after PL10 in the file. Reading its reel name correctly shows that the shorter 5.0
    // colour block was consumed at its exact length and the reader stayed in step.
    QCOMPARE(loaded.playlists.value("PL2")->item(1)->clipName, QStringLiteral("REEL2"));
  }

  // The first column selects the damage done in the test body, the second is text that must turn
  // up in the log. A new damage word needs a branch there, or the store is loaded undamaged.
  void refusedStoresKeepTheirBackup_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged");
    QTest::newRow("version 5.2") << "5.2" << "Playlist data version mismatch [ver=5.2]";
    QTest::newRow("truncated") << "truncate" << "Playlist data is damaged";
    QTest::newRow("absurd item count") << "count" << "Playlist data is damaged";
    QTest::newRow("unreadable") << "unreadable" << "Playlist Load Failed";
  }
  // Follows a refused store through a whole session: init leaves the manager empty and makes no
  // backup, and the next save moves the refused bytes aside before a new store takes their place.
  // Without that step the empty playlists would overwrite the user's data.
  void refusedStoresKeepTheirBackup() {
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    {
      PlaylistManager manager;
      fill(manager, home().path());
      manager.save2(kFolders, "2");
    }
    QByteArray bytes = bytesOf(dat());
    if (damage == "5.2") {
      // The version is text of two bytes a character, high byte first, after a four-byte length:
      // six bytes from offset 4. The literals are split because \05 would be read as a single
      // octal escape, and the size is given because the leading zero byte would otherwise end the
      // text.
      const QByteArray from("\0" "5\0" ".\0" "1", 6), to("\0" "5\0" ".\0" "2", 6);
      QCOMPARE(bytes.mid(4, 6), from);
      bytes.replace(4, 6, to);
    } else if (damage == "truncate") {
      bytes.chop(40);
    } else if (damage == "count") {
      // The item count of the first playlist: after its fps.
      const QByteArray fps = QByteArray::fromHex("40000018");
      // When the pattern isn't found, indexOf gives -1 and at becomes 3, which the check on the
      // next line stops before bytes are replaced in the wrong place.
      const qsizetype at = bytes.indexOf(fps) + 4;
      QVERIFY(at > 4);
      // 0x7ffffff0 is 2147483632, still positive as a signed 32-bit number. A test for negative
      // counts wouldn't catch it; the count has to be held against the data that is really there.
      bytes.replace(at, 4, QByteArray::fromHex("7ffffff0"));
    }
    if (damage == "unreadable") {
      QVERIFY(QFile::remove(dat()));
      QVERIFY(QDir().mkdir(dat()));  // exists, cannot be read as a file
    } else {
      QVERIFY(writeFile(dat(), bytes));
    }
    // Started before the manager exists, so the capture covers the messages of the load and of the
    // later save.
    testsupport::LogCapture log(2);
    PlaylistManager manager;
    QSignalSpy init(&manager, &PlaylistManager::sigInit);
    manager.init();
    QVERIFY(manager.playlists.isEmpty());
    QCOMPARE(manager.lastId, 1);
    QCOMPARE(init.at(0).at(0).toInt(), 0);
    QVERIFY(!QFileInfo::exists(dat() + ".bak"));
    // Saving without any playlists is the dangerous case, since the refused load left nothing in
    // memory.
    manager.save2({}, "0");  // the shutdown save
    const std::string text = log.Text();
    QVERIFY2(text.find(logged.toStdString()) != std::string::npos, text.c_str());
    if (damage == "unreadable") {
      // A folder in the store's place can be neither kept nor replaced.
      QVERIFY(QFileInfo(dat()).isDir());
      QVERIFY(text.find("Playlist Save Failed") != std::string::npos);
      return;
    }
    // The backup must be the refused file byte for byte, damage included, so that nothing is lost
    // that might still be recovered.
    QCOMPARE(bytesOf(dat() + ".bak"), bytes);
    QVERIFY(text.find("kept as") != std::string::npos);
    // The new store is whole; the next load keeps no second backup.
    QFile::remove(dat() + ".bak");
    PlaylistManager again;
    again.load2(dat());
    again.save2({}, "0");
    QVERIFY(!QFileInfo::exists(dat() + ".bak"));
  }

  // Damaged copies load within bounds: nothing is kept of a file that is not
  // read whole, and nothing runs away on its counts (ASan watches memory).
  void mutatedStoresLoadWithinBounds() {
    PLTEST_SKIP_CHILD_PROCESSES();
    QM_QT_REQUIRE_TOOL("python3");
    {
      PlaylistManager manager;
      fill(manager, home().path());
      // Brings PL2 to 22 items and the store to 24, giving the mutations more records to hit.
      for (int i = 0; i < 20; ++i) manager.playlists.value("PL2")->appendItem(itemOf(0, 1));
      manager.save2(kFolders, "2");
    }
    const QString dir = home().path() + "/mutated";
    QDir().mkpath(dir);
    int code = 0;
    // The 300 is the number of copies asked for and has to match the two checks on 300 below.
    run("python3", {script(), "mutate", dat(), dir, "300", "46"}, &code);
    QCOMPARE(code, 0);
    const QStringList files = QDir(dir).entryList(QDir::Files);
    QCOMPARE(files.size(), 300);
    int loadedWhole = 0;
    for (const QString& name : files) {
      const QString path = dir + "/" + name;
      PlaylistManager manager;
      manager.load2(path);
      int items = 0;
      for (const auto& pl : manager.playlists) items += pl->size();
      // Every item read takes at least 57 bytes of the file.
      QVERIFY(qint64(items) * 57 <= QFileInfo(path).size());
      // The longest playlist can't exceed the sum of all. For a refused file the sum is 0, so this
      // also demands that maxItemCount was not left over from the partial read.
      QVERIFY(manager.maxItemCount <= items);
      if (!manager.playlists.isEmpty()) ++loadedWhole;
    }
    // A changed byte may fall inside a name and leave the file readable, so some copies may load.
    // If all 300 did, the run would never have reached the refusal path.
    QVERIFY(loadedWhole < 300);
  }

  void xmlStoreRoundTrip() {
    PLTEST_SKIP_CHILD_PROCESSES();
    QM_QT_REQUIRE_TOOL("xmllint");
    QString folder;
    {
      PlaylistManager manager;
      folder = manager.playlistsFolder();
      fill(manager, home().path());
      // Written first so that the XML save has a Playlists.dat to remove, along with the stale
      // file and the nested folder made below.
      manager.save2(kFolders, "2");
      QVERIFY(writeFile(folder + "stale_ColorParam.xml", "old"));
      QDir().mkpath(folder + "oldsub/deeper");
      manager.save(kFolders, "2");
    }
    int code = 0;
    run("xmllint", {"--noout", folder + "Playlists.xml"}, &code);
    QCOMPARE(code, 0);
    // The files the new store does not name are gone, Playlists.dat with them.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    // Parameter files are named by playlist id and item index. Three of the four items have no
    // parameters of their own and leave no file.
    QCOMPARE(left, (QStringList{"PL10_0_CinemaTemplate.xml", "PL10_0_ColorParam.xml", "Playlists.xml"}));
    const QByteArray xml = bytesOf(folder + "Playlists.xml");
    QVERIFY(xml.startsWith("<PlaylistData ver=\"3.2\">\n    <Folders lastId=\"2\">"));
    // This attribute and the next are checked in the exact spelling the store uses. The spelling
    // is part of the file form: respelled in the writer alone, the value would be lost on loading.
    QVERIFY(xml.contains("anamophic=\"130\""));
    QVERIFY(xml.contains("orgEldFileName=\"cut.edl\""));

    PlaylistManager loaded;
    QSignalSpy lastFolder(&loaded, &PlaylistManager::sigSetLastFolderId);
    QSignalSpy init(&loaded, &PlaylistManager::sigInit);
    loaded.init();  // no Playlists.dat: the XML store
    QCOMPARE(lastFolder.at(0).at(0).toInt(), 2);
    QCOMPARE(init.at(0).at(0).toInt(), 2);
    QCOMPARE(loaded.lastId, 11);
    const auto pl2 = loaded.playlists.value("PL2");
    QVERIFY(pl2);
    QCOMPARE(pl2->item(0)->edlData.srcIn, QStringLiteral("00:00:00:10"));
    QCOMPARE(pl2->item(0)->edlData.srcOut, QStringLiteral("00:00:00:20"));
    QCOMPARE(pl2->item(0)->path, home().path() + "/shared.mxf");
    QVERIFY(pl2->item(1)->path.isEmpty());
    QCOMPARE(pl2->item(1)->inPoint.GetFrame(), 24u);
    QCOMPARE(pl2->item(1)->anamorphic, 130u);
    const auto z = loaded.playlists.value("PL10")->item(0);
    QVERIFY(z->haveParam);
    QCOMPARE(z->colorParam.input_color, 7);
    QCOMPARE(z->paramSettingData.cinema.input.exposure, 1600);
  }

  // An id with separators (from an edited store) keeps its parameter files
  // inside the Playlists folder.
  void parameterFilesStayInTheFolder() {
    PlaylistManager manager;
    const QString folder = manager.playlistsFolder();
    auto pl = QSharedPointer<Playlist>::create("../../escape", "0", "p", "");
    PlaylistItem item = itemOf(0, 5);
    item.haveParam = true;
    item.colorParam = sampleColour();
    pl->appendItem(item);
    manager.playlists.insert(pl->id, pl);
    manager.save({}, "0");
    // Each slash of the id becomes an underscore in the file name, so ../../escape turns into
    // .._.._escape. The next check looks where the raw id would have led.
    QVERIFY(QFileInfo::exists(folder + ".._.._escape_0_ColorParam.xml"));
    QVERIFY(!QFileInfo::exists(folder + "../../escape_0_ColorParam.xml"));
    PlaylistManager loaded;
    loaded.load(folder + "Playlists.xml");
    // Only the file name is altered. The playlist keeps its id with the slashes, and loading still
    // finds the parameters that belong to it.
    QCOMPARE(loaded.playlists.value("../../escape")->item(0)->colorParam.input_color, 7);
  }

  void failedXmlSaveKeepsBothStores() {
    PlaylistManager manager;
    const QString folder = manager.playlistsFolder();
    fill(manager, home().path());
    manager.save2(kFolders, "2");
    QVERIFY(writeFile(folder + "Playlists.xml", "<PlaylistData ver=\"3.2\"/>"));
    const QByteArray oldDat = bytesOf(folder + "Playlists.dat");
    // The parameter file cannot be written: a folder holds its temporary name.
    QVERIFY(QDir().mkpath(folder + "PL10_0_ColorParam.xml.saving/x"));
    manager.save(kFolders, "2");
    // A save may replace Playlists.xml and delete Playlists.dat only after the parameter files are
    // written. In any other order a failure here would cost the user one or both stores.
    QCOMPARE(bytesOf(folder + "Playlists.dat"), oldDat);
    QCOMPARE(bytesOf(folder + "Playlists.xml"), QByteArray("<PlaylistData ver=\"3.2\"/>"));
  }

  void onlyTheDataStoreIsReadWhenBothExist() {
    PlaylistManager writer;
    const QString folder = writer.playlistsFolder();
    writer.playlists.insert("PL5", QSharedPointer<Playlist>::create("PL5", "0", "xml", ""));
    // The XML save has to come first because it removes a Playlists.dat lying in the folder, while
    // save2 leaves Playlists.xml alone. Each store gets a different playlist, PL5 or PL1, so the
    // keys show which one was read.
    writer.save({}, "0");
    writer.playlists.clear();
    writer.playlists.insert("PL1", QSharedPointer<Playlist>::create("PL1", "0", "dat", ""));
    writer.save2({}, "0");
    QVERIFY(QFileInfo::exists(folder + "Playlists.xml"));
    PlaylistManager reader;
    QSignalSpy tree(&reader, &PlaylistManager::sigShowPlaylistTree);
    QSignalSpy lastFolder(&reader, &PlaylistManager::sigSetLastFolderId);
    reader.init();
    QCOMPARE(reader.playlists.keys(), QStringList{"PL1"});
    QCOMPARE(tree.count(), 1);
    QCOMPARE(lastFolder.count(), 0);  // no folders in the data block
    // A damaged data store is not replaced by the XML store either.
    QByteArray bytes = bytesOf(folder + "Playlists.dat");
    bytes.chop(3);
    QVERIFY(writeFile(folder + "Playlists.dat", bytes));
    PlaylistManager damaged;
    damaged.init();
    // Empty, not PL5: falling back would quietly present an older state as the current one.
    QVERIFY(damaged.playlists.isEmpty());
  }

  void poolFollowsTheLongestPlaylist() {
    {
      PlaylistManager writer;
      int n = 1;
      // The longest playlist stands in the middle, so taking the first count (3), the last (5) or
      // the sum (15) in place of the longest (7) would be noticed.
      for (const int count : {3, 7, 5}) {
        auto pl = QSharedPointer<Playlist>::create(QStringLiteral("PL%1").arg(n++), "0", "p", "");
        for (int i = 0; i < count; ++i) pl->appendItem(itemOf(0, 1));
        writer.playlists.insert(pl->id, pl);
      }
      writer.save2({}, "0");
    }
    PlaylistManager manager;
    RecordingStoryboard storyboard;
    // Set before init, which tells the storyboard the pool size; the recording would otherwise
    // miss the call.
    manager.setStoryboard(&storyboard);
    QSignalSpy init(&manager, &PlaylistManager::sigInit);
    manager.init();
    QCOMPARE(init.count(), 1);
    QCOMPARE(init.at(0).at(0).toInt(), 7);
    QCOMPARE(manager.freeClips.size(), 7);
    QCOMPARE(storyboard.calls, QStringList{"init 7"});
  }

  void removeFolderContentsNeverFollowsLinks() {
    const QString base = home().path();
    QDir().mkpath(base + "/target/inner");
    QVERIFY(writeFile(base + "/target/inner/keep.txt", "keep"));
    QDir().mkpath(base + "/clean/sub");
    QVERIFY(writeFile(base + "/clean/sub/a.txt", "a"));
    QVERIFY(writeFile(base + "/clean/.hidden", "h"));
    // One link lies directly in the folder and one a level down, so the recursion is tested as
    // well as the top level. Following either would delete keep.txt.
    QVERIFY(QFile::link(base + "/target", base + "/clean/link"));
    QVERIFY(QFile::link(base + "/target", base + "/clean/sub/link2"));
    QVERIFY(PlaylistManager::removeFolderContents(base + "/clean", false));
    // Hidden and system entries are included, since a folder that still held .hidden would
    // otherwise pass as empty.
    QVERIFY(QDir(base + "/clean").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    QCOMPARE(bytesOf(base + "/target/inner/keep.txt"), QByteArray("keep"));
    QVERIFY(PlaylistManager::removeFolderContents(base + "/clean", true));
    QVERIFY(!QFileInfo::exists(base + "/clean"));
    // A link given as the path is removed only with the folder flag.
    QVERIFY(QFile::link(base + "/target", base + "/alias"));
    QVERIFY(!PlaylistManager::removeFolderContents(base + "/alias", false));
    // Removes the link itself; the folder it points to keeps its contents.
    QVERIFY(PlaylistManager::removeFolderContents(base + "/alias", true));
    QVERIFY(QFileInfo::exists(base + "/target/inner/keep.txt"));
    // Refused: the empty path, the root, the home folder (also through a link).
    QVERIFY(!PlaylistManager::removeFolderContents(QString(), false));
    QVERIFY(!PlaylistManager::removeFolderContents("/", false));
    QVERIFY(!PlaylistManager::removeFolderContents(QDir::homePath(), false));
    // The same folder in another spelling: comparing the text of the paths alone would let it
    // through.
    QVERIFY(!PlaylistManager::removeFolderContents(QDir::homePath() + "/.", false));
    QVERIFY(QFileInfo::exists(base + "/target/inner/keep.txt"));
    // A missing folder reports failure.
    QVERIFY(!PlaylistManager::removeFolderContents(base + "/nothing", false));
  }
};

// The test class is defined in this source file only, so it is handed out as a QObject, owned by
// the caller.
std::unique_ptr<QObject> makePlaylistStoreTest() { return std::make_unique<PlaylistStoreTest>(); }

#include "PlaylistStoreTest.moc"
