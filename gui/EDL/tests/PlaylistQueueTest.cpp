// Adding clips through the manager's request queue, the clip-request side a
// recording fake whose answers the tests send late, twice or never.
#include "PlaylistTests.h"

#include "FakeEngine.h"
#include "GuiTest.h"

#include "Engine/Playlist/cconvertcorvel.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using namespace pltest;

namespace {

struct QueueRig {
  QueueRig() {
    manager.setStoryboard(&storyboard);
    manager.setHost(&host);
    manager.setClipRequests(&requests);
    manager.slotAddPlaylist("F1", "first", "PL1");
    manager.currentPlaylistId = "PL1";
  }
  QSharedPointer<Playlist> pl() const { return manager.playlists.value("PL1"); }
  // A clip file in the folder and the cached clip object a request thread
  // would answer with (also the browser's): codec type, clip state and the
  // frame mode of its start timecode as given.
  QString file(const QString& name, int type = 5, std::int32_t state = corvel::CLIP_STATE_SINGLE,
               corvel::FRAMEMODE mode = kMode) {
    const QString path = dir.filePath(name);
    answers.push_back(clipAt(path));
    CClipDataNotifier* clip = answers.back().get();
    clip->setFileName(name);
    engineClips.push_back(std::make_unique<fakes::FakeClip>(path.toStdWString()));
    engineClips.back()->meta->codec = static_cast<std::uint32_t>(type);
    engineClips.back()->state = state;
    clip->setIClip(engineClips.back().get());
    METADATE meta;
    meta.startTimecode = corvel::CTimecode(0, mode);
    clip->setMetadata(meta);
    requests.browser.insert(path, clip);
    return path;
  }
  CClipDataNotifier* answerFor(const QString& path) {
    for (const auto& clip : answers)
      if (clip->clipPath() == path) return clip.get();
    return nullptr;
  }
  // Answers the request dispatched last, as its thread would.
  void answerLast() {
    const PlaylistClipRequest request = requests.dispatched.last();
    manager.slotClipReady(answerFor(request.path), request.operateId);
  }
  QTemporaryDir dir;
  PlaylistManager manager;
  RecordingStoryboard storyboard;
  RecordingHost host;
  RecordingRequests requests;
  std::vector<std::unique_ptr<fakes::FakeClip>> engineClips;
  std::vector<std::unique_ptr<CClipDataNotifier>> answers;
};

QStringList itemPaths(const Playlist& pl) {
  QStringList paths;
  for (const auto& item : pl.items) paths.append(item->path);
  return paths;
}

}  // namespace

class PlaylistQueueTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void insertsInPathOrderOneRequestAtATime() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    for (int i = 0; i < 4; ++i) rig.pl()->appendItem(itemOf(0, 5, QString("old%1").arg(i)));
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf"), c = rig.file("C.mxf");
    ColorParam clipDefaults;
    clipDefaults.input_gamma = 11;
    rig.engineClips.front()->meta->defaults[0] = clipDefaults;
    QSignalSpy rows(&m, &PlaylistManager::sigUpdateEdlRowCount);
    QSignalSpy canPlay(&m, &PlaylistManager::sigCanPlay);
    m.slotInsertPlaylistItem("PL1", 2, a + "|" + b + "||" + c);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.at(0).at(0).toInt(), 2);
    QCOMPARE(rows.at(0).at(1).toInt(), 3);
    QCOMPARE(rig.pl()->currentIndex, 4);
    QVERIFY(rig.storyboard.calls.contains("current 4"));
    QCOMPARE(itemPaths(*rig.pl()), (QStringList{"", "", a, b, c, "", ""}));
    QCOMPARE(m.lastIndexes, (QList<int>{2, 3, 4}));
    // One request outstanding.
    QCOMPARE(rig.requests.dispatched.size(), 1);
    QCOMPARE(rig.requests.dispatched.at(0).path, a);
    QCOMPARE(m.dispatchedCount, 3);
    QCOMPARE(m.pendingCount, 3);
    // A batch is refused while requests are out.
    m.slotInsertPlaylistItem("PL1", 0, a);
    QCOMPARE(rig.pl()->size(), 7);

    const PlaylistClipRequest first = rig.requests.dispatched.at(0);
    // A stale answer (the generation id, another dispatch's id) changes nothing.
    m.slotClipReady(rig.answerFor(a), m.requestId);
    m.slotClipReady(rig.answerFor(a), QUuid::createUuid());
    QCOMPARE(rig.requests.dispatched.size(), 1);
    QCOMPARE(rig.pl()->items.at(2)->clip, nullptr);

    QSignalSpy fpsText(&m, &PlaylistManager::sigSetFPSText);
    rig.answerLast();
    QVERIFY(rig.pl()->items.at(2)->clip != nullptr);
    // The first clip fixes the playlist's frame mode.
    QCOMPARE(rig.pl()->fps, std::int32_t(kMode));
    QCOMPARE(fpsText.count(), 1);
    QCOMPARE(rig.requests.dispatched.size(), 2);
    QCOMPARE(rig.requests.dispatched.at(1).path, b);
    QVERIFY(rig.requests.dispatched.at(1).operateId != first.operateId);
    // A second answer to the first dispatch changes nothing.
    m.slotClipReady(rig.answerFor(a), first.operateId);
    QCOMPARE(rig.requests.dispatched.size(), 2);
    QCOMPARE(rig.pl()->items.at(3)->clip, nullptr);
    QCOMPARE(m.pendingCount, 2);

    rig.answerLast();
    rig.answerLast();
    QCOMPARE(rig.requests.dispatched.size(), 3);
    QCOMPARE(m.dispatchedCount, 0);
    QCOMPARE(m.pendingCount, 0);
    QCOMPARE(canPlay.count(), 1);
    QCOMPARE(canPlay.at(0).at(0).toBool(), true);
    const QStringList names{"A.mxf", "B.mxf", "C.mxf"};
    for (int k = 0; k < 3; ++k) {
      const auto item = rig.pl()->items.at(2 + k);
      QCOMPARE(item->path, (QStringList{a, b, c}).at(k));
      QCOMPARE(item->clip->clipPath(), item->path);
      QCOMPARE(item->edlData.fileName, names.at(k));
      QCOMPARE(item->edlData.reelName, names.at(k).left(8));
      QCOMPARE(item->edlData.edit, QStringLiteral("C"));
      QCOMPARE(item->edlData.track, QStringLiteral("V"));
      QVERIFY(item->haveParam);
    }
    // Items without parameters take the clip's defaults and the CDL enable flag.
    QCOMPARE(rig.pl()->items.at(2)->colorParam.input_gamma, 11);
    QVERIFY(rig.pl()->items.at(2)->paramSettingData.cinema.cdl.check);
    QCOMPARE(rig.pl()->items.at(5)->clipName, QStringLiteral("old2"));
    QCOMPARE(m.clipObjectCount(), 3);
    QCOMPARE(m.usedClips.size(), 3);
    // After the batch a new insertion is accepted.
    m.slotInsertPlaylistItem("PL1", 0, a);
    QCOMPARE(rig.pl()->size(), 8);
  }

  void skipsVanishedFilesAndDropsUnansweredRequests() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    m.requestTimeoutMs = 50;
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf"), c = rig.file("C.mxf");
    QSignalSpy canPlay(&m, &PlaylistManager::sigCanPlay);
    m.slotInsertPlaylistItem("PL1", 0, a + "|" + b + "|" + c);
    QVERIFY(QFile::remove(b));
    // A is never answered: after the bound it is dropped, B (no longer a
    // file) is skipped and C is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(rig.requests.dispatched.size(), 2, guitest::kWaitMs);
    QCOMPARE(rig.requests.dispatched.at(1).path, c);
    QCOMPARE(m.pendingCount, 1);
    QCOMPARE(canPlay.count(), 0);
    // The late answer to A is not taken.
    m.slotClipReady(rig.answerFor(a), rig.requests.dispatched.at(0).operateId);
    QCOMPARE(rig.pl()->items.at(0)->clip, nullptr);
    rig.answerLast();
    QCOMPARE(rig.pl()->items.at(2)->clip->clipPath(), c);
    QCOMPARE(m.dispatchedCount, 0);
    QCOMPARE(canPlay.count(), 1);
    // Nothing more is dispatched once the queue is empty.
    QTest::qWait(150);
    QCOMPARE(rig.requests.dispatched.size(), 2);
  }

  void resetMidBatchThenInsertion() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf"), c = rig.file("C.mxf");
    m.slotInsertPlaylistItem("PL1", 0, a + "|" + b);
    const PlaylistClipRequest pending = rig.requests.dispatched.last();
    m.slotAddPlaylist("F1", "other", "PL2");
    m.slotShowPlaylist("PL2");
    QCOMPARE(rig.requests.drops, 1);
    QCOMPARE(m.dispatchedCount, 0);
    QVERIFY(m.pendingRequests.isEmpty());
    // The late answer of the dropped batch changes nothing.
    m.slotClipReady(rig.answerFor(a), pending.operateId);
    QCOMPARE(rig.pl()->items.at(0)->clip, nullptr);
    QCOMPARE(m.clipObjectCount(), 0);
    // A new insertion is accepted and answered.
    m.slotInsertPlaylistItem("PL2", 0, c);
    QCOMPARE(rig.requests.dispatched.last().path, c);
    rig.answerLast();
    QCOMPARE(m.playlists.value("PL2")->items.at(0)->clip->clipPath(), c);
    // Showing PL1 again asks for its two clips anew.
    m.slotShowPlaylist("PL1");
    QCOMPARE(rig.requests.dispatched.last().path, a);
    QCOMPARE(m.dispatchedCount, 2);
  }

  void viewerClipKeepsItsMarksAndParameters() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    const QString a = rig.file("A.mxf");
    CClipDataNotifier* viewerClip = rig.answerFor(a);
    METADATE meta;
    meta.startTimecode = corvel::CTimecode(100, kMode);
    meta.inOffset = 10;
    meta.outOffset = 50;
    viewerClip->setMetadata(meta);
    ColorParam given;
    given.input_gamma = 7;
    int panelCalls = 0;
    m.currentParamSource = [&panelCalls](ParamSettingData& data) {
      ++panelCalls;
      data.cinema.cdl.saturation = 0.5;
    };
    rig.requests.playing = viewerClip;
    m.slotInsertPlaylistItem("PL1", 0, a, viewerClip, corvel::EDL_PARAM{&given, 133, corvel::FLIP_TYPE_NONE});
    QCOMPARE(panelCalls, 1);
    rig.answerLast();
    const auto item = rig.pl()->items.at(0);
    QCOMPARE(item->inPoint.GetFrame(), 110U);
    QCOMPARE(item->outPoint.GetFrame(), 151U);
    QCOMPARE(item->anamorphic, 133U);
    QCOMPARE(item->colorParam.input_gamma, given.input_gamma);
    QCOMPARE(item->paramSettingData.cinema.cdl.saturation, 0.5);
    // No default parameters were computed: the CDL enable flag is untouched.
    QCOMPARE(item->paramSettingData.cinema.cdl.check, false);
  }

  void claimsFreeAfterEveryDrop() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    PlaylistItem unlinked = itemOf(0, 5);
    unlinked.edlData.reelName = "R1";
    rig.pl()->appendItem(unlinked);
    rig.pl()->appendItem(unlinked);
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), 0);
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), 1);
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), -1);
    // A vetoed drop ends with empty lists: the claims are free again.
    m.slotUpdatePlaylistItems({}, {});
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), 0);
    // Relinking item 1 through the queue gives it its path.
    const QString a = rig.file("A.mxf");
    m.slotUpdatePlaylistItems({1}, {a});
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), 0);
    rig.answerLast();
    QCOMPARE(rig.pl()->items.at(1)->path, a);
    m.slotUpdatePlaylistItems({}, {});
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), 0);
    QCOMPARE(m.slotGetUnlinkClipIndex("R1"), -1);
  }

  void clipChecks_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("mode25");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QStringList>("rows");
    const QString unnamed = "This Codec is not supported in EDL.";
    const auto named = [](int type) {
      return QStringList{QString("%1 is not supported in EDL.").arg(CConvertCorvel::codecTypeText(type))};
    };
    const int single = corvel::CLIP_STATE_SINGLE;
    QTest::newRow("5 accepted") << 5 << single << false << false << QStringList{};
    QTest::newRow("17 accepted") << 17 << single << false << false << QStringList{};
    QTest::newRow("10 accepted") << 10 << single << false << false << QStringList{};
    for (int type : {9, 18, 20, 21, 22})
      QTest::newRow(qPrintable(QString("%1 named").arg(type))) << type << single << false << false << named(type);
    QTest::newRow("0 unnamed") << 0 << single << false << false << QStringList{unnamed};
    QTest::newRow("19 unnamed") << 19 << single << false << false << QStringList{unnamed};
    QTest::newRow("4 unnamed") << 4 << single << false << false << QStringList{unnamed};
    QTest::newRow("chunk") << 5 << int(corvel::CLIP_STATE_CHUNKS) << false << false
                           << QStringList{"Chunk is not supported in EDL."};
    QTest::newRow("chunk missing, type 9")
        << 9 << int(corvel::CLIP_STATE_CHUNK_MISSING) << false << false
        << (named(9) << "Chunk is not supported in EDL.");
    QTest::newRow("fps") << 5 << single << true << false
                         << QStringList{"FPS is different from the existing Clip in EDL."};
    QTest::newRow("salvage") << 5 << int(corvel::CLIP_STATE_INTERRUPTED) << false << false
                             << QStringList{"Salvage is not supported in EDL."};
    QTest::newRow("missing file") << 9 << int(corvel::CLIP_STATE_CHUNKS) << true << true
                                  << QStringList{"File open error."};
  }

  void clipChecks() {
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(bool, mode25);
    QFETCH(bool, missing);
    QFETCH(QStringList, rows);
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    rig.pl()->fps = kMode;
    const QString path =
        rig.file("X.mxf", type, state, mode25 ? corvel::FRAMEMODE_25 : kMode);
    if (missing) QVERIFY(QFile::remove(path));
    QList<errorInfoList> shown;
    int boxes = 0;
    m.rejectionBox = [&](const QList<errorInfoList>& list) {
      ++boxes;
      shown = list;
    };
    QString paths = path;
    const bool verdict = m.slotCanInsertPlaylistItem("PL1", paths, false);
    QStringList messages;
    for (const auto& row : shown) {
      messages.append(row.message);
      QCOMPARE(row.path, QStringLiteral("X.mxf"));
    }
    QCOMPARE(messages, rows);
    QCOMPARE(boxes, rows.isEmpty() ? 0 : 1);
    QCOMPARE(verdict, rows.isEmpty());
    QCOMPARE(paths, rows.isEmpty() ? path + "|" : QString());
  }

  void mixAndFrameModeWithinOneCall() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    const QString helvo = rig.file("H.mxf", 10);
    const QString raw1 = rig.file("R1.mxf", 5);
    const QString raw2 = rig.file("R2.mxf", 6);
    const QString other = rig.file("F.mxf", 10, corvel::CLIP_STATE_SINGLE, corvel::FRAMEMODE_25);
    QList<errorInfoList> shown;
    m.rejectionBox = [&](const QList<errorInfoList>& list) { shown += list; };
    // Paths the browser has no clip for are dropped without a row.
    QString paths = helvo + "|" + raw1 + "|" + rig.dir.filePath("unknown.mxf") + "|" + raw2 + "|" + other;
    m.slotCanInsertPlaylistItem("PL1", paths, false);
    QCOMPARE(paths, helvo + "|");
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).path, QStringLiteral("R1.mxf"));
    QCOMPARE(shown.at(0).message, QStringLiteral("Cannot mix Helvo and RAW/V-QRL clips."));
    QCOMPARE(shown.at(1).path, QStringLiteral("R2.mxf"));
    QCOMPARE(shown.at(1).message, QStringLiteral("Cannot mix Helvo and RAW/V-QRL clips."));
    // The first accepted clip fixed the frame mode for the rest of the list.
    QCOMPARE(shown.at(2).path, QStringLiteral("F.mxf"));
    QCOMPARE(shown.at(2).message, QStringLiteral("FPS is different from the existing Clip in EDL."));
    // A rejected clip is not inserted.
    shown.clear();
    m.slotInsertPlaylistItem("PL1", 0, helvo + "|" + raw1);
    QCOMPARE(itemPaths(*rig.pl()), QStringList{helvo});
    QCOMPARE(rig.requests.dispatched.size(), 1);
    QCOMPARE(shown.size(), 1);
  }

  // With no playlist open, a drop makes one only when a clip of it passes
  // the checks: a refused drop leaves no empty playlist behind.
  void dropWithoutPlaylistMakesOneOnlyForAcceptedClips() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    m.currentPlaylistId.clear();
    int boxes = 0;
    m.rejectionBox = [&](const QList<errorInfoList>&) { ++boxes; };
    QSignalSpy added(&m, &PlaylistManager::sigAddPlaylist);
    const QString prores = rig.file("P.mxf", 18);
    m.slotInsertPlaylistItem(QString(), 0, prores);
    QCOMPARE(boxes, 1);
    QCOMPARE(added.count(), 0);
    const QString raw = rig.file("R.mxf", 5);
    m.slotInsertPlaylistItem(QString(), 0, prores + "|" + raw);
    QCOMPARE(boxes, 2);
    QCOMPARE(added.count(), 1);
  }

  void noClipObjectMadeAfterThePrefill() {
    QueueRig rig;
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf");
    {
      PlaylistManager writer;
      writer.slotAddPlaylist("F1", "stored", "PL1");
      for (const QString& path : {a, b}) {
        PlaylistItem item = itemOf(0, 5);
        item.path = path;
        writer.playlists.value("PL1")->appendItem(item);
      }
      writer.save2({{"0", "F1", "one"}}, "1");
    }
    PlaylistManager m;
    m.setClipRequests(&rig.requests);
    RecordingStoryboard storyboard;
    m.setStoryboard(&storyboard);
    m.init();
    QCOMPARE(m.freeClips.size(), 2);
    QCOMPARE(m.clipObjectCount(), 2);
    m.slotShowPlaylist("PL1");
    QCOMPARE(rig.requests.dispatched.size(), 1);
    const PlaylistClipRequest first = rig.requests.dispatched.last();
    m.slotClipReady(rig.answerFor(first.path), first.operateId);
    const PlaylistClipRequest second = rig.requests.dispatched.last();
    QCOMPARE(second.path, b);
    m.slotClipReady(rig.answerFor(second.path), second.operateId);
    QCOMPARE(m.playlists.value("PL1")->items.at(1)->clip->clipPath(), b);
    QCOMPARE(m.clipObjectCount(), 2);
    QCOMPARE(m.freeClips.size(), 0);
    QCOMPARE(m.usedClips.size(), 2);
  }

  void copyItemParam() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    m.slotAddPlaylist("F1", "second", "PL2");
    PlaylistItem source = itemOf(0, 5);
    source.flip = corvel::FLIP_TYPE_HORIZONTAL;
    source.anamorphic = 200;
    source.colorParam.input_gamma = 4;
    source.paramSettingData.cinema.cdl.saturation = 0.25;
    rig.pl()->appendItem(source);
    m.playlists.value("PL2")->appendItem(itemOf(0, 5));
    QSignalSpy changed(&m, &PlaylistManager::sigPLItemParamChange);
    // An index equal to the source's item count, or a missing playlist, does nothing.
    m.slotCopyItemParam("PL1", 1, "PL2", 0);
    m.slotCopyItemParam("PL1", 0, "PL9", 0);
    m.slotCopyItemParam("PL1", 0, "PL2", 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m.playlists.value("PL2")->items.at(0)->haveParam);
    m.slotCopyItemParam("PL1", 0, "PL2", 0);
    const auto dest = m.playlists.value("PL2")->items.at(0);
    QVERIFY(dest->haveParam);
    QCOMPARE(dest->flip, corvel::FLIP_TYPE_HORIZONTAL);
    QCOMPARE(dest->anamorphic, 200U);
    QCOMPARE(dest->colorParam.input_gamma, source.colorParam.input_gamma);
    QCOMPARE(dest->paramSettingData.cinema.cdl.saturation, 0.25);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("PL2"));
  }

  void settersAndMarksAskForThumbnails() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    m.slotAddPlaylist("F1", "other", "PL2");
    m.playlists.value("PL2")->appendItem(itemOf(0, 5));
    const QString a = rig.file("A.mxf");
    m.slotInsertPlaylistItem("PL1", 0, a);
    rig.answerLast();
    CClipDataNotifier* clip = rig.pl()->items.at(0)->clip;
    // The item's marks reached its clip object, whose mark signal asked for
    // the item's first thumbnail.
    QCOMPARE(rig.requests.thumbnails.size(), 1);
    rig.requests.thumbnails.clear();
    // The six setters of the current playlist; an item without a clip and
    // a playlist not shown ask for nothing.
    rig.pl()->setItemFlip(0, corvel::FLIP_TYPE_VERTICAL);
    rig.pl()->setCurrentItemAnamorphic(150);
    ColorParam param;
    param.input_gamma = 9;
    rig.pl()->setItemColorParam(0, param);
    m.playlists.value("PL2")->setItemFlip(0, corvel::FLIP_TYPE_VERTICAL);
    rig.pl()->setItemFlip(3, corvel::FLIP_TYPE_VERTICAL);
    QCOMPARE(rig.requests.thumbnails.size(), 3);
    QCOMPARE(rig.requests.thumbnails.at(0).first, clip);
    QCOMPARE(rig.requests.thumbnails.at(0).second.flip, corvel::FLIP_TYPE_VERTICAL);
    QCOMPARE(rig.requests.thumbnails.at(1).second.anamorphic, 150U);
    // Each request reads a copy of its own settings that outlives later edits.
    ColorParam* sent = rig.requests.thumbnails.at(2).second.colorParam;
    QVERIFY(sent != nullptr && sent != &rig.pl()->items.at(0)->colorParam);
    rig.pl()->items.at(0)->colorParam.input_gamma = 2;
    QCOMPARE(sent->input_gamma, 9);
    // A mark from the viewer: in point and a thumbnail; out point exclusive.
    emit clip->sigUpdateEdlMarkIn(tc(3));
    QCOMPARE(rig.pl()->items.at(0)->inPoint.GetFrame(), 3U);
    QCOMPARE(rig.requests.thumbnails.size(), 4);
    emit clip->sigUpdateEdlMarkOut(tc(9));
    QCOMPARE(rig.pl()->items.at(0)->outPoint.GetFrame(), 10U);
    // Answers free the copies (stale ones too) and touch nothing else.
    QCOMPARE(m.thumbnailsOutstanding(), 5);
    for (int i = 0; i < 5; ++i) m.slotThumReady(clip, i == 0 ? QUuid::createUuid() : m.requestId);
    QCOMPARE(m.thumbnailsOutstanding(), 0);
    QCOMPARE(rig.requests.thumbnails.size(), 4);
  }

  void relinkReusesPooledClipObjects() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf");
    m.slotInsertPlaylistItem("PL1", 0, a);
    rig.answerLast();
    CClipDataNotifier* first = rig.pl()->items.at(0)->clip;
    m.slotUpdatePlaylistItems({0}, {b});
    rig.answerLast();
    // The old object went back to the pool and was taken again.
    QCOMPARE(rig.pl()->items.at(0)->path, b);
    QCOMPARE(rig.pl()->items.at(0)->clip, first);
    QCOMPARE(m.clipObjectCount(), 1);
    QCOMPARE(m.freeClips.size(), 0);
  }
};

// The request threads' side: the callback only emits, the queued connection
// brings the answer to the GUI thread.
class PlaylistQueueThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void answersFromRequestThreadsReachTheGuiThread() {
    QueueRig rig;
    PlaylistManager& m = rig.manager;
    const QString a = rig.file("A.mxf"), b = rig.file("B.mxf");
    m.slotInsertPlaylistItem("PL1", 0, a + "|" + b);
    const PlaylistClipRequest request = rig.requests.dispatched.last();
    CClipDataNotifier* answer = rig.answerFor(a);
    // Two answers to one dispatch, as a thread that opened the file twice.
    std::thread thread([&m, answer, request] {
      IClipCallback* callback = &m;
      callback->onClipReady(answer, &request.operateId);
      callback->onClipReady(answer, &request.operateId);
    });
    thread.join();
    QCOMPARE(rig.pl()->items.at(0)->clip, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(rig.requests.dispatched.size(), 2, guitest::kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(rig.pl()->items.at(0)->path, a);
    QCOMPARE(rig.pl()->items.at(1)->clip, nullptr);
    QCOMPARE(rig.requests.dispatched.last().path, b);
    QCOMPARE(m.pendingCount, 1);
  }
};

std::unique_ptr<QObject> makePlaylistQueueTest() { return std::make_unique<PlaylistQueueTest>(); }
std::unique_ptr<QObject> makePlaylistQueueThreadedTest() { return std::make_unique<PlaylistQueueThreadedTest>(); }

#include "PlaylistQueueTest.moc"
