/*
 * Tests the clip edits and clip reads of CClipDataNotifier, a few of them on a real engine over a
 * clip written into the test's home, the others on FakeClipObject, whose meta can be told which
 * operation fails and logs the calls it gets. An edit test prepares the meta, puts a QSignalSpy on
 * the notifier, calls the setter and then compares the returned value, the signals and the logged
 * calls. The rule behind them is that an edit whose write or flush fails returns false and
 * announces nothing. Data-driven tests take their rows from the function of the same name ending
 * in _data. The checksum tests lay small files beside a clip path and expect a state number back.
 */
#include "EngineTests.h"
#include "FakeClipObject.h"

#include "FakeEngine.h"
#include "GuiMedia.h"

#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <functional>
#include <memory>

using corvel::CTimecode;

namespace {

using Setter = bool (CClipDataNotifier::*)(const QString&);

// One text item as the tests drive it: set is a member pointer, called as
// (object.*item.set)(value). The item text is also the key for getMetadataValue, and the engine
// text is the key into the fake's failing set and call log, so both must match those names
// exactly.
struct Item {
  const char* item;     // the item name of the display rows
  const char* engine;   // the meta operation
  Setter set;
};

// itemSettersRefuseWithoutMetaOrOnFailure_data addresses this table by index with a literal bound
// of 12, so a new entry needs that bound raised too; the engine test walks the table itself and
// picks new entries up.
const Item kItems[] = {
    {"Description", "SetDescription", &CClipDataNotifier::setDescription},
    {"Circle", "SetCircle", &CClipDataNotifier::setCircle},
    {"Project", "SetProject", &CClipDataNotifier::setProject},
    {"Director Name", "SetDirectorName", &CClipDataNotifier::setDirectorName},
    {"Director of Photography Name", "SetDirectorOfPhotographyName",
     &CClipDataNotifier::setDirectorOfPhotographyName},
    {"Production", "SetProduction", &CClipDataNotifier::setProduction},
    {"Scene", "SetScene", &CClipDataNotifier::setScene},
    {"Cut", "SetCut", &CClipDataNotifier::setCut},
    {"Take", "SetTake", &CClipDataNotifier::setTake},
    {"Camera Index", "SetCameraIndex", &CClipDataNotifier::setCameraIndex},
    {"Reel", "SetReel", &CClipDataNotifier::setReel},
    {"Shot", "SetShot", &CClipDataNotifier::setShot},
};

// One of our MXF clips in a folder of the test's home, opened by the engine.
struct EngineClip {
  // The media file has to exist before the folder is opened. It holds 12 frames and starts at
  // frame 24 * 3600 = 86400, which is 01:00:00:00 at 24 frames per second; the mark, poster and
  // M01 tests count from these numbers. Unless exactly one clip is found, object stays without a
  // clip and ok() is false.
  explicit EngineClip(const QString& folder) : dir(folder) {
    QDir().mkpath(dir);
    guimedia::writeRawClip((dir + "/A001C001.MXF").toStdString(), 12, 24 * 3600, 1);
    const std::vector<corvel::IClip*> clips = engine.openFolder(dir.toStdString());
    if (clips.size() == 1) {
      object.setIClip(clips[0]);
      std::wstring path;
      clips[0]->GetClipPath(&path);
      object.setClipPath(QString::fromStdWString(path));
    }
  }
  // The engine tests assert this before their first edit, so a folder that gave no clip ends the
  // test there and not in a setter.
  bool ok() const { return object.getIClip() != nullptr; }

  QString dir;
  // Declared before object: members are destroyed in reverse order, so the notifier holding a clip
  // from this engine goes first.
  guimedia::Engine engine;
  CClipDataNotifier object;
};

// Makes the folder when needed and replaces any earlier content; the file is closed when f goes
// out of scope, so the caller can read it at once. QVERIFY returns from this helper only: after a
// failed open the test is marked as failed, but its next lines still run.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

void ClipEditTest::settersWriteReadBackAndAnnounceOnTheEngine() {
  EngineClip clip(home().path() + "/card");
  QVERIFY(clip.ok());
  QSignalSpy changed(&clip.object, &CClipDataNotifier::sigDataChanged);
  // Serves twice: it makes each value distinct ("Description value 1", "Circle value 2"), so that
  // a read-back cannot match the text of the item before, and it is the number of signals due so
  // far, one per setter.
  int n = 0;
  for (const Item& item : kItems) {
    const QString value = QString("%1 value %2").arg(item.item).arg(++n);
    QVERIFY2((clip.object.*item.set)(value), item.item);
    QCOMPARE(clip.object.getMetadataValue(item.item), value);
    QCOMPARE(changed.count(), n);
    // These text items are announced with a "*" before the name, as in "*Scene"; the poster frame,
    // flip and aspect announcements in the next test carry the bare name.
    QCOMPARE(changed.last().at(0).toString(), QString("*") + item.item);
    QCOMPARE(changed.last().at(1).toString(), value);
  }
  // The flushes wrote the sidecar beside the clip.
  QVERIFY(QFileInfo::exists(clip.dir + "/A001C001M01.XML") || QFileInfo::exists(clip.dir + "/A001C001M01.xml"));
}

void ClipEditTest::markAndPosterWritesOnTheEngine() {
  EngineClip clip(home().path() + "/card");
  QVERIFY(clip.ok());
  QSignalSpy changed(&clip.object, &CClipDataNotifier::sigDataChanged);
  QSignalSpy markIn(&clip.object, &CClipDataNotifier::sigMarkInChanged);
  QSignalSpy markOut(&clip.object, &CClipDataNotifier::sigMarkOutChanged);
  // Two frames after the start at 86400, thus 01:00:00:02; the mark-out below lies nine frames
  // after it. Both fall inside the 12 frames of the clip.
  const CTimecode in(24 * 3600 + 2, corvel::FRAMEMODE_24);
  const CTimecode out(24 * 3600 + 9, corvel::FRAMEMODE_24);
  // Written without a commit. The commit of the mark-out that follows has to carry both marks into
  // the sidecar, which the reads from source 2 below confirm.
  QVERIFY(clip.object.setMarkIn(&in, false));
  QVERIFY(clip.object.setMarkOut(&out, true));
  QCOMPARE(markIn.count(), 1);
  QCOMPARE(markOut.count(), 1);
  QCOMPARE(clip.object.getMetadataValue("Mark In"), QString("01:00:00:02"));
  QCOMPARE(clip.object.getMetadataValue("Mark Out"), QString("01:00:00:09"));
  // Source 2 reads the marks of the sidecar the flush wrote.
  QCOMPARE(clip.object.getInTimecode(2, false).GetFrame(), 24u * 3600u + 2u);
  QCOMPARE(clip.object.getOutTimecode(2, false).GetFrame(), 24u * 3600u + 9u);
  const CTimecode poster(24 * 3600 + 4, corvel::FRAMEMODE_24);
  QVERIFY(clip.object.setPosterFrame(&poster));
  QCOMPARE(changed.last().at(0).toString(), QString("Poster Frame"));
  QCOMPARE(changed.last().at(1).toString(), QString("01:00:00:04"));
  QVERIFY(clip.object.setFlipType(corvel::FLIP_TYPE_HORIZONTAL));
  QCOMPARE(changed.last().at(0).toString(), QString("Flip"));
  // The signal must carry the same text as the display row. The check for a non-empty text belongs
  // to it, since two empty texts would compare equal as well.
  QCOMPARE(changed.last().at(1), QVariant(clip.object.getMetadataValue("Flip")));
  QVERIFY(!changed.last().at(1).toString().isEmpty());
  QCOMPARE(clip.object.getFlipType(), 2);
  QVERIFY(clip.object.setPixelAspectType(2));
  // One pixel aspect write announces two changes, the aspect ratio last, so the pixel aspect is
  // the last entry but one. Type 2 stands for 5 to 4, hence 1.25:1.
  QCOMPARE(changed.at(changed.count() - 2).at(0).toString(), QString("Pixel Aspect"));
  QCOMPARE(changed.at(changed.count() - 2).at(1).toString(), QString("1.25:1"));
  QCOMPARE(changed.last().at(0).toString(), QString("Aspect Ratio"));
  QCOMPARE(clip.object.getPixelAspectType(), 2);
}

void ClipEditTest::generateM01OnTheEngine() {
  EngineClip clip(home().path() + "/card");
  QVERIFY(clip.ok());
  QSignalSpy generated(&clip.object, &CClipDataNotifier::sigM01Generated);
  QVERIFY(!clip.object.hasM01());
  QCOMPARE(clip.object.generateM01(), corvel::rc::OK);
  QVERIFY(clip.object.hasM01());
  QCOMPARE(generated.count(), 1);
  // The values of source 2 must be those of the media file the fixture wrote: 12 frames, starting
  // at 86400.
  QCOMPARE(clip.object.metadata(2).durationTimecode.GetFrame(), 12u);
  QCOMPARE(clip.object.metadata(2).startTimecode.GetFrame(), 24u * 3600u);
  QCOMPARE(clip.object.metadata(2).width, 4096);
  // The extension is accepted in either case. The name picked here is also the one whose bytes are
  // compared after the refused second run; if neither file exists, the check below fails.
  const QString sidecar =
      QFileInfo::exists(clip.dir + "/A001C001M01.XML") ? clip.dir + "/A001C001M01.XML" : clip.dir + "/A001C001M01.xml";
  QVERIFY(QFileInfo::exists(sidecar));

  // The media file can no longer be read: the engine refuses to regenerate,
  // the sidecar stays as it was and the clip keeps its M01.
  QFile sidecarFile(sidecar);
  QVERIFY(sidecarFile.open(QIODevice::ReadOnly));
  const QByteArray before = sidecarFile.readAll();
  // QFile refuses to open a file object that is still open, and the reopening below has to read
  // from the first byte again.
  sidecarFile.close();
  writeFile(clip.dir + "/A001C001.MXF", "not an MXF file");
  QVERIFY(clip.object.generateM01() != corvel::rc::OK);
  QVERIFY(clip.object.hasM01());
  // Still the one signal of the first run: a refused generation is not announced.
  QCOMPARE(generated.count(), 1);
  QVERIFY(sidecarFile.open(QIODevice::ReadOnly));
  QCOMPARE(sidecarFile.readAll(), before);
}

void ClipEditTest::itemSettersRefuseWithoutMetaOrOnFailure_data() {
  QTest::addColumn<int>("itemIndex");
  QTest::addColumn<QString>("failure");  // "meta": no meta; else the failing operation
  // Three rows per item, 36 in all. For "Scene" they are "Scene: no meta", "Scene: set fails" with
  // the failure "SetScene", and "Scene: flush fails".
  for (int i = 0; i < 12; ++i) {
    // Held as a QByteArray so that + joins the texts; two plain character pointers could not be
    // added.
    const QByteArray item = kItems[i].item;
    QTest::newRow((item + ": no meta").constData()) << i << "meta";
    QTest::newRow((item + ": set fails").constData()) << i << kItems[i].engine;
    QTest::newRow((item + ": flush fails").constData()) << i << "Flush";
  }
}

void ClipEditTest::itemSettersRefuseWithoutMetaOrOnFailure() {
  QFETCH(int, itemIndex);
  QFETCH(QString, failure);
  const Item& item = kItems[itemIndex];
  FakeClipObject c;
  if (failure == "meta") {
    c.clip.meta.reset();
  } else if (failure == "Flush") {
    c.meta().flushResult = corvel::rc::WRITE_FAILED;
  } else {
    c.meta().failing.insert(failure.toStdString());
  }
  QSignalSpy changed(&c.object, &CClipDataNotifier::sigDataChanged);
  QVERIFY(!(c.object.*item.set)("Take 2"));
  QCOMPARE(changed.count(), 0);
  // After the reset there is no meta left whose log could be read.
  if (failure != "meta") {
    // A refused item write is not flushed.
    QCOMPARE(c.meta().log.Count("Flush"), failure == "Flush" ? 1 : 0);
    // Tried exactly once whether the write or the flush fails: a failure is not answered with a
    // second write.
    QCOMPARE(c.meta().log.Count(item.engine), 1);
  }
}

void ClipEditTest::itemTextLimit() {
  FakeClipObject c;
  // The row differs from the text written below, so the signal shows where its text comes from: it
  // must carry the row read back after the write, not the argument of the setter.
  c.meta().rows[1].Append(L"Scene", L"from the sidecar");
  QSignalSpy changed(&c.object, &CClipDataNotifier::sigDataChanged);
  const QString longest(999, QChar(0x00E9));  // 999 characters, 1998 UTF-8 bytes
  QVERIFY(c.object.setScene(longest));
  QCOMPARE(c.meta().Written().at("SetScene"), longest.toStdWString());
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.last().at(1).toString(), QString("from the sidecar"));
  // One character more is refused: nothing is written or cut.
  QVERIFY(!c.object.setScene(longest + "x"));
  QCOMPARE(c.meta().log.Count("SetScene"), 1);
  QCOMPARE(changed.count(), 1);
  // Characters outside the 16-bit range count once.
  QString wide;
  // Each of these characters takes two QChars, so wide has a size() of 1998 for 999 characters; a
  // limit measured by size() would refuse it.
  for (int i = 0; i < 999; ++i) wide += QString::fromUcs4(U"\U0001F3AC", 1);
  QVERIFY(c.object.setTake(wide));
  // The description has no limit.
  QVERIFY(c.object.setDescription(QString(5000, 'd')));
  QCOMPARE(c.meta().Written().at("SetDescription").size(), 5000u);
}

void ClipEditTest::pixelAspectPairs_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("numerator");
  QTest::addColumn<int>("denominator");
  QTest::newRow("1") << 1 << 1 << 1;
  QTest::newRow("2") << 2 << 5 << 4;
  QTest::newRow("3") << 3 << 13 << 10;
  QTest::newRow("4") << 4 << 3 << 2;
  QTest::newRow("5") << 5 << 33 << 20;
  QTest::newRow("6") << 6 << 9 << 5;
  QTest::newRow("7") << 7 << 2 << 1;
  // One step below and one above the types 1 to 7: the pair falls back to 1:1, while the test
  // still expects the type itself to be passed on unchanged, as in SetPixelAspect(0).
  QTest::newRow("0") << 0 << 1 << 1;
  QTest::newRow("8") << 8 << 1 << 1;
}

void ClipEditTest::pixelAspectPairs() {
  QFETCH(int, type);
  QFETCH(int, numerator);
  QFETCH(int, denominator);
  FakeClipObject c;
  c.meta().format.width = 4096;
  c.meta().format.height = 2160;
  // The signals must repeat PA and AR, which shows that the announced texts are taken from the
  // display rows and not worked out from the type.
  c.meta().rows[0].Append(L"Pixel Aspect", L"PA");
  c.meta().rows[0].Append(L"Aspect Ratio", L"AR");
  QSignalSpy changed(&c.object, &CClipDataNotifier::sigDataChanged);
  QVERIFY(c.object.setPixelAspectType(type));
  // Width and height of the clip's format come first, then the pair: type 2 gives 4096, 2160, 5,
  // 4.
  const std::vector<std::uint16_t> expected = {4096, 2160, static_cast<std::uint16_t>(numerator),
                                               static_cast<std::uint16_t>(denominator)};
  QVERIFY(c.meta().LastAspect() == expected);
  QCOMPARE(c.meta().log.Count("SetPixelAspect(" + std::to_string(type) + ")"), 1);
  QCOMPARE(changed.count(), 2);
  QCOMPARE(changed.at(0).at(0).toString(), QString("Pixel Aspect"));
  QCOMPARE(changed.at(0).at(1).toString(), QString("PA"));
  QCOMPARE(changed.at(1).at(0).toString(), QString("Aspect Ratio"));
  QCOMPARE(changed.at(1).at(1).toString(), QString("AR"));

  // Any failing step: false, nothing announced.
  for (const char* failing : {"SetAspectRatio", "SetPixelAspect"}) {
    // A fresh object for each failing step keeps the counts of one round out of the next.
    FakeClipObject f;
    f.meta().failing.insert(failing);
    QSignalSpy none(&f.object, &CClipDataNotifier::sigDataChanged);
    QVERIFY(!f.object.setPixelAspectType(type));
    QCOMPARE(none.count(), 0);
    // Either failed write ends the call before the flush is reached.
    QCOMPARE(f.meta().log.Count("Flush"), 0);
  }
  // Here both writes succeed and only the flush fails; that alone must make the call false and
  // silent.
  FakeClipObject f;
  f.meta().flushResult = corvel::rc::FAIL;
  QSignalSpy none(&f.object, &CClipDataNotifier::sigDataChanged);
  QVERIFY(!f.object.setPixelAspectType(type));
  QCOMPARE(none.count(), 0);
}

void ClipEditTest::flipAndPosterFailures() {
  const CTimecode tc(5, corvel::FRAMEMODE_25);
  {
    FakeClipObject c;
    c.meta().failing.insert("SetFlipType");
    QSignalSpy changed(&c.object, &CClipDataNotifier::sigDataChanged);
    QVERIFY(!c.object.setFlipType(2));
    // From here the flip write itself works again, so the refusals that follow come from the flush
    // alone.
    c.meta().failing.clear();
    c.meta().flushResult = corvel::rc::FAIL;
    QVERIFY(!c.object.setFlipType(2));
    QVERIFY(!c.object.setPosterFrame(&tc));
    QCOMPARE(changed.count(), 0);
    c.meta().flushResult = corvel::rc::OK;
    // The same object, after three refusals: a failure must not block a later write. The single
    // signal below also shows that none of the refused edits is announced afterwards.
    QVERIFY(c.object.setPosterFrame(&tc));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toString(), QString("Poster Frame"));
  }
  {
    FakeClipObject c;
    // Without meta the flip, the poster frame and the pixel aspect must each refuse rather than
    // reach for it.
    c.clip.meta.reset();
    QSignalSpy changed(&c.object, &CClipDataNotifier::sigDataChanged);
    QVERIFY(!c.object.setFlipType(2));
    QVERIFY(!c.object.setPosterFrame(&tc));
    QVERIFY(!c.object.setPixelAspectType(2));
    QCOMPARE(changed.count(), 0);
  }
}

void ClipEditTest::markWrites_data() {
  QTest::addColumn<bool>("in");
  QTest::addColumn<bool>("commit");
  QTest::addColumn<QString>("failing");
  QTest::addColumn<bool>("result");
  // Seven rows for each mark, 14 in all; the column failing holds an operation name, "meta" for a
  // clip without meta, or nothing.
  for (bool in : {true, false}) {
    const QByteArray mark = in ? "mark-in" : "mark-out";
    const QString set = in ? "SetMarkIn" : "SetMarkOut";
    QTest::newRow(mark + ", commit") << in << true << "" << true;
    QTest::newRow(mark + ", no commit") << in << false << "" << true;
    // A good flush does not hide a failed mark write.
    QTest::newRow(mark + " fails, commit") << in << true << set << false;
    QTest::newRow(mark + " fails, no commit") << in << false << set << false;
    QTest::newRow(mark + ", flush fails") << in << true << "Flush" << false;
    // Without a commit the flush is not called, so its failure cannot show and the write counts as
    // good.
    QTest::newRow(mark + ", no commit, flush would fail") << in << false << "Flush" << true;
    QTest::newRow(mark + ", no meta") << in << true << "meta" << false;
  }
}

void ClipEditTest::markWrites() {
  QFETCH(bool, in);
  QFETCH(bool, commit);
  QFETCH(QString, failing);
  QFETCH(bool, result);
  FakeClipObject c;
  if (failing == "meta") {
    c.clip.meta.reset();
  } else if (failing == "Flush") {
    c.meta().flushResult = corvel::rc::WRITE_FAILED;
  } else if (!failing.isEmpty()) {
    c.meta().failing.insert(failing.toStdString());
  }
  QSignalSpy spyIn(&c.object, &CClipDataNotifier::sigMarkInChanged);
  QSignalSpy spyOut(&c.object, &CClipDataNotifier::sigMarkOutChanged);
  const CTimecode tc(12, corvel::FRAMEMODE_25);
  QCOMPARE(in ? c.object.setMarkIn(&tc, commit) : c.object.setMarkOut(&tc, commit), result);
  // Just the signal of the mark that was written may come, and it comes without a commit too.
  QCOMPARE(spyIn.count(), in && result ? 1 : 0);
  QCOMPARE(spyOut.count(), !in && result ? 1 : 0);
  if (failing != "meta") {
    // A flush is due when a commit was asked for and the mark write went through. A failing flush
    // counts as well, because it was called; with "SetMarkIn" failing the expected count is 0 even
    // with commit.
    const bool flushed = commit && (failing.isEmpty() || failing == "Flush");
    QCOMPARE(c.meta().log.Count("Flush"), flushed ? 1 : 0);
  }
}

void ClipEditTest::metadataLookupsPreferTheM01Rows() {
  FakeClipObject c;
  // rows[0] are the media file's rows, read as source 1; rows[1] are those of the sidecar, read as
  // source 2.
  c.meta().rows[0].Append(L"Scene", L"media scene");
  c.meta().rows[0].Append(L"Codec", L"media codec");
  QCOMPARE(c.object.getMetadataValue("Scene"), QString("media scene"));
  // As long as there are no sidecar rows, source 2 answers with the two media rows.
  QCOMPARE(c.object.getMetadataList(2).size(), std::size_t(2));
  c.meta().rows[1].Append(L"Scene", L"sidecar scene");
  c.meta().rows[1].Append(L"Scene", L"second row");
  // Two sidecar rows carry this name; the first one wins.
  QCOMPARE(c.object.getMetadataValue("Scene"), QString("sidecar scene"));
  // A name only in the media rows is not looked up once sidecar rows exist.
  QCOMPARE(c.object.getMetadataValue("Codec"), QString());
  // Names are compared with their case, so "scene" finds nothing although "Scene" is there.
  QCOMPARE(c.object.getMetadataValue("scene"), QString());
  QCOMPARE(c.object.getMetadataList(1).size(), std::size_t(2));
  QCOMPARE(c.object.getMetadataList(1)[0].value, std::wstring(L"media scene"));
  QCOMPARE(c.object.getMetadataList(2)[0].value, std::wstring(L"sidecar scene"));
  // A source other than the ones above gives an empty list, not the media rows.
  QCOMPARE(c.object.getMetadataList(3).size(), std::size_t(0));
  c.meta().metaNames = {L"Start", L"Duration", L"Scene"};
  std::vector<std::wstring> names;
  QCOMPARE(c.object.getMetadataItems(&names), 3);
  QCOMPARE(names.size(), std::size_t(3));
  // Without a list to fill the count is 0, although the meta still has three names.
  QCOMPARE(c.object.getMetadataItems(nullptr), 0);
}

void ClipEditTest::generateM01Outcomes() {
  {
    FakeClipObject c;
    // What the notifier reads back once the sidecar is generated: the duration of 40 set here must
    // turn up in metadata(2).
    c.meta().info[1] = corvel::CLIP_INFO();
    c.meta().info[1].bValid = true;
    c.meta().info[1].duration = CTimecode(40, corvel::FRAMEMODE_25);
    c.meta().info[1].ltcStart = CTimecode(250, corvel::FRAMEMODE_25);
    c.meta().infoResult[1] = corvel::rc::OK;
    c.meta().info[1].acquisitionRecordPresent = true;
    // The gamma has to be present here, or the empty captureGamma expected below would prove
    // nothing.
    c.meta().info[1].acquisitionGroups[L"CameraUnitMetadataSet"] = {{L"CaptureGammaEquation", L"q-log3"}};
    QSignalSpy generated(&c.object, &CClipDataNotifier::sigM01Generated);
    QCOMPARE(c.object.generateM01(), corvel::rc::OK);
    QVERIFY(c.object.hasM01());
    QCOMPARE(generated.count(), 1);
    QCOMPARE(c.object.metadata(2).durationTimecode.GetFrame(), 40u);
    QCOMPARE(c.object.metadata(2).captureGamma, QString());  // the variant without the capture gamma

    // A failing generation keeps the clip's M01 state: the old sidecar is
    // still there.
    c.meta().generateResult = corvel::rc::WRITE_FAILED;
    QCOMPARE(c.object.generateM01(), corvel::rc::WRITE_FAILED);
    QVERIFY(c.object.hasM01());
    QCOMPARE(generated.count(), 1);

    // Generated but not readable: no M01.
    c.meta().generateResult = corvel::rc::OK;
    c.meta().infoResult[1] = corvel::rc::FAIL;
    // The code returned is that of the failed read. Unlike a failed generation, which leaves the
    // state as it was, this takes away the M01 that the first run had set.
    QCOMPARE(c.object.generateM01(), corvel::rc::FAIL);
    QVERIFY(!c.object.hasM01());
    QCOMPARE(generated.count(), 1);
  }
  {
    FakeClipObject c;
    c.meta().generateResult = corvel::rc::FAIL;
    QCOMPARE(c.object.generateM01(), corvel::rc::FAIL);
    // The counterpart to the failure above: a clip that had no M01 before has none after a failed
    // generation.
    QVERIFY(!c.object.hasM01());
  }
  {
    FakeClipObject c;
    c.clip.meta.reset();
    QCOMPARE(c.object.generateM01(), corvel::rc::INVALID_CLIP);
    // A notifier without any clip answers with the same code as a clip without meta.
    CClipDataNotifier empty;
    QCOMPARE(empty.generateM01(), corvel::rc::INVALID_CLIP);
  }
}

void ClipEditTest::checksumResults_data() {
  QTest::addColumn<QString>("checksumFile");  // beside the clip A001C001.MXF; empty: none
  QTest::addColumn<QString>("resultFile");
  QTest::addColumn<QByteArray>("result");     // "%P" stands for the clip path
  QTest::addColumn<bool>("md5");
  // 0 means no checksum file of the asked kind, whatever the result file says; -1 a checksum file
  // but no usable line for this clip; 1 a match, from the number 1; 2 a mismatch, from the number
  // -1.
  QTest::addColumn<int>("state");
  QTest::newRow("no .md5, a matching result") << "" << "A001C001.MD5Result" << QByteArray("%P  MD5#1\r\n") << true << 0;
  QTest::newRow("no .md5, no result") << "" << "" << QByteArray() << true << 0;
  QTest::newRow("no result file") << "A001C001.md5" << "" << QByteArray() << true << -1;
  QTest::newRow("empty result") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray() << true << -1;
  QTest::newRow("match") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray("%P  MD5#1\r\n") << true << 1;
  // "%U" becomes the clip path in upper case: the path in a line is compared without regard to
  // case.
  QTest::newRow("path in other case") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray("%U  MD5#1\r\n")
                                      << true << 1;
  QTest::newRow("mismatch") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray("%P  MD5#-1\r\n") << true << 2;
  QTest::newRow("spaces round the number") << "A001C001.md5" << "A001C001.MD5Result"
                                           << QByteArray("%P  MD5#  1 \r\n") << true << 1;
  QTest::newRow("another clip's line") << "A001C001.md5" << "A001C001.MD5Result"
                                       << QByteArray("/elsewhere/A001C002.MXF  MD5#1\r\n") << true << -1;
  // Lines of other clips are passed over, not taken as the answer: the first line says 1, but the
  // clip's own line says -1, hence state 2.
  QTest::newRow("our line after another") << "A001C001.md5" << "A001C001.MD5Result"
                                          << QByteArray("/elsewhere/A.MXF  MD5#1\r\n%P  MD5#-1\r\n") << true << 2;
  QTest::newRow("a SUM line for MD5") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray("%P  SUM#1\r\n")
                                      << true << -1;
  QTest::newRow("SUM") << "A001C001.sum" << "A001C001.SUMResult" << QByteArray("%P  SUM#1\r\n") << false << 1;
  QTest::newRow("SUM mismatch") << "A001C001.sum" << "A001C001.SUMResult" << QByteArray("%P  SUM#-1\r\n") << false
                                << 2;
  // The kind asked for decides which checksum file counts; a .md5 beside the clip does not serve a
  // SUM query.
  QTest::newRow("no .sum") << "A001C001.md5" << "A001C001.SUMResult" << QByteArray("%P  SUM#1\r\n") << false << 0;
  QTest::newRow("files named in other case") << "A001C001.MD5" << "a001c001.md5result"
                                             << QByteArray("%P  MD5#1\r\n") << true << 1;
  QTest::newRow("no line end") << "A001C001.md5" << "A001C001.MD5Result" << QByteArray("%P  MD5#1") << true << 1;
}

void ClipEditTest::checksumResults() {
  QFETCH(QString, checksumFile);
  QFETCH(QString, resultFile);
  QFETCH(QByteArray, result);
  QFETCH(bool, md5);
  QFETCH(int, state);
  // The "Ä" takes two bytes in UTF-8, the encoding the result file is written in, so a line
  // decoded in another way would not match the clip path.
  const QString folder = home().path() + "/Card Ä";
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + "/A001C001.MXF";
  // All rows share this content, so the differing states come from the presence of the file and
  // from the result file, not from this text.
  if (!checksumFile.isEmpty()) writeFile(folder + "/" + checksumFile, "0123456789abcdef0123456789abcdef\r\n");
  // Depends on the name, not on the bytes: the row "empty result" needs a file that exists and is
  // empty.
  if (!resultFile.isEmpty()) {
    QByteArray bytes = result;
    bytes.replace("%P", path.toUtf8());
    bytes.replace("%U", path.toUpper().toUtf8());
    writeFile(folder + "/" + resultFile, bytes);
  }
  // The free function and the getters of the notifier must give the same state for the same files.
  QCOMPARE(readChecksumResult(nullptr, path, md5), state);
  FakeClipObject c(path.toStdWString());
  QCOMPARE(md5 ? c.object.md5State() : c.object.sumState(), state);
}

void ClipEditTest::checksumResultOfALongPath() {
  // A clip path of more than 2,000 bytes: its line is read whole.
  QString folder = home().path();
  while (folder.toUtf8().size() < 2000) folder += "/" + QString(200, 'f');
  // Each round adds a slash and 200 letters, which keeps every added name under the usual limit of
  // 255 bytes for one name. The folder has at least 2000 bytes then, and "/A001C001.MXF" adds 13
  // more.
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + "/A001C001.MXF";
  QVERIFY(path.toUtf8().size() > 2000);
  writeFile(folder + "/A001C001.md5", "0123456789abcdef0123456789abcdef\r\n");
  writeFile(folder + "/A001C001.MD5Result", (path + "  MD5#1\r\n").toUtf8());
  QCOMPARE(readChecksumResult(nullptr, path, true), 1);
}

void ClipEditTest::checksumFilesByBareNames() {
  const QString folder = home().path() + "/cwd";
  QVERIFY(QDir().mkpath(folder));
  const QString previous = QDir::currentPath();
  QVERIFY(QDir::setCurrent(folder));
  // A path without a folder: the files are looked up in the current folder.
  writeFile(folder + "/A001C001.md5", "x\r\n");
  // The line names the clip just as it is passed in, without a folder.
  writeFile(folder + "/A001C001.MD5Result", "A001C001.MXF  MD5#-1\r\n");
  const int bare = readChecksumResult(nullptr, "A001C001.MXF", true);
  // A name without "." is its own base name.
  writeFile(folder + "/CLIPNAME.sum", "x\r\n");
  writeFile(folder + "/CLIPNAME.SUMResult", "CLIPNAME  SUM#1\r\n");
  const int noDot = readChecksumResult(nullptr, "CLIPNAME", false);
  // The current folder belongs to the whole process. It is put back before the results are
  // compared, because a failing QCOMPARE returns at once and would leave later tests in this
  // folder.
  QDir::setCurrent(previous);
  QCOMPARE(bare, 2);
  QCOMPARE(noDot, 1);
}

void ClipEditTest::moireLevelsFromTexts() {
  // The texts must match exactly: "low" is as unknown as "7" and gives -1, while an empty text
  // gives 0.
  const QList<QPair<QString, int>> table = {{"Low", 1},   {"Out of Range", 2}, {"Middle", 3}, {"High", 4},
                                            {"7", -1},    {"low", -1},         {"", 0}};
  for (const auto& [text, level] : table) QCOMPARE(CClipDataNotifier::moireLevelFromText(text.toStdWString()), level);
  // The rank matters, not just that the numbers differ: the state of a clip is its highest level,
  // so one with both texts shows Middle, 3 over 2.
  QVERIFY(CClipDataNotifier::moireLevelFromText(L"Out of Range") < CClipDataNotifier::moireLevelFromText(L"Middle"));
}

void ClipEditTest::moireCheckStoppedAfterKFrames() {
  FakeClipObject c;
  c.meta().duration = CTimecode(6, corvel::FRAMEMODE_25);
  c.meta().moireTexts = {L"", L"Out of Range", L"Low", L"High", L"Middle", L"7"};
  QSignalSpy updated(&c.object, &CClipDataNotifier::sigMoireAlertLevelsUpdated);
  QList<int> reported;
  // The callback gets the number of frames done, counted from 1, and returns whether to go on.
  // False at 3 stops only after that frame's level was taken.
  c.object.updateFrameMetadata([&](int done) {
    reported.append(done);
    return done < 3;  // stop after the third frame
  });
  QCOMPARE(reported, QList<int>({1, 2, 3}));
  QCOMPARE(updated.count(), 1);
  QVERIFY(c.object.moireChecked());
  // Frames 0 to 2 carry an empty text, "Out of Range" and "Low". The first makes no entry, the
  // others give 2 and 1, so the highest is 2. A stopped run still counts as a check and is
  // announced.
  QCOMPARE(c.object.getMoireState(), 2);
  const MoireLevelMap levels = c.object.getFrameMetadata(false);
  QVERIFY(levels);
  QCOMPARE(levels->size(), 2);
  QCOMPARE(levels->value(1), 2);
  QCOMPARE(levels->value(2), 1);
  QVERIFY(!levels->contains(0));
  QCOMPARE(c.meta().MoireFramesRead(), 3);
  // The reader must be given back after an early stop too.
  QCOMPARE(c.meta().log.Count("DeleteMoireAlertReader"), 1);

  // Run to the end: the highest level is "High"; "7" counts -1.
  c.object.updateFrameMetadata({});
  QCOMPARE(c.object.getMoireState(), 4);
  QCOMPARE(c.object.getFrameMetadata(false)->value(5), -1);
  QCOMPARE(c.object.getFrameMetadata(false)->size(), 5);
  QCOMPARE(updated.count(), 2);
  // The reader ends early when the engine stops answering: the levels read
  // so far stay.
  c.meta().duration = CTimecode(10, corvel::FRAMEMODE_25);
  // Ten frames are asked for but there are only six texts, so the five entries remain.
  c.object.updateFrameMetadata({});
  QCOMPARE(c.object.getFrameMetadata(false)->size(), 5);

  // Without duration nothing happens.
  FakeClipObject d;
  d.meta().durationResult = corvel::rc::FAIL;
  QSignalSpy none(&d.object, &CClipDataNotifier::sigMoireAlertLevelsUpdated);
  d.object.updateFrameMetadata({});
  QCOMPARE(none.count(), 0);
  QVERIFY(!d.object.moireChecked());
}

void ClipEditTest::moireRefreshFromTheEngineList() {
  FakeClipObject c;
  QVERIFY(!c.object.getFrameMetadata(false));
  c.meta().moireTexts = {L"Middle", L"", L"Out of Range"};
  QSignalSpy updated(&c.object, &CClipDataNotifier::sigMoireAlertLevelsUpdated);
  // Passing true reads the levels anew from the engine; false hands out what is already held,
  // which is nothing before this call. Here frame 0 gives 3 and frame 2 gives 2, while the empty
  // text between them makes no entry.
  const MoireLevelMap levels = c.object.getFrameMetadata(true);
  QVERIFY(levels);
  QCOMPARE(levels->size(), 2);
  QCOMPARE(c.object.getMoireState(), 3);
  // A refresh fills the levels but is no check of the frames: the checked flag stays off and no
  // signal comes.
  QVERIFY(!c.object.moireChecked());
  QCOMPARE(updated.count(), 0);
  QCOMPARE(c.object.getFrameMetadata(false), levels);
  // An unknown text alone leaves the summary at 0.
  c.meta().moireTexts = {L"7"};
  c.object.getFrameMetadata(true);
  // The level of "7" is -1, which lies below 0 and so cannot become the highest.
  QCOMPARE(c.object.getMoireState(), 0);
  CClipDataNotifier empty;
  QVERIFY(!empty.getFrameMetadata(true));
  QCOMPARE(empty.getMoireState(), 0);
}

void ClipEditTest::colorSpaceTextWithAndWithoutMainWindow() {
  FakeClipObject c;
  c.meta().codec = 5;
  // Needs a master flow without a main window: the text depends on the window, and is empty
  // without one even though the codec is set.
  QCOMPARE(c.object.colorSpaceText(), QString());
  CMasterFlow* flow = CMasterFlow::createInstance();
  CMainWindow window;
  flow->setMainWindow(&window);
  QCOMPARE(c.object.colorSpaceText(), QString("RAW/V-QRL"));  // the panel's material of a K90 RAW clip
  QVERIFY(c.meta().log.Count("GetClipInfo(0)") >= 2);
  // The window is local to this test, so the master flow has to let go of its pointer before the
  // window is destroyed.
  flow->setMainWindow(nullptr);
  CClipDataNotifier empty;
  QCOMPARE(empty.colorSpaceText(), QString());
}
